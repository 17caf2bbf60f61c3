#include "lptctl/messages.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lptctl/usage.hpp"

namespace lptctl {
namespace {

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Every message of lptctl starts so.
constexpr std::string_view kPrefix = "lptctl: ";

}  // namespace

std::string Message(std::string_view text) {
  return std::string(kPrefix) + std::string(text) + "\n";
}

bool PrintMessage(std::string_view text) {
  return WriteAll(STDERR_FILENO, Message(text));
}

bool PrintUsageError(std::string_view text) {
  return WriteAll(STDERR_FILENO, Message(text) + UsageLine() + "Más información: lptctl --help\n");
}

std::string ErrnoReason(int error) {
  switch (error) {
    case ENOSPC:
      return "no queda sitio en el disco";
    case EFBIG:
      return "el archivo ha llegado al tamaño máximo permitido (ulimit -f)";
    case EPIPE:
      return "el programa que la leía la ha cerrado";
    case EBADF:
      return "está cerrada";
    case EIO:
      return "error de entrada/salida";
    case EISDIR:
      return "es una carpeta";
    default:
      return std::string("error ") + std::to_string(error) + " (" + std::strerror(error) + ")";
  }
}

void FlushOrThrow(std::FILE* out) {
  // errno is that of the write that failed, in the flush or before it.
  const bool lost = std::fflush(out) != 0 || std::ferror(out) != 0;
  if (lost) {
    const int error = errno;
    throw OutputError("no se puede escribir la salida: " +
                      (error != 0 ? ErrnoReason(error) : std::string("error de escritura")) + ".");
  }
}

std::string MonotonicStamp(std::int64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(ns / 1'000'000'000),
                static_cast<long long>(ns % 1'000'000'000 / 1000));
  return text;
}

}  // namespace lptctl
