// lptctl's port: the port library's port object, through its public API.
#include "lptctl/port.hpp"

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lptctl/library_message.hpp"
#include "lptctl/translation.hpp"
#include "portio/port.h"

namespace lptctl {
namespace {

// The calling thread's last failure in the library.
PortFailure LastFailure() {
  // A failure after the access keeps its own kind, because by then the port has already been read
  // or written.
  switch (portio_error_kind()) {
    case PORTIO_ERROR_AFTER_ACCESS:
      return {LibraryMessage(), PortFailure::Kind::kAfterAccess};
    case PORTIO_ERROR_INVALID:
      return {LibraryMessage(), PortFailure::Kind::kInvalid};
    default:
      return {LibraryMessage(), PortFailure::Kind::kFailed};
  }
}

[[noreturn]] void ThrowLastError() {
  throw LastFailure();
}

// For library calls that answer with a negative number on failure. Other results pass through, so
// a call can be checked and its value used in one expression.
int Checked(int result) {
  if (result < 0) {
    ThrowLastError();
  }
  return result;
}

// Works only while Register and portio_register number the registers alike.
portio_register CRegister(Register reg) {
  return static_cast<portio_register>(reg);
}

// Room for the library to note each pulse of a train as it ends.
void MakeRoomForTrain(std::vector<portio_train_pulse>& train, std::uint64_t count) {
  // Built before the allocation, so that reporting a lack of memory does not first need memory for
  // the text.
  const std::runtime_error too_many(
      Format(Tr("a train of %s pulses needs more memory than there is to note each pulse: ask "
                "for fewer (--repeat)."),
             {std::to_string(count)}));
  // Beyond max_size, assign would throw length_error, which the handler for bad_alloc does not
  // catch.
  if (count > train.max_size()) {
    throw too_many;
  }
  try {
    // Clears what an earlier train left and may move the buffer, so that train must be over by
    // now.
    train.assign(count, portio_train_pulse{});
  } catch (const std::bad_alloc&) {
    throw too_many;
  }
}

}  // namespace

// Owns the library's port together with the buffer the library writes into while a train runs, so
// the buffer lives on after the call that started the train.
struct Port::State {
  portio_port* port = nullptr;
  std::vector<portio_train_pulse> train;  // the library's train, filled as it runs
  bool ends_early = false;                // its pulses are longer than kLongestTimedPulse
  // A read that gave its value but whose trace line was lost.
  std::optional<PortFailure> after_read;

  // A value read, the failure after it kept for later.
  int Kept(int result) {
    // The value is good although the call reports an error, so it is still returned. Only the
    // first such failure is kept, until ThrowReadFailure takes it.
    if (result >= 0 && portio_error_kind() == PORTIO_ERROR_AFTER_ACCESS && !after_read) {
      after_read = LastFailure();
    }
    return Checked(result);
  }

  // The body runs before the members are destroyed, so the port is closed while the train's buffer
  // still exists.
  ~State() { portio_port_close(port); }
};

Port::Port(std::unique_ptr<State> state) : state_(std::move(state)) {}
// A Port moved from has a null state_, which Close checks for. Its other methods need a Port that
// still has its state.
Port::Port(Port&&) noexcept = default;
Port& Port::operator=(Port&&) noexcept = default;
Port::~Port() {
  Close();
}

portio_port* Port::Handle() const {
  return state_->port;
}

Port Port::Open(const PortName& name, const std::string& backend) {
  auto state = std::make_unique<State>();
  // An empty name is passed as null, leaving the choice of backend to the library.
  const int way = portio_backend_from_name(backend.empty() ? nullptr : backend.c_str());
  // Checked throws on an unknown backend name before any port is opened.
  state->port = portio_port_open(name.text.c_str(), static_cast<portio_backend>(Checked(way)));
  if (state->port == nullptr) {
    ThrowLastError();
  }
  return Port(std::move(state));
}

void Port::SetSafeState(std::optional<std::uint8_t> data, std::optional<std::uint8_t> control) {
  // -1 means no value, since 0 to 255 are all real bytes: a data byte of 0x00 is passed as 0, a
  // missing one as -1.
  Checked(portio_port_set_safe_state(state_->port, data ? *data : -1, control ? *control : -1));
}

std::uint8_t Port::Read(Register reg) {
  // Kept has already thrown for a negative result, so the cast never turns an error into a byte.
  return static_cast<std::uint8_t>(state_->Kept(portio_port_read(state_->port, CRegister(reg))));
}

void Port::Write(Register reg, std::uint8_t value) {
  Checked(portio_port_write(state_->port, CRegister(reg), value));
}

void Port::CheckWrite(Register reg, std::uint8_t value) const {
  Checked(portio_port_check_write(state_->port, CRegister(reg), value));
}

void Port::SetDataInputs(bool inputs) {
  Checked(portio_port_set_data_direction(state_->port, inputs ? PORTIO_DATA_IN : PORTIO_DATA_OUT));
}

bool Port::DataInputs() {
  return Checked(portio_port_data_direction(state_->port)) == PORTIO_DATA_IN;
}

void Port::SetPins(const std::vector<PinLevel>& pins) {
  std::vector<unsigned> numbers;
  std::vector<int> levels;
  for (const PinLevel& pin : pins) {
    numbers.push_back(pin.pin);
    levels.push_back(pin.level ? 1 : 0);
  }
  Checked(portio_port_set_pins(state_->port, numbers.data(), levels.data(), numbers.size()));
}

namespace {

std::vector<unsigned> PinNumbers(const std::vector<PinLevel>& pins) {
  std::vector<unsigned> numbers;
  for (const PinLevel& pin : pins) {
    numbers.push_back(pin.pin);
  }
  return numbers;
}

std::vector<int> PinLevels(const std::vector<PinLevel>& pins) {
  std::vector<int> levels;
  for (const PinLevel& pin : pins) {
    levels.push_back(pin.level ? 1 : 0);
  }
  return levels;
}

// Undoes the library's convention for a missing value: -1 becomes nullopt, while 0 stays a real
// byte.
std::optional<std::uint8_t> Byte(int value) {
  if (value < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

// Starts the train without waiting for it. Follow it with TrainRunning and TrainMade, and read its
// pulses with TrainPulse.
void Port::StartTrain(Register reg, std::uint8_t value, std::optional<std::uint8_t> rest,
                      Duration width, Duration every, std::uint64_t count) {
  MakeRoomForTrain(state_->train, count);
  Checked(portio_port_pulse_train(state_->port, CRegister(reg), value, rest ? *rest : -1,
                                  width.count(), every.count(), count, PORTIO_PULSE_NOWAIT,
                                  state_->train.data()));
  // Set only once the library has accepted the train; Close reads it to decide whether a pulse
  // must be cut short.
  state_->ends_early = width > kLongestTimedPulse;
}

void Port::StartPinsTrain(const std::vector<PinLevel>& pins, Duration width, Duration every,
                          std::uint64_t count) {
  MakeRoomForTrain(state_->train, count);
  const std::vector<unsigned> numbers = PinNumbers(pins);
  const std::vector<int> levels = PinLevels(pins);
  Checked(portio_port_pulse_pins_train(state_->port, numbers.data(), levels.data(), numbers.size(),
                                       width.count(), every.count(), count, PORTIO_PULSE_NOWAIT,
                                       state_->train.data()));
  state_->ends_early = width > kLongestTimedPulse;
}

std::size_t Port::TrainMade() {
  return static_cast<std::size_t>(Checked(static_cast<int>(portio_port_train_made(state_->port))));
}

MadePulse Port::TrainPulse(std::size_t i) const {
  // at() throws on an index outside the train. Ask only for indexes below TrainMade, as later
  // entries are not filled yet.
  const portio_train_pulse& made = state_->train.at(i);
  return {{made.start_ns, made.end_ns, made.realtime != 0},
          Byte(made.data_value),
          Byte(made.data_rest),
          Byte(made.control_value),
          Byte(made.control_rest)};
}

bool Port::TrainRunning() {
  // The answer is a 64-bit time, so it is tested here; passing it through Checked would cut it to
  // an int and could change its sign.
  const std::int64_t until = portio_port_busy_until(state_->port);
  if (until < 0) {
    ThrowLastError();
  }
  return until != 0;
}

void Port::StopTrain() {
  Checked(portio_port_stop_train(state_->port));
}

void Port::EndPulse() {
  Checked(portio_port_end_pulse(state_->port));
}

void Port::WaitPulse() {
  Checked(portio_port_wait_pulse(state_->port, nullptr));
}

int Port::ReadChanges(const std::vector<unsigned>& pins, std::vector<int>& levels,
                      std::int64_t* time_ns) {
  // Only the number of pins is passed, so levels must have at least as many entries.
  return state_->Kept(portio_port_wait_change(state_->port, pins.data(), levels.data(), pins.size(),
                                              0, 1, time_ns));
}

void Port::ThrowReadFailure() {
  if (state_->after_read) {
    // Copied and cleared before the throw, so each kept failure is told once. Call this after
    // using the value that was read.
    const PortFailure failure = *state_->after_read;
    state_->after_read.reset();
    throw failure;
  }
}

void Port::Close() noexcept {
  // state_ is null after a move or an earlier Close, and then nothing is done. A pulse longer than
  // kLongestTimedPulse is ended here instead of being waited for.
  if (state_ && state_->ends_early) {
    // Its failure is the pulse's, and the pulse's command has ended.
    portio_port_end_pulse(state_->port);
  }
  state_.reset();
}

}  // namespace lptctl
