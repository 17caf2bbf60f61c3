#pragma once

#include <vector>

#include "edge_event.hpp"

namespace portio::events {

// Turns successive readings of the lines into events: an edge for each
// change seen, and where the port counts its changes (the simulated port)
// or its interrupts, the edges between two readings that no reading saw.
// After an edge a line's changes are not reported for the debounce time;
// its level then, if it differs from the one reported, is a new edge.
// No thread, no clock: each call is given its reading's time.
class EdgeDetector {
 public:
  EdgeDetector(std::vector<WatchedLine> lines, EdgeFilter filter, Nanoseconds debounce);

  // The first reading: it sets the levels, and reports nothing.
  void Start(const Reading& reading);
  // A later reading: its events appended to out, in the lines' order.
  void Next(const Reading& reading, Events& out);
  // count interrupts of the ack line (rising edges of pin 10) since the
  // last call, seen at time: the last as an edge, the others as merged.
  void Interrupts(Nanoseconds time, unsigned count, Events& out);
  // Whether a line is in its debounce time, waiting to report the level it
  // settles at: readings are then worth making even when nothing changed.
  bool Settling() const;
  // Numbers the next edge: also those the queue loses keep their number.
  std::uint64_t Sequence() const { return sequence_; }
  const std::vector<WatchedLine>& Lines() const { return lines_; }

 private:
  struct LineState {
    int level = 0;                // as read last
    int reported = 0;             // as reported last (or as started)
    std::uint32_t counted = 0;    // the changes of the line accounted for
    Nanoseconds quiet_until = 0;  // end of the debounce time
    bool settling = false;
  };
  bool Passes(int new_level) const;
  // Edges of the filter among `changes` alternating changes that start
  // from `from`.
  std::uint32_t FilteredAmong(std::uint32_t changes, int from) const;
  void Report(const WatchedLine& line, LineState& state, int level, Nanoseconds time,
              Nanoseconds since, Events& out);

  std::vector<WatchedLine> lines_;
  std::vector<LineState> states_;
  EdgeFilter filter_;
  Nanoseconds debounce_;
  Nanoseconds last_time_ = 0;
  std::uint64_t sequence_ = 0;
};

}  // namespace portio::events
