#pragma once

#include <signal.h>

#include <cstdint>

namespace lptctl {

// The signals that would end the process, taken instead as a request to
// stop: the commands that wait end cleanly, within one wait, and pulse can
// still put its rest value back. A signal ignored when the program started
// (a background job's SIGINT) stays ignored. Restores the signal mask when
// it goes.
class StopSignals {
 public:
  enum class Set {
    kInterrupt,  // SIGINT and SIGTERM: watch
    kAnyEnding,  // and SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE: pulse, count
  };
  explicit StopSignals(Set set);
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals();

  // Waits until the CLOCK_MONOTONIC time; false as soon as a stop is asked
  // (or had been).
  bool WaitUntil(std::int64_t deadline_ns);
  // Waits for a while, in nanoseconds.
  bool Wait(std::int64_t duration_ns) { return WaitUntil(MonotonicNs() + duration_ns); }
  bool Stopped() { return !Wait(0); }
  // "SIGINT", "SIGHUP", ... once stopped.
  const char* SignalName() const;

  static std::int64_t MonotonicNs();

 private:
  sigset_t previous_{};
  int fd_ = -1;
  int received_ = 0;
};

}  // namespace lptctl
