// The demo's pause: external::Sleep lasts the time asked for, also when a
// signal arrives in the middle of it and wakes the thread early.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "external/port_library.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::atomic<int> signals_caught{0};
void CountSignal(int) {
  signals_caught.fetch_add(1);
}

// A handler for SIGUSR1 without SA_RESTART, so that the signal interrupts
// the sleep (EINTR); the old one back at the end.
class InterruptingSignal {
 public:
  InterruptingSignal() {
    struct sigaction action {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGUSR1, &action, &old_);
  }
  InterruptingSignal(const InterruptingSignal&) = delete;
  InterruptingSignal& operator=(const InterruptingSignal&) = delete;
  ~InterruptingSignal() { sigaction(SIGUSR1, &old_, nullptr); }

 private:
  struct sigaction old_ {};
};

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Generous above, for a loaded machine; exact below, where the faults are.
constexpr double kLateTolerance = 150;

TEST(SleepTest, LastsTheTimeAskedFor) {
  const auto start = Clock::now();
  external::Sleep(120);
  const double slept = MillisecondsSince(start);
  EXPECT_GE(slept, 120);
  EXPECT_LT(slept, 120 + kLateTolerance);
}

// Woken at 200 ms of 400, it sleeps out the remaining 200: neither returns
// at the signal nor starts the whole pause again (600 ms).
TEST(SleepTest, SleepsOutTheRestAfterASignal) {
  const InterruptingSignal handler;
  signals_caught = 0;
  const pthread_t sleeper = pthread_self();
  const auto start = Clock::now();
  double sent_at = 0;
  std::thread waker([sleeper, start, &sent_at] {
    std::this_thread::sleep_until(start + milliseconds(200));
    sent_at = MillisecondsSince(start);
    pthread_kill(sleeper, SIGUSR1);
  });

  external::Sleep(400);
  const double slept = MillisecondsSince(start);
  waker.join();

  EXPECT_EQ(signals_caught, 1);
  EXPECT_LT(sent_at, slept) << "the signal came after the sleep, not in its middle";
  EXPECT_GE(slept, 400);
  EXPECT_LT(slept, 400 + kLateTolerance);
}

}  // namespace
