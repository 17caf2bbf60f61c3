/*
 * Raises interrupts at a steady pace and compares them with the events a watch delivers.
 * RaiseAndCount records the time of each raise and then lets TakeEvents drain the watch; the
 * event's sequence number links it back to its raise, which gives the delay. Counts and delays
 * gather in one InterruptTally, whose sequence state carries over from one TakeEvents call to the
 * next.
 */
#include "emulated_interrupts.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace lpt_guest {
namespace {

// Select-in and init set, strobe and auto-feed released: the lines' rest.
constexpr std::uint8_t kControlAtRest = 0x0C;

std::string Microseconds(std::int64_t nanoseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f µs", static_cast<double>(nanoseconds) / 1000.0);
  return text;
}

}  // namespace

std::int64_t MonotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t RaiseInterrupt(struct portio_port* port) {
  // Taken before the write, so the delay computed from it includes the time of the write itself.
  const std::int64_t before = MonotonicNow();
  // A failed write skips the status read, and a failure of either gives -1.
  if (portio_port_write(port, PORTIO_REGISTER_CONTROL, kControlAtRest) != 0 ||
      portio_port_read(port, PORTIO_REGISTER_STATUS) < 0) {
    return -1;
  }
  return before;
}

std::string InterruptTally::Counts() const {
  return std::to_string(raised) + " raised, " + std::to_string(counted) + " counted (" +
         std::to_string(edges) + " one by one, " + std::to_string(merged) + " merged, " +
         std::to_string(overflowed) + " lost in the queue, " + std::to_string(out_of_order) +
         " out of sequence)" + (failure.empty() ? "" : ": " + failure);
}

std::string InterruptTally::Delays() const {
  if (delays_ns.empty()) {
    return "no edge seen one by one";
  }
  // Sorts a copy, so delays_ns keeps the order of arrival. With 500 delays, p50 is element 250,
  // p99 element 495 and the maximum element 499.
  std::vector<std::int64_t> sorted = delays_ns;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t size = sorted.size();
  return "p50 " + Microseconds(sorted[size / 2]) + ", p99 " +
         Microseconds(sorted[std::min(size - 1, size * 99 / 100)]) + ", max " +
         Microseconds(sorted.back());
}

void TakeEvents(struct portio_watch* watch, std::int64_t timeout_ns, InterruptTally& tally) {
  const std::vector<std::int64_t>& raised_at = tally.raised_at;
  struct portio_event event {};
  // With a timeout of 0 the loop runs until the watch has nothing more; otherwise it also stops
  // once counted and lost events add up to the raises.
  while (timeout_ns == 0 || tally.counted + tally.overflowed < raised_at.size()) {
    const int taken = portio_watch_wait(watch, &event, timeout_ns);
    if (taken == 0) {
      return;
    }
    if (taken < 0) {
      tally.failure = portio_error_message();
      return;
    }
    const std::uint64_t count = event.kind == PORTIO_EVENT_EDGE ? 1 : event.count;
    // An event must advance the sequence by the number of interrupts it stands for: after 3, an
    // edge must be 4 and a merged event of 4 must be 7. An overflow is exempt, but its sequence
    // still becomes the base for the next event.
    if (event.kind != PORTIO_EVENT_OVERFLOW && event.sequence != tally.last_sequence + count) {
      ++tally.out_of_order;
    }
    tally.last_sequence = event.sequence;
    switch (event.kind) {
      case PORTIO_EVENT_EDGE:
        ++tally.edges;
        ++tally.counted;
        // Sequences start at 1 and the vector at 0, so sequence 5 belongs to raised_at[4]. The
        // range test keeps an unexpected number from indexing outside the vector.
        if (event.sequence >= 1 && event.sequence <= raised_at.size()) {
          tally.delays_ns.push_back(event.time_ns - raised_at[event.sequence - 1]);
        }
        break;
      case PORTIO_EVENT_MERGED:
      case PORTIO_EVENT_MISSED:
        tally.merged += count;
        tally.counted += count;
        break;
      case PORTIO_EVENT_OVERFLOW:
        tally.overflowed += count;
        break;
    }
  }
}

InterruptTally RaiseAndCount(struct portio_port* port, struct portio_watch* watch, int count,
                             std::int64_t period_ns) {
  InterruptTally tally;
  tally.raised_at.reserve(static_cast<std::size_t>(count));
  std::int64_t next = MonotonicNow();
  for (int i = 0; i < count; ++i) {
    // Deadlines advance from the planned time and not from the wake-up, so one late wake-up does
    // not shift the ones after it.
    next += period_ns;
    const timespec deadline{static_cast<time_t>(next / 1'000'000'000),
                            static_cast<long>(next % 1'000'000'000)};
    ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
    const std::int64_t raised = RaiseInterrupt(port);
    if (raised < 0) {
      tally.failure = portio_error_message();
      break;
    }
    // Must be stored before TakeEvents runs, which looks up the raise of an edge in this vector.
    tally.raised_at.push_back(raised);
    ++tally.raised;
    TakeEvents(watch, 0, tally);
  }
  if (tally.failure.empty()) {
    TakeEvents(watch, 1'000'000'000, tally);
  }
  return tally;
}

}  // namespace lpt_guest
