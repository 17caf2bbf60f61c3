// watch and board: the edges of the input lines as the library's watch
// gives them, and the simulated port's input lines driven from the board's
// side.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lptctl/library_message.hpp"
#include "lptctl/messages.hpp"
#include "lptctl/port_commands.hpp"
#include "lptctl/translation.hpp"
#include "portio/port.h"

namespace lptctl {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
// How long a wait for an event lasts before lptctl looks for a stop.
constexpr std::int64_t kStopLook = 100'000'000;

// Takes both the text and the kind from the library's last error, so call it right after the call
// that failed. Only an invalid argument is told apart; each other kind becomes kFailed.
PortFailure LibraryFailure() {
  return {LibraryMessage(), portio_error_kind() == PORTIO_ERROR_INVALID
                                ? PortFailure::Kind::kInvalid
                                : PortFailure::Kind::kFailed};
}

// A name other than the two tested, the empty one included, means both edges, which is the default
// that --edge's help promises.
enum portio_edge EdgeOf(const std::string& name) {
  return name == "rising"    ? PORTIO_EDGE_RISING
         : name == "falling" ? PORTIO_EDGE_FALLING
                             : PORTIO_EDGE_BOTH;
}

// An explicit mode wins over --interval: "--mode spin --interval 1ms" still spins. Without a mode,
// --interval alone selects polling, and with neither the choice is left to the library.
enum portio_watch_mode ModeOf(const Invocation& invocation) {
  if (invocation.mode.empty()) {
    return invocation.interval_given ? PORTIO_WATCH_POLL : PORTIO_WATCH_AUTO;
  }
  return invocation.mode == "spin"        ? PORTIO_WATCH_SPIN
         : invocation.mode == "interrupt" ? PORTIO_WATCH_INTERRUPT
         : invocation.mode == "poll"      ? PORTIO_WATCH_POLL
                                          : PORTIO_WATCH_AUTO;
}

// These words are part of the output, in the JSON objects as well as in the tabbed lines, so
// changing one changes what scripts read.
const char* KindName(enum portio_event_kind kind) {
  switch (kind) {
    case PORTIO_EVENT_EDGE:
      return "edge";
    case PORTIO_EVENT_MISSED:
      return "missed";
    case PORTIO_EVENT_MERGED:
      return "merged";
    case PORTIO_EVENT_OVERFLOW:
      return "lost";
  }
  return "edge";
}

// One line an event: "TIME<TAB>pinN<TAB>LEVEL" for an edge, "TIME<TAB>pinN<TAB>missed<TAB>COUNT"
// (or merged) for the edges not seen one by one, "TIME<TAB>-<TAB>lost<TAB>COUNT" for
// those the queue lost; or one JSON object.
void Print(const portio_event& event, bool json, std::FILE* out) {
  if (json) {
    // The only string put in is one of KindName's fixed words, so nothing needs JSON escaping.
    std::fprintf(out,
                 "{\"type\": \"%s\", \"pin\": %u, \"level\": %d, \"count\": %" PRIu32
                 ", \"time_ns\": %" PRId64 ", \"since_ns\": %" PRId64 ", \"sequence\": %" PRIu64
                 "}\n",
                 KindName(event.kind), event.pin, event.level, event.count, event.time_ns,
                 event.since_ns, event.sequence);
    return;
  }
  const std::string stamp = MonotonicStamp(event.time_ns);
  if (event.kind == PORTIO_EVENT_EDGE) {
    std::fprintf(out, "%s\tpin%u\t%d\n", stamp.c_str(), event.pin, event.level);
  } else if (event.kind == PORTIO_EVENT_OVERFLOW) {
    std::fprintf(out, "%s\t-\tlost\t%" PRIu32 "\n", stamp.c_str(), event.count);
  } else {
    std::fprintf(out, "%s\tpin%u\t%s\t%" PRIu32 "\n", stamp.c_str(), event.pin,
                 KindName(event.kind), event.count);
  }
}

// Closes the watch on each way out of RunWatch: -n reached, a stop, or an exception from the wait
// or the flush.
struct WatchCloser {
  portio_watch* watch;
  ~WatchCloser() { portio_watch_close(watch); }
};
struct BoardCloser {
  portio_board* board;
  ~BoardCloser() { portio_board_close(board); }
};

}  // namespace

// Waits for one event at a time and prints it. A stop and a reached -n both return success;
// failures of the library or of the output leave as exceptions.
int RunWatch(const Invocation& invocation, Port& port, StopSignals& stop, std::FILE* out) {
  const std::vector<unsigned>& pins = invocation.watched;
  portio_watch_options options{};
  options.interval_ns = invocation.interval.count();
  WatchCloser watch{portio_watch_open(port.Handle(), pins.data(), pins.size(),
                                      EdgeOf(invocation.edge), ModeOf(invocation), &options)};
  if (watch.watch == nullptr) {
    // The exception is built, message included, before the unwinding runs WatchCloser, so the
    // close cannot replace the error being told.
    throw LibraryFailure();
  }
  std::uint64_t edges = 0;
  portio_event event{};
  while (!stop.Stopped()) {
    const int taken = portio_watch_wait(watch.watch, &event, kStopLook);
    // A wait that ran out and one cut by a signal both go back to the loop's condition, the one
    // place where a stop is noticed.
    if (taken == 0 || (taken < 0 && portio_error_kind() == PORTIO_ERROR_INTERRUPTED)) {
      continue;
    }
    if (taken < 0) {
      throw LibraryFailure();
    }
    Print(event, invocation.json, out);
    // Flushed after each event, so that a reader at the end of a pipe gets it at once and a closed
    // pipe ends the watch.
    FlushOrThrow(out);
    // Edges told as missed, merged or lost happened too: they count towards -n.
    edges += event.kind == PORTIO_EVENT_EDGE ? 1 : event.count;
    // The sum can jump past the limit, hence >=. With -n 10, nine edges and then a merged event of
    // 4 make 13 and end the watch after ten lines.
    if (invocation.events && edges >= *invocation.events) {
      return kSuccess;
    }
  }
  return kSuccess;
}

// Failing to open the board is printed here and returned as a failure, while later library errors
// are thrown.
int RunBoard(const Invocation& invocation, StopSignals& stop, std::FILE* out) {
  const int backend = portio_backend_from_name(invocation.backend.c_str());
  // An unknown backend name skips the open and leaves a null board, so both failures share the
  // branch below and show the library's own message.
  BoardCloser board{backend < 0 ? nullptr
                                : portio_board_open(invocation.port.text.c_str(),
                                                    static_cast<enum portio_backend>(backend))};
  if (board.board == nullptr) {
    PrintMessage(LibraryMessage());
    return kFailure;
  }
  std::vector<unsigned> pins;
  std::vector<int> levels;
  // The two vectors run in parallel: entry i of each belongs to the same pin, for the library's
  // calls and for the printing below.
  for (const PinLevel& pin : invocation.board_levels) {
    pins.push_back(pin.pin);
    levels.push_back(pin.level ? 1 : 0);
  }
  if (invocation.board_action == "set") {
    if (portio_board_set_pins(board.board, pins.data(), levels.data(), pins.size()) != 0) {
      throw LibraryFailure();
    }
    return kSuccess;
  }
  // One train of the library's, on one time line; a stop asked meanwhile
  // is taken at its end, with every pulse at rest.
  std::vector<portio_pulse_times> times(invocation.repeat);
  // The count passed is the size of the vector the library fills, so the two cannot disagree.
  if (portio_board_pulse_pins(board.board, pins.data(), levels.data(), pins.size(),
                              invocation.width.count(), times.size(), invocation.every.count(),
                              times.data()) != 0) {
    throw LibraryFailure();
  }
  if (invocation.timestamps) {
    for (const portio_pulse_times& pulse : times) {
      // A pulse gives a line per pin at its start and another at its end, where the level is
      // inverted: pin10=0 prints 0, then 1. Pins of one edge share its stamp.
      for (const bool start : {true, false}) {
        const std::string stamp = MonotonicStamp(start ? pulse.start_ns : pulse.end_ns);
        for (std::size_t i = 0; i < pins.size(); ++i) {
          std::fprintf(out, "%s\tpin%u\t%d\n", stamp.c_str(), pins[i],
                       start ? levels[i] : 1 - levels[i]);
        }
      }
    }
    FlushOrThrow(out);
  }
  // Looked at after the timestamps are out, so a stopped command still reports the pulses it made.
  if (stop.Stopped()) {
    PrintMessage(Format(Tr("board pulse: %s came during the train, which ended first; the pins "
                           "are at rest."),
                        {stop.SignalName()}));
    return kFailure;
  }
  return kSuccess;
}

}  // namespace lptctl
