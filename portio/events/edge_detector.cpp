/*
 * Compares each reading with the state kept for each line and appends the resulting events to the
 * caller's vector. Start must come first, since it sets the levels that later calls compare with;
 * then Next takes readings, or Interrupts takes interrupt counts. Both end in Report, which starts
 * the debounce time and applies the filter. One sequence number runs across all lines. There is no
 * lock, so calls must not overlap.
 */
#include "edge_detector.hpp"

#include <utility>

namespace portio::events {
namespace {

// The pin of the ack line, whose rising edges raise the port's interrupt.
constexpr unsigned kAckPin = 10;

}  // namespace

// states_ is sized from lines_, not from the parameter already moved from, so lines_ must stay
// declared before states_.
EdgeDetector::EdgeDetector(std::vector<WatchedLine> lines, EdgeFilter filter, Nanoseconds debounce)
    : lines_(std::move(lines)), states_(lines_.size()), filter_(filter), debounce_(debounce) {}

void EdgeDetector::Start(const Reading& reading) {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    LineState& state = states_[i];
    state.level = LevelIn(lines_[i], reading);
    state.reported = state.level;
    state.counted = reading.has_counts ? reading.counts[lines_[i].offset][lines_[i].bit] : 0;
  }
  last_time_ = reading.time_ns;
}

// The filter's values are bits: 1 lets rising edges pass, 2 falling ones, and kBoth (3) has both
// set.
bool EdgeDetector::Passes(int new_level) const {
  return new_level == 1 ? (static_cast<unsigned>(filter_) & 1U) != 0
                        : (static_cast<unsigned>(filter_) & 2U) != 0;
}

std::uint32_t EdgeDetector::FilteredAmong(std::uint32_t changes, int from) const {
  if (filter_ == EdgeFilter::kBoth) {
    return changes;
  }
  // The changes alternate, the first towards the level opposite `from`.
  const std::uint32_t towards_other = (changes + 1) / 2;
  // Three changes from level 0 go up, down, up: (3 + 1) / 2 = 2 rising and 3 / 2 = 1 falling.
  const std::uint32_t towards_from = changes / 2;
  const int other = 1 - from;
  return Passes(other) ? towards_other : towards_from;
}

void EdgeDetector::Report(const WatchedLine& line, LineState& state, int level, Nanoseconds time,
                          Nanoseconds since, Events& out) {
  state.reported = level;
  // The debounce time starts before the filter is asked, so an edge the filter drops still quiets
  // the line. Such an edge takes no sequence number.
  if (debounce_ > 0) {
    state.quiet_until = time + debounce_;
    state.settling = true;
  }
  if (!Passes(level)) {
    return;
  }
  ++sequence_;
  out.push_back(Event{EventKind::kEdge, line.pin, level, 1, time, since, sequence_});
}

void EdgeDetector::Next(const Reading& reading, Events& out) {
  const Nanoseconds since = last_time_;
  const Nanoseconds time = reading.time_ns;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const WatchedLine& line = lines_[i];
    LineState& state = states_[i];
    const int level = LevelIn(line, reading);
    const std::uint32_t count = reading.has_counts ? reading.counts[line.offset][line.bit] : 0;

    // Counts and level are taken over silently while settling, so bounces do not turn up later as
    // missed edges. When the time is over, a level unlike the reported one becomes an edge and
    // starts a new debounce time.
    if (state.settling) {
      // Within the debounce time every change is a bounce, counted or not.
      state.counted = count;
      state.level = level;
      if (time < state.quiet_until) {
        continue;
      }
      state.settling = false;
      if (level != state.reported) {
        Report(line, state, level, time, since, out);
      }
      continue;
    }

    const bool changed = level != state.level;
    std::uint32_t changes = changed ? 1 : 0;
    if (reading.has_counts) {
      // A count lands just after its value: a change seen whose count has
      // not landed yet is one change, and the count then catches up.
      auto counted = static_cast<std::int32_t>(count - state.counted);
      // The difference is signed so that a count still behind what was accounted for reads as
      // below zero, not as a huge number; unsigned subtraction also carries it over a wrap of the
      // counter.
      if (counted < 0) {
        counted = 0;
      }
      changes = static_cast<std::uint32_t>(counted);
      // An odd number of changes must flip the level and an even number must not. If level and
      // count disagree, one change is added: a flip with a count difference of 0 becomes 1, and
      // the next reading's count then matches.
      if (((changes & 1U) != 0) != changed) {
        ++changes;
      }
      state.counted += changes;
    }
    if (changes == 0) {
      continue;
    }
    // Unseen changes come in pairs: a pulse between two readings.
    const std::uint32_t unseen = changed ? changes - 1 : changes;
    // With the level going from 0 to 1 and 3 changes counted, 2 are unseen: kBoth reports 2 missed
    // and kRising 1. The edge itself follows with the next number.
    if (const std::uint32_t missed = FilteredAmong(unseen, state.level); missed > 0) {
      sequence_ += missed;
      out.push_back(Event{EventKind::kMissed, line.pin, level, missed, time, since, sequence_});
    }
    state.level = level;
    if (changed) {
      Report(line, state, level, time, since, out);
    }
  }
  last_time_ = time;
}

void EdgeDetector::Interrupts(Nanoseconds time, unsigned count, Events& out) {
  const Nanoseconds since = last_time_;
  last_time_ = time;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].pin != kAckPin || count == 0) {
      continue;
    }
    LineState& state = states_[i];
    if (state.settling && time < state.quiet_until) {
      continue;
    }
    state.settling = false;
    // Three interrupts give a merged event with count 2 and then one edge, so the sequence grows
    // by 2 before Report adds its own.
    if (count > 1) {
      sequence_ += count - 1;
      out.push_back(Event{EventKind::kMerged, kAckPin, 1, count - 1, time, since, sequence_});
    }
    Report(lines_[i], state, 1, time, since, out);
    state.level = 1;
  }
}

bool EdgeDetector::Settling() const {
  for (const LineState& state : states_) {
    if (state.settling) {
      return true;
    }
  }
  return false;
}

}  // namespace portio::events
