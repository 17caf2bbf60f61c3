/*
 * Sharpens the calling thread's timing for a scope, then puts it back: one guard lowers the timer
 * slack, the other asks for SCHED_FIFO at the priority PulsePriority() picks. Both act on
 * whichever thread runs them, so a guard must be destroyed on the thread that made it. A refused
 * change leaves its guard with nothing to restore.
 */
#include "thread_timing.hpp"

#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>

namespace portio::timing {

ScopedTimerSlack::ScopedTimerSlack(bool reduce) {
  if (!reduce) {
    return;
  }
  const int current = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  // 0 would mean "the thread's default", not "none": 1 ns is the least.
  if (current > 1 && ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0) {
    saved_ = current;
  }
}

ScopedTimerSlack::~ScopedTimerSlack() {
  if (saved_ > 0) {
    ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(saved_), 0, 0, 0);
  }
}

int PulsePriority() {
  constexpr int kWanted = 80;
  rlimit limit{};
  // A soft limit of 50 gives 50, since 80 would then need CAP_SYS_NICE; a limit of 0, 80 or more,
  // or none goes on to 80.
  if (::getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur > 0 && limit.rlim_cur < static_cast<rlim_t>(kWanted)) {
    return static_cast<int>(limit.rlim_cur);
  }
  return std::clamp(kWanted, ::sched_get_priority_min(SCHED_FIFO),
                    ::sched_get_priority_max(SCHED_FIFO));
}

bool ThreadIsRealtime() {
  int policy = SCHED_OTHER;
  sched_param param{};
  return ::pthread_getschedparam(::pthread_self(), &policy, &param) == 0 &&
         (policy == SCHED_FIFO || policy == SCHED_RR);
}

ScopedRealtime::ScopedRealtime(bool wanted) {
  if (!wanted || ::pthread_getschedparam(::pthread_self(), &saved_policy_, &saved_param_) != 0) {
    return;
  }
  if (saved_policy_ == SCHED_FIFO || saved_policy_ == SCHED_RR) {
    active_ = true;  // the program's own choice: kept as it is
    // Tells the destructor to restore nothing, although Active() is true.
    saved_policy_ = -1;
    return;
  }
  const sched_param param{.sched_priority = PulsePriority()};
  active_ = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0;
}

ScopedRealtime::~ScopedRealtime() {
  if (active_ && saved_policy_ >= 0) {
    ::pthread_setschedparam(::pthread_self(), saved_policy_, &saved_param_);
  }
}

}  // namespace portio::timing
