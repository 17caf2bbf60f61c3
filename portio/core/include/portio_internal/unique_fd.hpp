#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace portio {

// Owns one file descriptor and closes it once.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset(std::exchange(other.fd_, -1));
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Takes over a descriptor the library has just opened (or -1 with errno).
// One that got the number of a closed standard stream (0, 1 or 2) is moved
// above them, close-on-exec, before any use: the program's own input and
// output must never reach a file of the library. Closed, with errno set, when
// there was none or it could not be moved.
inline UniqueFd AboveStandardStreams(int fd) {
  UniqueFd owned(fd);
  if (fd < 0 || fd > STDERR_FILENO) {
    return owned;
  }
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int error = errno;
  owned.Reset(moved);
  errno = error;
  return owned;
}

}  // namespace portio
