#include "port_waits.hpp"

#include <time.h>

#include <cerrno>

#include "errors.hpp"
#include "interpreter_lock.hpp"

namespace portio_python {
namespace {

// A port that is busy for a moment only (a pulse's last write being made by
// the library's thread, another thread's write): the next look comes this
// much later.
constexpr std::int64_t kMomentNs = 20'000;

timespec ToTimespec(std::int64_t ns) noexcept {
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// busy_until's answer t is a failure: its error raised.
bool LibraryFailed(std::int64_t t) noexcept {
  if (t >= 0) return false;
  RaiseLibraryError();
  return true;
}

}  // namespace

std::int64_t MonotonicNs() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool SleepUntil(std::int64_t deadline_ns) noexcept {
  const timespec until = ToTimespec(deadline_ns);
  for (;;) {
    if (PyErr_CheckSignals() < 0) return false;
    const int result = Unlocked(
        [&] { return ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr); });
    if (result != EINTR) return true;
  }
}

void EndPulseAfterSignal(PortObject* self) noexcept {
  if (!IsOpen(self)) return;
  // Kept across the call: the library's own error must not hide it.
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  portio_port_end_pulse(self->port);
  PyErr_Restore(type, value, traceback);
}

bool AwaitFreePort(PortObject* self, bool for_pulse) noexcept {
  for (;;) {
    if (!IsOpen(self)) {
      RaiseClosed();
      return false;
    }
    const std::int64_t until = portio_port_busy_until(self->port);
    if (LibraryFailed(until)) return false;
    const bool others_collecting = for_pulse && self->collecting > 0;
    if (until == 0 && !others_collecting) return true;
    const std::int64_t now = MonotonicNs();
    if (!SleepUntil(until > now ? until : now + kMomentNs)) {
      EndPulseAfterSignal(self);
      return false;
    }
  }
}

bool AwaitPulseEnd(PortObject* self) noexcept {
  if (!IsOpen(self)) {
    RaiseClosed();
    return false;
  }
  const std::int64_t running = portio_port_busy_until(self->port);
  if (LibraryFailed(running)) return false;
  if (running == 0) return true;
  std::int64_t next = running;
  for (;;) {
    if (!SleepUntil(next)) {
      EndPulseAfterSignal(self);
      return false;
    }
    if (!IsOpen(self)) {
      RaiseClosed();
      return false;
    }
    // Still the same deadline: the library's thread is writing the rest value.
    const std::int64_t now_until = portio_port_busy_until(self->port);
    if (LibraryFailed(now_until)) return false;
    if (now_until != running) return true;
    next = MonotonicNs() + kMomentNs;
  }
}

}  // namespace portio_python
