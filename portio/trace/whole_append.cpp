#include "whole_append.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "portio_internal/no_cancel.hpp"

namespace portio {
namespace {

// Blocks SIGXFSZ for the calling thread while it lives, and takes off the one
// the guarded write raised, so that it is never delivered. The process's
// signal handlers and the other threads are left alone.
class HeldFileSizeSignal {
 public:
  HeldFileSizeSignal() {
    sigemptyset(&signal_);
    sigaddset(&signal_, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &signal_, &saved_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGXFSZ) == 1;
  }
  HeldFileSizeSignal(const HeldFileSizeSignal&) = delete;
  HeldFileSizeSignal& operator=(const HeldFileSizeSignal&) = delete;
  ~HeldFileSizeSignal() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

  void TakeOffRaised() {
    if (!was_pending_) {
      const timespec no_wait{};
      sigtimedwait(&signal_, nullptr, &no_wait);
    }
  }

 private:
  sigset_t signal_;
  sigset_t saved_;
  bool was_pending_ = false;
};

// A short write stops at the file-size limit or the end of the disk, so its
// piece is the file's last bytes: cut off, once they are seen to be ours.
// Returns 0, or the errno of a cut that failed (an append-only file, say):
// the piece then stays at the file's end.
int TakeBack(int fd, const char* bytes, std::size_t piece) {
  struct stat status {};
  char tail[64];
  if (piece > sizeof tail || ::fstat(fd, &status) != 0 ||
      status.st_size < static_cast<off_t>(piece)) {
    return 0;
  }
  const off_t start = status.st_size - static_cast<off_t>(piece);
  if (::pread(fd, tail, piece, start) == static_cast<ssize_t>(piece) &&
      std::memcmp(tail, bytes, piece) == 0 && ::ftruncate(fd, start) != 0) {
    return errno;
  }
  return 0;
}

}  // namespace

int AppendWhole(int fd, const char* bytes, std::size_t length) {
  const NoCancel no_cancel;  // write() is a cancellation point
  rlimit limit{};
  const bool limited = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  ssize_t written = 0;
  int error = 0;
  if (limited) {
    // Refused before the write, which would cut the line at the limit.
    struct stat status {};
    if (::fstat(fd, &status) != 0) return errno;
    if (static_cast<rlim_t>(status.st_size) + length > limit.rlim_cur) return EFBIG;
    // Another process appending to the same file may still fill it first.
    HeldFileSizeSignal held;
    written = ::write(fd, bytes, length);
    error = errno;
    if (written < 0 && error == EFBIG) held.TakeOffRaised();
  } else {
    written = ::write(fd, bytes, length);
    error = errno;
  }
  if (written == static_cast<ssize_t>(length)) return 0;
  if (written > 0) {
    if (const int cut = TakeBack(fd, bytes, static_cast<std::size_t>(written))) return cut;
    return limited ? EFBIG : ENOSPC;
  }
  return written == 0 ? ENOSPC : error;
}

}  // namespace portio
