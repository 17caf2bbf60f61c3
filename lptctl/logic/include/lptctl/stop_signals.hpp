#pragma once

#include <signal.h>

#include "lptctl/invocation.hpp"
#include "portio/unique_fd.hpp"

namespace lptctl {

// Ctrl+C (SIGINT) and SIGTERM, taken as a request to stop instead of ending
// the process at once: the commands that wait end cleanly, within one wait,
// and pulse can still put its rest value back. Restores the signal mask when
// it goes.
class StopSignals {
 public:
  StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals();

  // Waits for the duration; false as soon as a stop is asked (or had been).
  bool Wait(Duration duration);
  bool Stopped() { return !Wait(Duration::zero()); }
  // "SIGINT" or "SIGTERM" once stopped.
  const char* SignalName() const;

 private:
  sigset_t previous_{};
  portio::UniqueFd fd_;
  int received_ = 0;
};

}  // namespace lptctl
