#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lptctl/invocation.hpp"

// One opened port, as lptctl drives it: the port library's port object,
// closed when this goes. Failures are thrown as PortFailure with the
// library's own words.
namespace lptctl {

class PortFailure : public std::runtime_error {
 public:
  enum class Kind {
    kFailed,       // nothing reached the port
    kAfterAccess,  // the access reached the port, a step after it failed
    kInvalid,      // a wrong argument, refused before the port
  };
  PortFailure(const std::string& message, Kind kind) : std::runtime_error(message), kind_(kind) {}
  Kind GetKind() const { return kind_; }

 private:
  Kind kind_;
};

// The monotonic times of a pulse's two edges, each taken right after its
// write reached the port.
struct PulseTimes {
  std::int64_t start_ns = 0;
  std::int64_t end_ns = 0;
  bool realtime = false;
};

class Port {
 public:
  // Opens the port of the command line through a way (empty: PORTIO_BACKEND).
  // Writes nothing.
  static Port Open(const PortName& name, const std::string& backend);
  Port(Port&&) noexcept;
  Port& operator=(Port&&) noexcept;
  ~Port();

  // See ThrowReadFailure.
  std::uint8_t Read(Register reg);
  void Write(Register reg, std::uint8_t value);
  // Throws the library's refusal of a write it would not take (kInvalid),
  // without an access.
  void CheckWrite(Register reg, std::uint8_t value) const;
  // Output pins to electrical levels: each register read once, written once.
  void SetPins(const std::vector<PinLevel>& pins);

  // Pulses up to this width are the library's timed pulses, on absolute
  // deadlines to the microsecond; it ends them on time and nothing cuts
  // them short. A longer pulse lptctl ends itself, so that a signal can end
  // it early: the stop comes within this time either way.
  static constexpr Duration kLongestTimedPulse = std::chrono::milliseconds(100);

  // Puts value on a register for width, then rest; returns at once, and
  // WaitPulse waits for its end.
  void StartPulse(Register reg, std::uint8_t value, std::uint8_t rest, Duration width);
  // Holds output pins at levels for width, then puts them back as they were.
  void StartPulsePins(const std::vector<PinLevel>& pins, Duration width);
  PulseTimes WaitPulse();
  // Ends the running pulse, its rest value written: at once when lptctl
  // times it (true), at its end when the library does (false).
  bool EndPulseNow();

  // One reading of the pins: levels[i] is the level known of pins[i] (-1:
  // none yet) and becomes the level read. How many differed; *time_ns the
  // monotonic time of the reading.
  int ReadChanges(const std::vector<unsigned>& pins, std::vector<int>& levels,
                  std::int64_t* time_ns);

  // A read gives its value also when its trace line could not be written;
  // the failure is thrown here, once what was read has been used.
  void ThrowReadFailure();

  // Ends a running pulse with its rest value written first, and closes.
  void Close() noexcept;

  struct State;
  struct PendingRest;

 private:
  explicit Port(std::unique_ptr<State> state);
  void StartPulseOf(const std::vector<RegisterValue>& writes, const PendingRest& rest,
                    Duration width);
  std::unique_ptr<State> state_;
};

}  // namespace lptctl
