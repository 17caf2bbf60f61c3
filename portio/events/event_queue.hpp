#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>

#include "edge_event.hpp"
#include "portio_internal/unique_fd.hpp"

namespace portio::events {

// The events a watch has seen and its reader has not taken yet, at most
// `capacity`: past it the newest are counted, never dropped in silence,
// and one kOverflow event with their count takes their place in the order.
// A reader waits in ppoll() on an eventfd, so that a signal ends its wait
// as it ends any other system call, and Cancel() from any thread (or a
// signal handler) ends every wait, now and after.
class EventQueue {
 public:
  explicit EventQueue(std::size_t capacity);
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // From the watching thread.
  void Push(const Event& event);
  // The watching thread stopped on a failure: once the events before it
  // are taken, every wait throws it.
  void Fail(std::exception_ptr failure);

  enum class Result { kEvent, kTimeout, kSignal, kCancelled };
  // Waits up to timeout (negative: for ever; 0: only looks). Rethrows the
  // watch's failure.
  Result Wait(Event& event, Nanoseconds timeout);
  // Async-signal-safe: an atomic store and a write().
  void Cancel() noexcept;

 private:
  bool TakeLocked(Event& event);

  std::size_t capacity_;
  UniqueFd wake_;  // eventfd: readable when the queue may have something
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::deque<Event> events_;
  std::uint32_t lost_ = 0;
  std::uint64_t lost_sequence_ = 0;
  std::exception_ptr failure_;
};

}  // namespace portio::events
