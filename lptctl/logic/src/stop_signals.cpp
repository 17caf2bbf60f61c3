/*
 * Makes signals that would end the process something a wait can notice. The constructor blocks
 * them and opens a signalfd on the same set, WaitUntil sleeps on that descriptor until a deadline
 * or a signal, and the destructor restores the old mask. A signal that was read stays in
 * received_, which ends later waits at once and gives SignalName its answer.
 */
#include "lptctl/stop_signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "lptctl/translation.hpp"

namespace lptctl {
namespace {

constexpr int kInterrupting[] = {SIGINT, SIGTERM};
constexpr int kOtherEnding[] = {SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE};

// With a null new action, sigaction just reports the present one. SignalSet leaves ignored signals
// out, so they stay ignored; a failed query counts as not ignored.
bool IgnoredAtStart(int signal) {
  struct sigaction action {};
  return ::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

sigset_t SignalSet(StopSignals::Set which) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kInterrupting) {
    if (!IgnoredAtStart(signal)) sigaddset(&set, signal);
  }
  if (which == StopSignals::Set::kAnyEnding) {
    for (const int signal : kOtherEnding) {
      if (!IgnoredAtStart(signal)) sigaddset(&set, signal);
    }
  }
  return set;
}

// A descriptor above the standard streams, so that no output meant for 0-2
// ever reaches it.
int AboveStandardStreams(int fd) {
  // A failed descriptor passes through, so the constructor needs one check for both signalfd and
  // fcntl.
  if (fd < 0 || fd > STDERR_FILENO) {
    return fd;
  }
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return moved;
}

}  // namespace

StopSignals::StopSignals(Set which) {
  const sigset_t set = SignalSet(which);
  // Blocking comes before signalfd: an unblocked signal would take its default action instead of
  // waiting for a read.
  if (::sigprocmask(SIG_BLOCK, &set, &previous_) != 0) {
    throw std::runtime_error(Tr("cannot take the stop signals."));
  }
  fd_ = AboveStandardStreams(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  // A constructor that throws gets no destructor call, so the mask is put back here.
  if (fd_ < 0) {
    ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
    throw std::runtime_error(Tr("cannot take the stop signals (signalfd)."));
  }
}

StopSignals::~StopSignals() {
  // A write into a pipe whose reader has gone left SIGPIPE pending: its
  // failure was told as an error, and the signal must not then end the
  // process without a word when the mask is put back.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigset_t blocked;
  // A SIGPIPE that was already blocked before the constructor is left pending: it belongs to
  // whoever blocked it.
  if (::sigprocmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGPIPE) == 1 &&
      sigismember(&previous_, SIGPIPE) == 0) {
    // A zero timeout makes sigtimedwait take what is pending and fail at once when nothing is.
    const timespec now{0, 0};
    while (::sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
    }
  }
  ::close(fd_);
  ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

std::int64_t StopSignals::MonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool StopSignals::WaitUntil(std::int64_t deadline_ns) {
  if (received_ != 0) {
    return false;
  }
  for (;;) {
    // The time left is computed anew on each turn, so an interrupted poll does not lengthen the
    // wait. A deadline already past gives 0, which still looks once for a signal. With
    // 1,500,000,000 ns left, the timeout is 1 s and 500,000,000 ns.
    const std::int64_t left = std::max<std::int64_t>(0, deadline_ns - MonotonicNs());
    const timespec timeout{static_cast<time_t>(left / 1'000'000'000),
                           static_cast<long>(left % 1'000'000'000)};
    pollfd watched{fd_, POLLIN, 0};
    const int ready = ::ppoll(&watched, 1, &timeout, nullptr);
    if (ready > 0) {
      signalfd_siginfo info{};
      if (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        received_ = static_cast<int>(info.ssi_signo);
        return false;
      }
    } else if (ready == 0) {
      return true;
    } else if (errno != EINTR) {
      throw std::runtime_error(Tr("cannot wait (ppoll)."));
    }
  }
}

const char* StopSignals::SignalName() const {
  switch (received_) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGUSR1:
      return "SIGUSR1";
    case SIGUSR2:
      return "SIGUSR2";
    case SIGALRM:
      return "SIGALRM";
    case SIGPIPE:
      return "SIGPIPE";
    default:
      return Tr("a signal");
  }
}

}  // namespace lptctl
