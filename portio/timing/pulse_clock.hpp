#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "portio_internal/change_news.hpp"

namespace portio::timing {

// Times and durations of the pulse code, in nanoseconds of CLOCK_MONOTONIC.
using Nanoseconds = std::int64_t;

// Wakes the port's pulse thread at a time of its clock. Arming it costs the
// caller one system call and wakes no thread: the pulse that does not block
// returns without waiting for another CPU (waking a sleeping thread took
// 3-18 µs here, most of a 20 µs budget).
class WakeTimer {
 public:
  virtual ~WakeTimer() = default;
  // At that absolute time, or at once for a time passed. Thread-safe.
  virtual void WakeAt(std::int64_t time) = 0;
  // Returns once the time armed last has come (at once if it came already),
  // or at once when a descriptor of the timer's was closed under it.
  virtual void Wait() = 0;
  // While in Wait, listens for news on the owner's behalf (told to news,
  // which must outlive this timer). Once, before the first Wait; a timer
  // that cannot listen ignores it, and the owner then looks for itself.
  virtual void Listen(ChangeNews& news) { (void)news; }
};

// The clock a pulse is timed by. The engine takes it as a parameter so that
// its deadlines can be checked against a clock the test drives.
class PulseClock {
 public:
  virtual ~PulseClock() = default;
  virtual Nanoseconds Now() = 0;
  // Sleeps until the absolute time deadline; never returns before it, also
  // when a signal interrupts the sleep.
  virtual void SleepUntil(Nanoseconds deadline) = 0;
  // As SleepUntil, but may also return early once word no longer holds seen
  // (another thread changed it and called Wake(word)), or when a signal's
  // handler ran. The caller looks again and sleeps on if it must.
  virtual void SleepUntilChange(Nanoseconds deadline, const std::atomic<std::uint32_t>& word,
                                std::uint32_t seen) {
    (void)word;
    (void)seen;
    SleepUntil(deadline);
  }
  // Wakes every thread in SleepUntilChange on word.
  virtual void Wake(std::atomic<std::uint32_t>& word) { (void)word; }
  // CLOCK_MONOTONIC's timer (timerfd); a clock of other times gives its own.
  // Throws PortError when the system has none to give.
  virtual std::unique_ptr<WakeTimer> MakeWakeTimer();
  // One turn of the busy wait. Nothing on the machine's clock: a pause
  // instruction there would let a virtual machine's host take the CPU away
  // (pause-loop exiting) and end the pulse microseconds late.
  virtual void Pause() {}
};

// CLOCK_MONOTONIC now, and a sleep to one of its times (TIMER_ABSTIME, so
// that a signal's handler costs its own time, never a second full sleep):
// the clock of every timed part of the library.
Nanoseconds MonotonicNow() noexcept;
void SleepUntilMonotonic(Nanoseconds deadline) noexcept;

// CLOCK_MONOTONIC, with clock_nanosleep(TIMER_ABSTIME).
class MonotonicClock final : public PulseClock {
 public:
  Nanoseconds Now() override;
  void SleepUntil(Nanoseconds deadline) override;
  void SleepUntilChange(Nanoseconds deadline, const std::atomic<std::uint32_t>& word,
                        std::uint32_t seen) override;
  void Wake(std::atomic<std::uint32_t>& word) override;
};

// The process's one MonotonicClock.
PulseClock& SystemClock();

// How a pulse waits for its end: kSleep sleeps to the deadline; kSleepThenSpin
// sleeps until spin_margin before it and reads the clock until it is there,
// so that the wake-up's lateness (timer slack, scheduling) is spent before the
// deadline instead of after it.
enum class Finish { kSleep, kSleepThenSpin };

struct PulseTuning {
  Finish finish = Finish::kSleepThenSpin;
  // Chosen by measurement (docs/trigger-timing.md): wake-ups with the timer
  // slack at 1 ns came 20-100 µs late, a few 500 µs; half a millisecond of
  // spinning a pulse costs nothing that matters.
  Nanoseconds spin_margin = 500'000;
  bool reduce_timer_slack = true;
  bool try_realtime = true;
};

// Waits until deadline as tuning says. Returns at once for a deadline passed.
void WaitUntil(PulseClock& clock, Nanoseconds deadline, const PulseTuning& tuning);
// The same, but returns as soon as stop is set (by a thread that then
// changes word and wakes it).
void WaitUntilUnless(PulseClock& clock, Nanoseconds deadline, const PulseTuning& tuning,
                     const std::atomic<bool>& stop, const std::atomic<std::uint32_t>& word);

}  // namespace portio::timing
