#include "lptctl/input_lines.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "lptctl/messages.hpp"
#include "lptctl/translation.hpp"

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
    throw InputError(Format(Tr("cannot read standard input: %s. Nothing more was written."),
                            {ErrnoReason(errno)}));
  }
}

// Runs of three or more blanks or zeros become two: two blanks are still
// blanks between words, and two zeros never join a prefix ("00x5").
void LineReader::ShortenPending() {
  std::string shortened;
  std::size_t run = 0;
  for (std::size_t i = start_; i < buffer_.size(); ++i) {
    const char c = buffer_[i];
    const bool squeezable = c == '0' || c == ' ' || c == '\t';
    run = squeezable && !shortened.empty() && shortened.back() == c ? run + 1 : 0;
    if (run < 2) {
      shortened += c;
    }
  }
  buffer_ = std::move(shortened);
  start_ = 0;
  scanned_ = buffer_.size();
}

std::optional<LineReader::Line> LineReader::Next() {
  for (;;) {
    const auto end = buffer_.find('\n', scanned_);
    const auto nul = buffer_.find('\0', scanned_);
    if (nul != std::string::npos && (end == std::string::npos || nul < end)) {
      Line line{buffer_.substr(start_, nul - start_), true, false};
      buffer_.clear();
      start_ = scanned_ = 0;
      ended_ = true;
      return line;
    }
    if (end != std::string::npos) {
      Line line{buffer_.substr(start_, end - start_), false, false};
      start_ = end + 1;
      scanned_ = start_;
      return line;
    }
    // Only the line begun so far is kept.
    buffer_.erase(0, start_);
    start_ = 0;
    scanned_ = buffer_.size();
    if (buffer_.size() > kLongestKept) {
      ShortenPending();
      if (buffer_.size() > kLongestKept) {
        Line line{buffer_.substr(0, 64), false, true};
        buffer_.clear();
        start_ = scanned_ = 0;
        ended_ = true;
        return line;
      }
    }
    if (ended_ || !Fill()) {
      ended_ = true;
      if (buffer_.empty()) {
        return std::nullopt;
      }
      Line line{std::move(buffer_), false, false};
      buffer_.clear();
      scanned_ = 0;
      return line;
    }
  }
}

}  // namespace lptctl
