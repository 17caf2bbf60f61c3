#include "pulse_clock.hpp"

#include <linux/futex.h>
#include <sys/epoll.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "portio_internal/port_error.hpp"
#include "portio_internal/unique_fd.hpp"
#include "runtime_failures.hpp"

namespace portio::timing {
namespace {

timespec ToTimespec(Nanoseconds time) {
  return {static_cast<time_t>(time / 1'000'000'000), static_cast<long>(time % 1'000'000'000)};
}

// The timer and the news it listens for are watched edge-triggered: epoll
// reports the timer only while its time has come (armed again since, it is
// not), and the thread wakes from one system call, with nothing to read.
class MonotonicWakeTimer final : public WakeTimer {
 public:
  MonotonicWakeTimer()
      : fd_(AboveStandardStreams(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK))),
        poller_(fd_.IsOpen() ? AboveStandardStreams(::epoll_create1(EPOLL_CLOEXEC)) : UniqueFd()) {
    epoll_event timer{};
    timer.events = EPOLLIN | EPOLLET;
    timer.data.u64 = kTimerEvent;
    if (!poller_.IsOpen() || ::epoll_ctl(poller_.Get(), EPOLL_CTL_ADD, fd_.Get(), &timer) != 0) {
      const int error = errno;
      throw PortError(diagnostics::PulseTimerFailed(error), KindOfErrno(error), error);
    }
  }
  void WakeAt(Nanoseconds time) override {
    // 0 would disarm it: a time passed is any time after the clock's start.
    const Nanoseconds at = time > 0 ? time : 1;
    armed_.store(at, std::memory_order_release);
    const itimerspec when{{0, 0}, ToTimespec(at)};
    ::timerfd_settime(fd_.Get(), TFD_TIMER_ABSTIME, &when, nullptr);
  }
  // A program may close every descriptor it did not open itself (as a
  // daemon does), the timer's and the poller's too. The wait is therefore
  // bounded by the armed time: a time that came without its timer returns
  // all the same, and the caller, whose own waits go by the clock, looks at
  // its port again. Without it the thread would never hear of a pulse's end
  // or of its port's close, and the close would wait for it for ever.
  void Wait() override {
    for (;;) {
      std::array<epoll_event, 2> ready{};
      if (news_ != nullptr) {
        news_->Listening(true);
      }
      const Nanoseconds armed = armed_.load(std::memory_order_acquire);
      const int count = ::epoll_wait(poller_.Get(), ready.data(), 2, BoundMs(armed));
      const int error = errno;
      if (news_ != nullptr) {
        news_->Listening(false);
      }
      if (count < 0 && error != EINTR) {
        // The poller is gone: the armed time is kept by the clock, a
        // millisecond at a time, so the thread neither spins nor sleeps
        // through its port's next call.
        SleepUntilMonotonic(std::min(armed, MonotonicNow() + kLostTimerTick));
        return;
      }
      if (count == 0 && MonotonicNow() >= armed) {
        return;
      }
      bool timer = false;
      for (int i = 0; i < count; ++i) {
        if (ready[static_cast<std::size_t>(i)].data.u64 == kNewsEvent) {
          news_->Heard();
        } else {
          timer = true;
        }
      }
      if (timer) {
        // Told: nothing is armed until the next WakeAt (unless one came
        // meanwhile).
        Nanoseconds told = armed;
        armed_.compare_exchange_strong(told, kNothingArmed, std::memory_order_acq_rel);
        return;
      }
    }
  }
  void Listen(ChangeNews& news) override {
    epoll_event heard{};
    heard.events = EPOLLIN | EPOLLET;
    heard.data.u64 = kNewsEvent;
    if (::epoll_ctl(poller_.Get(), EPOLL_CTL_ADD, news.Descriptor(), &heard) == 0) {
      news_ = &news;
    }  // else not listened for: the owner's look makes its own call
  }

 private:
  static constexpr std::uint64_t kTimerEvent = 0;
  static constexpr std::uint64_t kNewsEvent = 1;
  static constexpr Nanoseconds kNothingArmed = std::numeric_limits<Nanoseconds>::max();
  static constexpr Nanoseconds kLostTimerTick = 1'000'000;
  // Nothing armed: a wake-up a second, to look at the armed time again.
  static constexpr int kIdleBoundMs = 1000;

  // The epoll_wait's bound: 2 ms past the armed time, so that a timer that
  // works always comes first.
  static int BoundMs(Nanoseconds armed) {
    if (armed == kNothingArmed) {
      return kIdleBoundMs;
    }
    const Nanoseconds left_ms = (armed - MonotonicNow()) / 1'000'000 + 2;
    return static_cast<int>(std::clamp<Nanoseconds>(left_ms, 1, kIdleBoundMs));
  }

  UniqueFd fd_;
  UniqueFd poller_;  // the timer, and the news once Listen was called
  ChangeNews* news_ = nullptr;
  std::atomic<Nanoseconds> armed_{kNothingArmed};  // the time of the last WakeAt not yet told
};

}  // namespace

std::unique_ptr<WakeTimer> PulseClock::MakeWakeTimer() {
  return std::make_unique<MonotonicWakeTimer>();
}

Nanoseconds MonotonicNow() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<Nanoseconds>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SleepUntilMonotonic(Nanoseconds deadline) noexcept {
  const timespec until = ToTimespec(deadline);
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

Nanoseconds MonotonicClock::Now() {
  return MonotonicNow();
}

void MonotonicClock::SleepUntil(Nanoseconds deadline) {
  SleepUntilMonotonic(deadline);
}

// The futex calls take the word's address: std::atomic<std::uint32_t> is
// the plain 32-bit word on this platform.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

void MonotonicClock::SleepUntilChange(Nanoseconds deadline, const std::atomic<std::uint32_t>& word,
                                      std::uint32_t seen) {
  const timespec until = ToTimespec(deadline);
  // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC time; it returns at
  // once when the word is no longer seen, on a wake, a signal or the time.
  ::syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word),
            FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, seen, &until, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void MonotonicClock::Wake(std::atomic<std::uint32_t>& word) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG,
            INT32_MAX, nullptr, nullptr, 0);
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

void WaitUntilUnless(PulseClock& clock, Nanoseconds deadline, const PulseTuning& tuning,
                     const std::atomic<bool>& stop, const std::atomic<std::uint32_t>& word) {
  const Nanoseconds wake =
      tuning.finish == Finish::kSleep ? deadline : deadline - tuning.spin_margin;
  for (;;) {
    const std::uint32_t seen = word.load(std::memory_order_acquire);
    if (stop.load(std::memory_order_acquire) || clock.Now() >= wake) {
      break;
    }
    clock.SleepUntilChange(wake, word, seen);
  }
  while (!stop.load(std::memory_order_relaxed) && clock.Now() < deadline) {
    clock.Pause();
  }
}

}  // namespace portio::timing
