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

#include "portio_internal/port_error.hpp"
#include "portio_internal/system_reason.hpp"
#include "portio_internal/translation.hpp"

namespace portio {
namespace {

const char* LinkRefused() {
  return Tr("it is a symbolic link, and for safety it is not followed");
}

const char* OtherOwner() {
  return Tr("it belongs to another user, and for safety it is not used");
}

// Why a file of this description cannot be used, or nothing when it can.
std::optional<std::string> WhyUnusable(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) return LinkRefused();
  if (!S_ISREG(status.st_mode)) {
    return Format(Tr("it is %s and must be a regular file"), {FileTypeName(status.st_mode)});
  }
  if (status.st_uid != ::geteuid()) return OtherOwner();
  return std::nullopt;
}

// The kernel's own file systems: their files look regular, but writing one
// acts on the kernel or the process (/proc/self/comm renames it) or fails.
std::optional<std::string> WhyUnusable(const struct statfs& file_system) {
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
      return Format(Tr("it is a file of the kernel (%s), not a regular file on a disk, and it is "
                       "not written"),
                    {kernel.where});
    }
  }
  return std::nullopt;
}

[[noreturn]] void RefuseShortage(const std::string& path, const FileSetting& setting,
                                 const std::string& shortage) {
  throw PortError(Format(Tr("Cannot open «%1$s», the %2$s (%3$s): %4$s"),
                         {path, Tr(setting.what), setting.name, shortage}),
                  ErrorKind::kFailed, 0, ErrorFacts{.path = path, .setting = setting.name});
}

[[noreturn]] void Refuse(const std::string& path, const FileSetting& setting,
                         const std::string& why) {
  // The file a setting names (or its default) cannot be that file.
  throw PortError(Format(Tr("Cannot use «%1$s» as the %2$s (%3$s): %4$s. Name another file with "
                            "%3$s."),
                         {path, Tr(setting.what), setting.name, why}),
                  ErrorKind::kSetting, 0, ErrorFacts{.path = path, .setting = setting.name});
}

}  // namespace

const char* FileTypeName(mode_t mode) {
  if (S_ISREG(mode)) return Tr("a regular file");
  if (S_ISDIR(mode)) return Tr("a folder");
  if (S_ISLNK(mode)) return Tr("a symbolic link");
  if (S_ISFIFO(mode)) return Tr("a named pipe (FIFO)");
  if (S_ISCHR(mode)) return Tr("a character device");
  if (S_ISBLK(mode)) return Tr("a block device");
  if (S_ISSOCK(mode)) return Tr("a socket");
  return Tr("a special file");
}

std::optional<std::string> DescriptorShortage(int error) {
  if (error == EMFILE) {
    return Tr(
        "this process has too many files open, all that the system allows it (ulimit -n). "
        "The program must close those it no longer uses, or start with a higher limit.");
  }
  if (error == ENFILE) {
    return Tr(
        "the system has open all the files it allows. Close other programs and try "
        "again.");
  }
  return std::nullopt;
}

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
    Refuse(path, setting, SystemReason(errno));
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
    if (auto shortage = DescriptorShortage(error)) RefuseShortage(path, setting, *shortage);
    Refuse(path, setting, error == ELOOP ? LinkRefused() : SystemReason(error));
  }
  if (::fstatfs(fd.Get(), &file_system) != 0) Refuse(path, setting, SystemReason(errno));
  if (auto why = WhyUnusable(file_system)) Refuse(path, setting, *why);
  struct stat after {};
  if (::fstat(fd.Get(), &after) != 0) Refuse(path, setting, SystemReason(errno));
  if (auto why = WhyUnusable(after)) Refuse(path, setting, *why);
  return fd;
}

namespace {

// Why a directory that exists is not this user's alone, or nothing when it
// is; fix_mode shuts others out of one that is ours but open to them.
std::optional<std::string> WhyNotPrivate(const std::string& path, bool fix_mode) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return SystemReason(errno);
  }
  if (S_ISLNK(status.st_mode)) return std::string(LinkRefused());
  if (!S_ISDIR(status.st_mode)) {
    return Format(Tr("it is %s, not a folder"), {FileTypeName(status.st_mode)});
  }
  if (status.st_uid != ::geteuid()) return std::string(OtherOwner());
  if (!fix_mode || (status.st_mode & (S_IRWXG | S_IRWXO)) == 0 ||
      ::chmod(path.c_str(), S_IRWXU) == 0) {
    return std::nullopt;  // ours: others are (or will be) shut out of it
  }
  return SystemReason(errno);
}

[[noreturn]] void RefuseDirectory(const std::string& path, const FileSetting& setting,
                                  const std::string& why) {
  const char* home = std::getenv("HOME");
  const std::string example =
      std::string(home != nullptr && *home == '/' ? home : "/home/USER") + "/.portio-sim";
  throw PortError(Format(Tr("Cannot use the folder «%1$s», the one of the %2$s: %3$s. Name a file "
                            "in a folder of yours with %4$s, the same for all the programs that "
                            "share the port, for example %4$s=%5$s."),
                         {path, Tr(setting.what), why, setting.name, example}),
                  ErrorKind::kSetting, 0, ErrorFacts{.path = path, .setting = setting.name});
}

}  // namespace

void EnsurePrivateDirectory(const std::string& path, const FileSetting& setting) {
  if (::mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
    throw PortError(Format(Tr("Cannot make the folder «%1$s», the one of the %2$s: %3$s. Name a "
                              "file in a folder of yours with %4$s."),
                           {path, Tr(setting.what), SystemReason(errno), setting.name}),
                    ErrorKind::kSetting, errno, ErrorFacts{.path = path, .setting = setting.name});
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
