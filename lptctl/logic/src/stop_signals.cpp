#include "lptctl/stop_signals.hpp"

#include <poll.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <stdexcept>

namespace lptctl {
namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  const sigset_t set = StopSet();
  if (::sigprocmask(SIG_BLOCK, &set, &previous_) != 0) {
    throw std::runtime_error("no se pueden atender las señales SIGINT y SIGTERM.");
  }
  fd_.Reset(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!fd_.IsOpen()) {
    ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
    throw std::runtime_error("no se pueden atender las señales SIGINT y SIGTERM (signalfd).");
  }
}

StopSignals::~StopSignals() {
  ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

bool StopSignals::Wait(Duration duration) {
  if (received_ != 0) {
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (;;) {
    const auto left =
        std::max(Duration::zero(),
                 std::chrono::duration_cast<Duration>(deadline - std::chrono::steady_clock::now()));
    const timespec timeout{static_cast<time_t>(left.count() / 1000000),
                           static_cast<long>(left.count() % 1000000 * 1000)};
    pollfd watched{fd_.Get(), POLLIN, 0};
    const int ready = ::ppoll(&watched, 1, &timeout, nullptr);
    if (ready > 0) {
      signalfd_siginfo info{};
      if (::read(fd_.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        received_ = static_cast<int>(info.ssi_signo);
        return false;
      }
    } else if (ready == 0) {
      return true;
    } else if (errno != EINTR) {
      throw std::runtime_error("no se puede esperar (ppoll).");
    }
  }
}

const char* StopSignals::SignalName() const {
  return received_ == SIGTERM ? "SIGTERM" : "SIGINT";
}

}  // namespace lptctl
