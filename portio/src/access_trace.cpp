/*
 * Appends one text line per port access to the file named in PORTIO_TRACE, and does nothing when
 * that variable is unset or empty. TraceOut and TraceIn share one TraceFile, opened at the first
 * traced access and kept open from then on; they differ only in the direction word.
 */
#include "access_trace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "portio/port_addresses.hpp"
#include "portio/port_error.hpp"
#include "portio/unique_fd.hpp"

namespace portio {
namespace {

class TraceFile {
 public:
  TraceFile() {
    const char* path = std::getenv("PORTIO_TRACE");
    if (path == nullptr || *path == 0) {
      return;
    }
    path_ = path;
    // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a symbolic link. A
    // new file is readable and writable by its owner alone.
    fd_.Reset(
        ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!fd_.IsOpen()) {
      // Saved first, since building the message could overwrite errno.
      const int error = errno;
      throw PortError("No se puede abrir el archivo de traza «" + path_ + "» (PORTIO_TRACE): " +
                      (error == ELOOP ? std::string("es un enlace simbólico y no se sigue")
                                      : std::string(std::strerror(error))) +
                      ".");
    }
  }

  void Append(const char* direction, std::uint16_t address, std::uint8_t value) {
    if (!fd_.IsOpen()) {
      return;
    }
    const std::string line =
        std::string(direction) + " " + FormatAddress(address) + " " + FormatByte(value) + "\n";
    // One write a line: with O_APPEND, lines of several processes never mix.
    if (::write(fd_.Get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      throw PortError("No se puede escribir en el archivo de traza «" + path_ +
                      "» (PORTIO_TRACE): " + std::strerror(errno) + ".");
    }
  }

 private:
  std::string path_;
  UniqueFd fd_;
};

TraceFile& Trace() {
  // Built once even when threads race here. If the constructor throws, the next call tries to open
  // the file again.
  static TraceFile trace;
  return trace;
}

}  // namespace

void TraceOut(std::uint16_t address, std::uint8_t value) {
  Trace().Append("out", address, value);
}
void TraceIn(std::uint16_t address, std::uint8_t value) {
  Trace().Append("in", address, value);
}

}  // namespace portio
