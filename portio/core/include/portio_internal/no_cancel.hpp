#pragma once

#include <pthread.h>

namespace portio {

// The library's calls are no cancellation points: for the scope, a
// pthread_cancel of the thread waits, and takes effect at the thread's next
// cancellation point after the call returned. Cancelled inside, the call
// would be unwound through code that must end what it began (a pulse's rest
// value) and through the C boundary, which aborts.
class NoCancel {
 public:
  NoCancel() noexcept { ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_); }
  NoCancel(const NoCancel&) = delete;
  NoCancel& operator=(const NoCancel&) = delete;
  ~NoCancel() { ::pthread_setcancelstate(previous_, nullptr); }

 private:
  int previous_ = PTHREAD_CANCEL_ENABLE;
};

}  // namespace portio
