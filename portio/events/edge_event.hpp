#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace portio::events {

using Nanoseconds = std::int64_t;

// Which changes of a line a watch reports.
enum class EdgeFilter : std::uint8_t { kRising = 1, kFalling = 2, kBoth = 3 };

enum class EventKind : std::uint8_t {
  kEdge,      // one edge, seen: its time is when it was seen
  kMissed,    // edges that happened between two readings and were not seen one by one
  kMerged,    // edges the interrupt count shows that came too close to be seen one by one
  kOverflow,  // events the full queue could not keep
};

struct Event {
  EventKind kind = EventKind::kEdge;
  unsigned pin = 0;  // 0 for kOverflow
  int level = 0;     // the pin's level after the edge (kEdge), or as read then
  std::uint32_t count = 1;
  Nanoseconds time_ns = 0;   // CLOCK_MONOTONIC: when seen or noticed
  Nanoseconds since_ns = 0;  // the reading before: the edges came after it
  // The number of the (last) edge among the watch's edges that pass its
  // filter, the missed and the lost ones counted too: a gap is a loss.
  std::uint64_t sequence = 0;
};

// A line as the watch reads it: the register, bit and inversion of its pin.
struct WatchedLine {
  unsigned pin = 0;
  std::uint16_t offset = 0;
  unsigned bit = 0;
  bool inverted = false;
};

// One reading of the registers behind the lines, by register offset.
struct Reading {
  Nanoseconds time_ns = 0;
  std::array<std::uint8_t, 3> values{};
  // The simulated port's counts of the changes of each line, read before
  // the values; has_counts false on a real port.
  bool has_counts = false;
  std::array<std::array<std::uint32_t, 8>, 3> counts{};
};

// The electrical level, 0 or 1, of a watched line in a reading.
inline int LevelIn(const WatchedLine& line, const Reading& reading) {
  const unsigned value = reading.values[line.offset];
  const bool bit = ((value >> line.bit) & 1U) != 0;
  return bit != line.inverted ? 1 : 0;
}

using Events = std::vector<Event>;

}  // namespace portio::events
