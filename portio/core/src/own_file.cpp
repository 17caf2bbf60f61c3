#include "portio_internal/own_file.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "portio_internal/file_failures.hpp"
#include "portio_internal/port_error.hpp"

namespace portio {
namespace {

using file_failures::Unusable;
using Why = Unusable::Why;

// Why a file of this description cannot be used, or nothing when it can.
std::optional<Unusable> WhyUnusable(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) return Unusable{Why::kSymbolicLink};
  if (!S_ISREG(status.st_mode)) return Unusable{Why::kWrongType, status.st_mode};
  if (status.st_uid != ::geteuid()) return Unusable{Why::kOtherOwner};
  return std::nullopt;
}

// The kernel's own file systems: their files look regular, but writing one
// acts on the kernel or the process (/proc/self/comm renames it) or fails.
std::optional<Unusable> WhyUnusable(const struct statfs& file_system) {
  struct KernelFileSystem {
    decltype(file_system.f_type) magic;
    const char* where;
  };
  static constexpr KernelFileSystem kKernelFileSystems[] = {
      {PROC_SUPER_MAGIC, "/proc"},
      {SYSFS_MAGIC, "/sys"},
      {CGROUP2_SUPER_MAGIC, "cgroup2"},
      {CGROUP_SUPER_MAGIC, "cgroup"},
      {DEBUGFS_MAGIC, "debugfs"},
      {TRACEFS_MAGIC, "tracefs"},
      {SECURITYFS_MAGIC, "securityfs"},
      {EFIVARFS_MAGIC, "efivarfs"},
      {BPF_FS_MAGIC, "bpf"},
  };
  for (const KernelFileSystem& kernel : kKernelFileSystems) {
    if (file_system.f_type == kernel.magic) {
      return Unusable{.why = Why::kKernelFile, .kernel = kernel.where};
    }
  }
  return std::nullopt;
}

Unusable FailedCall(int error) {
  return Unusable{.why = Why::kSystemCall, .error = error};
}

ErrorFacts FactsOf(const std::string& path, const FileSetting& setting) {
  return ErrorFacts{.path = path, .setting = setting.name};
}

// No descriptor left to open it with: the process's fault, not the setting's.
[[noreturn]] void RefuseShortage(const std::string& path, const FileSetting& setting, int error) {
  throw PortError(file_failures::FileNotOpened(path, setting, error), ErrorKind::kFailed, error,
                  FactsOf(path, setting));
}

// The file a setting names (or its default) cannot be that file.
[[noreturn]] void Refuse(const std::string& path, const FileSetting& setting, const Unusable& why) {
  throw PortError(file_failures::FileRefused(path, setting, why), ErrorKind::kSetting, why.error,
                  FactsOf(path, setting));
}

}  // namespace

UniqueFd OpenOwnFile(const std::string& path, int flags, const FileSetting& setting) {
  const bool create = (flags & O_CREAT) != 0;
  struct stat before {};
  struct statfs file_system {};
  if (::lstat(path.c_str(), &before) == 0) {
    // A kernel's file first: it is the cause whoever owns it.
    if (!S_ISLNK(before.st_mode) && ::statfs(path.c_str(), &file_system) == 0) {
      if (auto why = WhyUnusable(file_system)) Refuse(path, setting, *why);
    }
    if (auto why = WhyUnusable(before)) Refuse(path, setting, *why);
  } else if (errno != ENOENT) {
    Refuse(path, setting, FailedCall(errno));
  } else if (!create) {
    return UniqueFd();
  }
  // O_NONBLOCK: should a FIFO take the name in between, the open fails or
  // returns at once instead of waiting for a reader; the check below refuses it.
  UniqueFd fd = AboveStandardStreams(::open(
      path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (!fd.IsOpen()) {
    const int error = errno;
    if (error == ENOENT && !create) return UniqueFd();
    if (file_failures::IsDescriptorShortage(error)) RefuseShortage(path, setting, error);
    Refuse(path, setting, error == ELOOP ? Unusable{Why::kSymbolicLink} : FailedCall(error));
  }
  if (::fstatfs(fd.Get(), &file_system) != 0) Refuse(path, setting, FailedCall(errno));
  if (auto why = WhyUnusable(file_system)) Refuse(path, setting, *why);
  struct stat after {};
  if (::fstat(fd.Get(), &after) != 0) Refuse(path, setting, FailedCall(errno));
  if (auto why = WhyUnusable(after)) Refuse(path, setting, *why);
  return fd;
}

namespace {

// Why a directory that exists is not this user's alone, or nothing when it
// is; fix_mode shuts others out of one that is ours but open to them.
std::optional<Unusable> WhyNotPrivate(const std::string& path, bool fix_mode) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return FailedCall(errno);
  }
  if (S_ISLNK(status.st_mode)) return Unusable{Why::kSymbolicLink};
  if (!S_ISDIR(status.st_mode)) return Unusable{Why::kWrongType, status.st_mode};
  if (status.st_uid != ::geteuid()) return Unusable{Why::kOtherOwner};
  if (!fix_mode || (status.st_mode & (S_IRWXG | S_IRWXO)) == 0 ||
      ::chmod(path.c_str(), S_IRWXU) == 0) {
    return std::nullopt;  // ours: others are (or will be) shut out of it
  }
  return FailedCall(errno);
}

[[noreturn]] void RefuseDirectory(const std::string& path, const FileSetting& setting,
                                  const Unusable& why) {
  throw PortError(file_failures::FolderRefused(path, setting, why, std::getenv("HOME")),
                  ErrorKind::kSetting, why.error, FactsOf(path, setting));
}

}  // namespace

void EnsurePrivateDirectory(const std::string& path, const FileSetting& setting) {
  if (::mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
    const int error = errno;
    throw PortError(file_failures::FolderNotMade(path, setting, error), ErrorKind::kSetting, error,
                    FactsOf(path, setting));
  }
  if (auto why = WhyNotPrivate(path, true)) RefuseDirectory(path, setting, *why);
}

void CheckPrivateDirectory(const std::string& path, const FileSetting& setting) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 && errno == ENOENT) {
    return;  // made at the first use
  }
  if (auto why = WhyNotPrivate(path, false)) RefuseDirectory(path, setting, *why);
}

}  // namespace portio
