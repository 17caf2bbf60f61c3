#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lptctl/connector.hpp"

namespace lptctl {

using Duration = std::chrono::microseconds;

enum class Command { kHelp, kVersion, kList, kDoctor, kGet, kSet, kPulse, kWatch, kCount };

// What get prints: one register, or every pin.
enum class Reading { kData, kStatus, kControl, kPins };

// The port as the command line names it: a base address or a device node.
struct PortName {
  std::optional<std::uint16_t> base;  // 0x378 unless a device is named
  std::string device;                 // "/dev/parport1"
  std::string text;                   // as given, for messages
};

struct PinLevel {
  ConnectorPin pin;
  bool level;
};

// A command line checked in full: every value parsed and in range, so that
// nothing reaches the port before all of it is known to be right.
struct Invocation {
  Command command = Command::kHelp;
  PortName port{0x378, "", "0x378"};
  std::string backend;  // one of auto, ppdev, direct, sim; empty: PORTIO_BACKEND

  bool json = false;     // list
  bool claim = false;    // doctor
  bool numeric = false;  // get
  std::vector<Reading> readings;

  std::optional<std::uint8_t> value;  // set VALUE, pulse VALUE
  std::vector<PinLevel> pin_levels;   // set pinN=L ...
  bool from_input = false;            // set -

  Duration width{0};                 // pulse
  std::optional<std::uint8_t> rest;  // pulse; nothing: the value before

  std::vector<ConnectorPin> watched;  // watch
  std::optional<std::uint64_t> events;
  Duration interval{0};  // watch, count
};

// A wrong command line; the message says what is wrong, in words for the user.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lptctl
