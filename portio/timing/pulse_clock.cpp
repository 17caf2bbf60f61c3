#include "pulse_clock.hpp"

#include <time.h>

#include <cerrno>

namespace portio::timing {

Nanoseconds MonotonicClock::Now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<Nanoseconds>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void MonotonicClock::SleepUntil(Nanoseconds deadline) {
  const timespec until{static_cast<time_t>(deadline / 1'000'000'000),
                       static_cast<long>(deadline % 1'000'000'000)};
  // An absolute deadline: a signal's handler costs its own time, never a
  // second full sleep.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

PulseClock& SystemClock() {
  static MonotonicClock clock;
  return clock;
}

void WaitUntil(PulseClock& clock, Nanoseconds deadline, const PulseTuning& tuning) {
  if (tuning.finish == Finish::kSleep) {
    if (clock.Now() < deadline) {
      clock.SleepUntil(deadline);
    }
    return;
  }
  const Nanoseconds wake = deadline - tuning.spin_margin;
  if (clock.Now() < wake) {
    clock.SleepUntil(wake);
  }
  while (clock.Now() < deadline) {
    clock.Pause();
  }
}

}  // namespace portio::timing
