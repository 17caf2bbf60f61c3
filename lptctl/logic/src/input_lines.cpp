#include "lptctl/input_lines.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "lptctl/messages.hpp"

namespace lptctl {

bool LineReader::Fill() {
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(got));
      return true;
    }
    if (got == 0) {
      return false;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Nothing yet on a non-blocking descriptor: wait for it as a blocking one would.
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) {
        continue;
      }
    }
    throw InputError("no se puede leer la entrada estándar: " + ErrnoReason(errno) +
                     ". No se ha escrito nada más.");
  }
}

std::optional<std::string> LineReader::Next() {
  for (;;) {
    const auto end = buffer_.find('\n', scanned_);
    if (end != std::string::npos) {
      std::string line = buffer_.substr(start_, end - start_);
      start_ = end + 1;
      scanned_ = start_;
      return line;
    }
    // Only the line begun so far is kept.
    buffer_.erase(0, start_);
    start_ = 0;
    scanned_ = buffer_.size();
    if (ended_ || !Fill()) {
      ended_ = true;
      if (buffer_.empty()) {
        return std::nullopt;
      }
      std::string line = std::move(buffer_);
      buffer_.clear();
      scanned_ = 0;
      return line;
    }
  }
}

}  // namespace lptctl
