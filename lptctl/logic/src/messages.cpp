/*
 * Words lptctl's messages and gets them out, and checks that command output got out too. Messages
 * go to the standard error descriptor directly, past stdio's buffers. Output goes through stdio,
 * so a failed write may show late; FlushOrThrow finds it and throws an OutputError with
 * ErrnoReason's wording.
 */
#include "lptctl/messages.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lptctl/translation.hpp"
#include "lptctl/usage.hpp"

namespace lptctl {
namespace {

// write may take only part of the text, so the loop goes on with what is left.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // A write of nothing counts as failure; trying again could loop forever.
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
  return WriteAll(STDERR_FILENO, Message(text) + UsageLine() + Tr("More: lptctl --help\n"));
}

std::string ErrnoReason(int error) {
  switch (error) {
    case ENOSPC:
      return Tr("no space is left on the disk");
    case EFBIG:
      return Tr("the file has reached the largest size allowed (ulimit -f)");
    case EPIPE:
      return Tr("the program that read it has closed it");
    case EBADF:
      return Tr("it is closed");
    case EIO:
      return Tr("input/output error");
    case EISDIR:
      return Tr("it is a folder");
    default:
      // strerror speaks the C library's language, which follows the same locale.
      return Format(Tr("error %s (%s)"), {std::to_string(error), std::strerror(error)});
  }
}

void FlushOrThrow(std::FILE* out) {
  // errno is that of the write that failed, in the flush or before it.
  const bool lost = std::fflush(out) != 0 || std::ferror(out) != 0;
  if (lost) {
    // Copied before translating and formatting can change errno.
    const int error = errno;
    throw OutputError(Format(Tr("cannot write the output: %s."),
                             {error != 0 ? ErrnoReason(error) : std::string(Tr("write error"))}));
  }
}

std::string MonotonicStamp(std::int64_t ns) {
  char text[32];
  // Cuts to microseconds without rounding, and pads them: 1'000'050'999 ns gives "1.000050".
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(ns / 1'000'000'000),
                static_cast<long long>(ns % 1'000'000'000 / 1000));
  return text;
}

}  // namespace lptctl
