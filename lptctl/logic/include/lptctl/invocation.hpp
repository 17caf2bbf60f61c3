#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lptctl/pins.hpp"

namespace lptctl {

// Durations of the command line, to the nanosecond the library takes.
using Duration = std::chrono::nanoseconds;

enum class Command { kHelp, kVersion, kList, kDoctor, kGet, kSet, kPulse, kWatch, kCount, kBoard };

// The port as the command line names it ("0x378", "888", "parport1",
// "/dev/parport1"); the port library reads the name.
struct PortName {
  std::string text;
};

// What get prints, in the order asked: a register, or single pins ("pins"
// is every signal pin).
struct Reading {
  std::optional<Register> reg;  // a register, else the pins below
  std::vector<unsigned> pins;
  bool direction = false;  // the data lines' direction, instead of both
};

// A register written or pulsed whole (data=0x55, control=0x0b), or only the
// bits of a mask (data=0x05/0x0f): the others keep the value they had.
struct RegisterValue {
  Register reg;
  std::uint8_t value;
  std::optional<std::uint8_t> mask{};
};

struct PinLevel {
  unsigned pin;
  bool level;
};

// A command line checked in full: every value parsed and in range, so that
// nothing reaches the port before all of it is known to be right.
struct Invocation {
  Command command = Command::kHelp;
  PortName port{"0x378"};
  std::string backend;  // one of auto, ppdev, direct, sim; empty: PORTIO_BACKEND

  bool json = false;     // list
  bool claim = false;    // doctor
  bool numeric = false;  // get
  std::vector<Reading> readings;

  std::vector<RegisterValue> registers;  // set VALUE, set data=V control=V; pulse VALUE
  std::vector<PinLevel> pin_levels;      // set pinN=L ..., pulse pinN=L ...
  std::vector<unsigned> toggled;         // set pinN=toggle ...
  bool from_input = false;               // set -
  std::optional<bool> data_inputs;       // set direction=in|out

  Duration width{0};                 // pulse
  std::optional<std::uint8_t> rest;  // pulse of a register; nothing: the value before
  std::uint64_t repeat = 1;          // pulse: how many
  Duration every{0};                 // pulse: from the start of one to the next
  bool timestamps = false;           // pulse: print the time of each edge

  std::vector<unsigned> watched;  // watch
  std::optional<std::uint64_t> events;
  Duration interval{0};         // watch, count
  bool interval_given = false;  // watch: --interval, which means poll
  std::string edge = "both";    // watch: rising, falling or both
  std::string mode;  // watch: spin, interrupt, poll or auto; empty: poll with --interval, else auto
  std::string board_action;            // board: set or pulse
  std::vector<PinLevel> board_levels;  // board: the status pins and their levels
};

// A wrong command line; the message says what is wrong, in words for the user.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lptctl
