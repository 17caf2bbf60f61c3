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

namespace portio {
namespace {

constexpr const char* kLinkRefused = "es un enlace simbólico, y por seguridad no se sigue";
constexpr const char* kOtherOwner = "pertenece a otro usuario, y por seguridad no se usa";

// Why a file of this description cannot be used, or nothing when it can.
std::optional<std::string> WhyUnusable(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) return kLinkRefused;
  if (!S_ISREG(status.st_mode)) {
    return std::string("es ") + FileTypeName(status.st_mode) + " y ha de ser un archivo normal";
  }
  if (status.st_uid != ::geteuid()) return kOtherOwner;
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
      return std::string("es un archivo del núcleo (") + kernel.where +
             "), no un archivo normal en un disco, y no se escribe en él";
    }
  }
  return std::nullopt;
}

[[noreturn]] void RefuseShortage(const std::string& path, const FileSetting& setting,
                                 const std::string& shortage) {
  throw PortError("No se puede abrir «" + path + "», el " + setting.what + " (" + setting.name +
                  "): " + shortage);
}

[[noreturn]] void Refuse(const std::string& path, const FileSetting& setting,
                         const std::string& why) {
  // The file a setting names (or its default) cannot be that file.
  throw PortError("No se puede usar «" + path + "» como " + setting.what + " (" + setting.name +
                      "): " + why + ". Indique otro archivo con " + setting.name + ".",
                  ErrorKind::kSetting);
}

}  // namespace

const char* FileTypeName(mode_t mode) {
  if (S_ISREG(mode)) return "un archivo normal";
  if (S_ISDIR(mode)) return "una carpeta";
  if (S_ISLNK(mode)) return "un enlace simbólico";
  if (S_ISFIFO(mode)) return "una tubería con nombre (FIFO)";
  if (S_ISCHR(mode)) return "un dispositivo de caracteres";
  if (S_ISBLK(mode)) return "un dispositivo de bloques";
  if (S_ISSOCK(mode)) return "un socket";
  return "un archivo especial";
}

std::optional<std::string> DescriptorShortage(int error) {
  if (error == EMFILE) {
    return "este proceso tiene abiertos demasiados archivos, todos los que le permite el "
           "sistema (ulimit -n). El programa ha de cerrar los que ya no use, o empezar con un "
           "límite mayor.";
  }
  if (error == ENFILE) {
    return "el sistema tiene abiertos todos los archivos que admite. Cierre otros programas e "
           "inténtelo de nuevo.";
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
    Refuse(path, setting, std::strerror(errno));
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
    Refuse(path, setting, error == ELOOP ? kLinkRefused : std::strerror(error));
  }
  if (::fstatfs(fd.Get(), &file_system) != 0) Refuse(path, setting, std::strerror(errno));
  if (auto why = WhyUnusable(file_system)) Refuse(path, setting, *why);
  struct stat after {};
  if (::fstat(fd.Get(), &after) != 0) Refuse(path, setting, std::strerror(errno));
  if (auto why = WhyUnusable(after)) Refuse(path, setting, *why);
  return fd;
}

namespace {

// Why a directory that exists is not this user's alone, or nothing when it
// is; fix_mode shuts others out of one that is ours but open to them.
std::optional<std::string> WhyNotPrivate(const std::string& path, bool fix_mode) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return std::string(std::strerror(errno));
  }
  if (S_ISLNK(status.st_mode)) return std::string(kLinkRefused);
  if (!S_ISDIR(status.st_mode)) {
    return std::string("es ") + FileTypeName(status.st_mode) + ", no una carpeta";
  }
  if (status.st_uid != ::geteuid()) return std::string(kOtherOwner);
  if (!fix_mode || (status.st_mode & (S_IRWXG | S_IRWXO)) == 0 ||
      ::chmod(path.c_str(), S_IRWXU) == 0) {
    return std::nullopt;  // ours: others are (or will be) shut out of it
  }
  return std::string(std::strerror(errno));
}

[[noreturn]] void RefuseDirectory(const std::string& path, const FileSetting& setting,
                                  const std::string& why) {
  const char* home = std::getenv("HOME");
  const std::string example =
      std::string(home != nullptr && *home == '/' ? home : "/home/USUARIO") + "/.portio-sim";
  throw PortError("No se puede usar la carpeta «" + path + "», la del " + setting.what + ": " +
                      why + ". Indique un archivo en una carpeta suya con " + setting.name +
                      ", el mismo para todos los programas que compartan el puerto, por ejemplo " +
                      setting.name + "=" + example + ".",
                  ErrorKind::kSetting);
}

}  // namespace

void EnsurePrivateDirectory(const std::string& path, const FileSetting& setting) {
  if (::mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
    throw PortError("No se puede crear la carpeta «" + path + "», la del " + setting.what + ": " +
                        std::strerror(errno) + ". Indique un archivo en una carpeta suya con " +
                        setting.name + ".",
                    ErrorKind::kSetting);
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
