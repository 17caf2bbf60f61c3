/*
 * Passes events from the watching thread to its readers. A mutex guards the deque, the loss count
 * and the stored failure, while an eventfd lets readers sleep without holding the mutex. The
 * descriptor is a hint that something may be there, so Wait looks at the queue again after each
 * wake. Cancelling is an atomic flag outside the mutex.
 */
#include "event_queue.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "portio_internal/port_error.hpp"
#include "pulse_clock.hpp"
#include "runtime_failures.hpp"

namespace portio::events {
namespace {

using timing::MonotonicNow;

void Wake(int fd) noexcept {
  const std::uint64_t one = 1;
  // A full counter is still readable: nothing to do when this fails.
  [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

}  // namespace

EventQueue::EventQueue(std::size_t capacity)
    : capacity_(capacity), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!wake_.IsOpen()) {
    const int error = errno;
    throw PortError(diagnostics::WatchDescriptorFailed(error), KindOfErrno(error), error);
  }
}

void EventQueue::Push(const Event& event) {
  bool was_empty = false;
  {
    const std::lock_guard lock(mutex_);
    // A full queue keeps its old events and only counts the new one. With capacity 2 and three
    // more pushes, lost_ is 3; once one event is taken, the next push adds the mark and its event,
    // making 3 entries.
    if (events_.size() >= capacity_) {
      ++lost_;
      lost_sequence_ = event.sequence;
      return;
    }
    was_empty = events_.empty();
    if (lost_ > 0) {
      // One place past the capacity is kept for this mark.
      events_.push_back(
          Event{EventKind::kOverflow, 0, 0, lost_, event.time_ns, event.time_ns, lost_sequence_});
      lost_ = 0;
    }
    events_.push_back(event);
  }
  // A wake is needed only when the queue was empty, because a reader that leaves something behind
  // wakes the descriptor again itself.
  if (was_empty) {
    Wake(wake_.Get());
  }
}

void EventQueue::Fail(std::exception_ptr failure) {
  {
    const std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
  }
  Wake(wake_.Get());
}

void EventQueue::Cancel() noexcept {
  // The flag is stored before the wake, so a reader woken by it finds the flag set.
  cancelled_.store(true, std::memory_order_release);
  Wake(wake_.Get());
}

bool EventQueue::TakeLocked(Event& event) {
  if (!events_.empty()) {
    event = events_.front();
    events_.pop_front();
    return true;
  }
  // Reached when the readers emptied the queue and no push has come since to place the mark.
  if (lost_ > 0) {
    event = Event{EventKind::kOverflow, 0, 0, lost_, MonotonicNow(), 0, lost_sequence_};
    lost_ = 0;
    return true;
  }
  // The failure is not cleared, so later waits throw it again.
  if (failure_) {
    std::rethrow_exception(failure_);
  }
  return false;
}

EventQueue::Result EventQueue::Wait(Event& event, Nanoseconds timeout) {
  // A fixed deadline keeps a wake that brings no event from lengthening the wait. With a timeout
  // of 0 the queue is still looked at once before the time is checked.
  const Nanoseconds deadline = timeout < 0 ? -1 : MonotonicNow() + timeout;
  for (;;) {
    if (cancelled_.load(std::memory_order_acquire)) {
      Wake(wake_.Get());  // for the other readers
      return Result::kCancelled;
    }
    std::uint64_t drained = 0;
    // Drained before the queue is looked at: a push after the look makes the descriptor readable
    // again. In the other order, the drain could swallow that push's wake and leave the reader
    // asleep.
    [[maybe_unused]] const ssize_t read = ::read(wake_.Get(), &drained, sizeof drained);
    {
      const std::lock_guard lock(mutex_);
      if (TakeLocked(event)) {
        if (!events_.empty() || lost_ > 0 || failure_) {
          Wake(wake_.Get());  // more for the next wait, or another reader
        }
        return Result::kEvent;
      }
    }
    // The drain above may have taken Cancel's wake, so the flag is looked at once more before
    // sleeping. The loop's top then wakes the other readers.
    if (cancelled_.load(std::memory_order_acquire)) {
      continue;
    }
    timespec left{};
    timespec* limit = nullptr;
    if (deadline >= 0) {
      const Nanoseconds remaining = deadline - MonotonicNow();
      if (remaining <= 0) {
        return Result::kTimeout;
      }
      // ppoll() wants seconds and nanoseconds apart: 1,500,000,000 becomes 1 and 500,000,000.
      left.tv_sec = static_cast<time_t>(remaining / 1'000'000'000);
      left.tv_nsec = static_cast<long>(remaining % 1'000'000'000);
      limit = &left;
    }
    pollfd wake{wake_.Get(), POLLIN, 0};
    if (::ppoll(&wake, 1, limit, nullptr) < 0) {
      // Not retried, so that the caller can act on the signal; no event has been taken at this
      // point.
      if (errno == EINTR) {
        return Result::kSignal;
      }
      const int error = errno;
      throw PortError(diagnostics::WatchEventsWaitFailed(error), KindOfErrno(error), error);
    }
  }
}

}  // namespace portio::events
