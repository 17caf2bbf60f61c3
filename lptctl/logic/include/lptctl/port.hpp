#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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

// What one pulse wrote at its start and at its end, register by register
// (nothing for a register it did not touch), and when.
struct MadePulse {
  PulseTimes times;
  std::optional<std::uint8_t> data_value;
  std::optional<std::uint8_t> data_rest;
  std::optional<std::uint8_t> control_value;
  std::optional<std::uint8_t> control_rest;
};

class Port {
 public:
  // Opens the port of the command line through a way (empty: PORTIO_BACKEND).
  // Writes nothing.
  static Port Open(const PortName& name, const std::string& backend);
  Port(Port&&) noexcept;
  Port& operator=(Port&&) noexcept;
  ~Port();

  // The lines the port is left at however lptctl ends (portio_port_set_safe_state):
  // a register's value, or nothing to leave it as it is.
  void SetSafeState(std::optional<std::uint8_t> data, std::optional<std::uint8_t> control);

  // See ThrowReadFailure.
  std::uint8_t Read(Register reg);
  void Write(Register reg, std::uint8_t value);
  // Throws the library's refusal of a write it would not take (kInvalid),
  // without an access.
  void CheckWrite(Register reg, std::uint8_t value) const;
  // The data lines as inputs (true) or outputs; the library refuses a port
  // that cannot float them.
  void SetDataInputs(bool inputs);
  bool DataInputs();
  // Output pins to electrical levels: each register read once, written once.
  void SetPins(const std::vector<PinLevel>& pins);

  // Pulses up to this width are triggers: nothing cuts them short, a stop
  // lets the running one end on time. A longer pulse holds a relay or a
  // lamp, and a stop ends it at once (EndPulse).
  static constexpr Duration kLongestTimedPulse = std::chrono::milliseconds(100);

  // The library's train of count timed pulses (one is a train of one), each
  // k periods after the first; returns once the first value is on the
  // port. A register's rest, when not given, is its value just before
  // each pulse; pins go back to the levels they have then.
  void StartTrain(Register reg, std::uint8_t value, std::optional<std::uint8_t> rest,
                  Duration width, Duration every, std::uint64_t count);
  void StartPinsTrain(const std::vector<PinLevel>& pins, Duration width, Duration every,
                      std::uint64_t count);
  // The train's pulses that have ended, and each as it was made.
  std::size_t TrainMade();
  MadePulse TrainPulse(std::size_t i) const;
  // Whether the train still holds the port (a pulse on it, or one to come).
  bool TrainRunning();
  // No further pulse of the train starts; the running one ends on time.
  void StopTrain();
  // The running pulse ends now, its rest value written, and the train with
  // it; returns once the lines are at rest.
  void EndPulse();
  // Waits for the end of the train. A failure of one of its pulses (a
  // value whose trace line was lost, on a full disk, kept its width) is
  // thrown here, once the lines are back at rest.
  void WaitPulse();

  // One reading of the pins: levels[i] is the level known of pins[i] (-1:
  // none yet) and becomes the level read. How many differed; *time_ns the
  // monotonic time of the reading.
  int ReadChanges(const std::vector<unsigned>& pins, std::vector<int>& levels,
                  std::int64_t* time_ns);

  // A read gives its value also when its trace line could not be written;
  // the failure is thrown here, once what was read has been used.
  void ThrowReadFailure();

  // The library's port, for the calls lptctl makes on it directly (watches).
  portio_port* Handle() const;

  // Closes; a running pulse longer than kLongestTimedPulse ends first, a
  // shorter one on time, each with its rest value written.
  void Close() noexcept;

  struct State;

 private:
  explicit Port(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace lptctl
