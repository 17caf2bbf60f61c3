#pragma once

#include <sched.h>

namespace portio::timing {

// The calling thread's timer slack at 1 ns for the object's life (the
// kernel's default, 50 µs, lets a sleep end that much late), then put back.
class ScopedTimerSlack {
 public:
  explicit ScopedTimerSlack(bool reduce);
  ~ScopedTimerSlack();
  ScopedTimerSlack(const ScopedTimerSlack&) = delete;
  ScopedTimerSlack& operator=(const ScopedTimerSlack&) = delete;

 private:
  long saved_ = -1;  // -1: nothing to put back
};

// The calling thread under SCHED_FIFO for the object's life, when the process
// may have it (CAP_SYS_NICE or RLIMIT_RTPRIO); refused is no failure, the
// thread then keeps its policy. Its policy and priority are put back after.
class ScopedRealtime {
 public:
  explicit ScopedRealtime(bool wanted);
  ~ScopedRealtime();
  ScopedRealtime(const ScopedRealtime&) = delete;
  ScopedRealtime& operator=(const ScopedRealtime&) = delete;

  bool Active() const { return active_; }

 private:
  bool active_ = false;
  int saved_policy_ = SCHED_OTHER;
  sched_param saved_param_{};
};

// Whether the calling thread runs under a real-time policy now.
bool ThreadIsRealtime();

// The priority the library asks for: high enough to run before the
// program's other work, below the kernel's own real-time threads (watchdogs
// at 99), and within RLIMIT_RTPRIO where that is what allows it.
int PulsePriority();

}  // namespace portio::timing
