// lptctl's port: the port library's port object, through its public API.
#include "lptctl/port.hpp"

#include <time.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "portio/port.h"

namespace lptctl {
namespace {

std::int64_t MonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SleepUntil(std::int64_t deadline_ns) {
  const timespec deadline{static_cast<time_t>(deadline_ns / 1'000'000'000),
                          static_cast<long>(deadline_ns % 1'000'000'000)};
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

// The calling thread's last failure in the library.
PortFailure LastFailure() {
  switch (portio_error_kind()) {
    case PORTIO_ERROR_AFTER_ACCESS:
      return {portio_error_message(), PortFailure::Kind::kAfterAccess};
    case PORTIO_ERROR_INVALID:
      return {portio_error_message(), PortFailure::Kind::kInvalid};
    default:
      return {portio_error_message(), PortFailure::Kind::kFailed};
  }
}

[[noreturn]] void ThrowLastError() {
  throw LastFailure();
}

int Checked(int result) {
  if (result < 0) {
    ThrowLastError();
  }
  return result;
}

portio_register CRegister(Register reg) {
  return static_cast<portio_register>(reg);
}

}  // namespace

// A pulse started and not ended yet: the rest values and when.
struct Port::PendingRest {
  std::optional<std::uint8_t> data;
  std::optional<std::uint8_t> control;
  std::int64_t start_ns = 0;
  std::int64_t deadline_ns = 0;
};

struct Port::State {
  portio_port* port = nullptr;
  std::optional<PendingRest> pulse;  // a pulse lptctl ends itself
  bool library_pulse = false;        // a pulse the library ends, on time
  PulseTimes last;
  MadePulse made;                           // what the pulse lptctl times wrote
  std::vector<portio_train_pulse> train;    // the library's train, filled as it runs
  std::optional<PortFailure> held_failure;  // a value's trace line lost, told at its end
  // A read that gave its value but whose trace line was lost.
  std::optional<PortFailure> after_read;

  // A value read, the failure after it kept for later.
  int Kept(int result) {
    if (result >= 0 && portio_error_kind() == PORTIO_ERROR_AFTER_ACCESS && !after_read) {
      after_read = LastFailure();
    }
    return Checked(result);
  }

  ~State() { portio_port_close(port); }

  void Write(Register reg, std::uint8_t value) {
    Checked(portio_port_write(port, CRegister(reg), value));
  }

  // The rest values, each written even when the other failed.
  void WriteRest() {
    const PendingRest rest = *pulse;
    pulse.reset();
    const int data = rest.data ? portio_port_write(port, PORTIO_REGISTER_DATA, *rest.data) : 0;
    std::optional<PortFailure> data_failure;
    if (data < 0) {
      data_failure = LastFailure();
    }
    const int control =
        rest.control ? portio_port_write(port, PORTIO_REGISTER_CONTROL, *rest.control) : 0;
    std::optional<PortFailure> control_failure;
    if (control < 0) {
      control_failure = LastFailure();
    }
    last = {rest.start_ns, MonotonicNs(), false};
    std::optional<PortFailure> held = std::move(held_failure);
    held_failure.reset();
    if (held) {
      throw *held;
    }
    if (data_failure) {
      throw *data_failure;
    }
    if (control_failure) {
      throw *control_failure;
    }
  }
};

Port::Port(std::unique_ptr<State> state) : state_(std::move(state)) {}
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
  const int way = portio_backend_from_name(backend.empty() ? nullptr : backend.c_str());
  state->port = portio_port_open(name.text.c_str(), static_cast<portio_backend>(Checked(way)));
  if (state->port == nullptr) {
    ThrowLastError();
  }
  return Port(std::move(state));
}

void Port::SetSafeState(std::optional<std::uint8_t> data, std::optional<std::uint8_t> control) {
  Checked(portio_port_set_safe_state(state_->port, data ? *data : -1, control ? *control : -1));
}

std::uint8_t Port::Read(Register reg) {
  return static_cast<std::uint8_t>(state_->Kept(portio_port_read(state_->port, CRegister(reg))));
}

void Port::Write(Register reg, std::uint8_t value) {
  state_->Write(reg, value);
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

std::optional<std::uint8_t> Byte(int value) {
  if (value < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

void Port::StartTrain(Register reg, std::uint8_t value, std::optional<std::uint8_t> rest,
                      Duration width, Duration every, std::uint64_t count) {
  state_->train.assign(count, portio_train_pulse{});
  Checked(portio_port_pulse_train(state_->port, CRegister(reg), value, rest ? *rest : -1,
                                  width.count(), every.count(), count, PORTIO_PULSE_NOWAIT,
                                  state_->train.data()));
  state_->library_pulse = true;
}

void Port::StartPinsTrain(const std::vector<PinLevel>& pins, Duration width, Duration every,
                          std::uint64_t count) {
  state_->train.assign(count, portio_train_pulse{});
  const std::vector<unsigned> numbers = PinNumbers(pins);
  const std::vector<int> levels = PinLevels(pins);
  Checked(portio_port_pulse_pins_train(state_->port, numbers.data(), levels.data(), numbers.size(),
                                       width.count(), every.count(), count, PORTIO_PULSE_NOWAIT,
                                       state_->train.data()));
  state_->library_pulse = true;
}

std::size_t Port::TrainMade() {
  return static_cast<std::size_t>(Checked(static_cast<int>(portio_port_train_made(state_->port))));
}

MadePulse Port::TrainPulse(std::size_t i) const {
  const portio_train_pulse& made = state_->train.at(i);
  return {{made.start_ns, made.end_ns, made.realtime != 0},
          Byte(made.data_value),
          Byte(made.data_rest),
          Byte(made.control_value),
          Byte(made.control_rest)};
}

void Port::StopTrain() {
  Checked(portio_port_stop_train(state_->port));
}

void Port::StartPulse(Register reg, std::uint8_t value, std::optional<std::uint8_t> rest,
                      Duration width) {
  PendingRest pending{};
  (reg == Register::kData ? pending.data : pending.control) = rest ? *rest : Read(reg);
  StartPulseOf({{reg, value}}, pending, width);
}

void Port::StartPulsePins(const std::vector<PinLevel>& pins, Duration width) {
  PendingRest pending{};
  std::vector<RegisterValue> writes;
  for (const Register reg : {Register::kData, Register::kControl}) {
    auto& rest = reg == Register::kData ? pending.data : pending.control;
    std::optional<std::uint8_t> value;
    for (const PinLevel& pin : pins) {
      if (PinRegister(pin.pin) == reg) {
        if (!rest) {
          rest = Read(reg);
          value = rest;
        }
        value = PinWithLevel(pin.pin, *value, pin.level);
      }
    }
    if (value) {
      writes.push_back({reg, *value});
    }
  }
  StartPulseOf(writes, pending, width);
}

void Port::StartPulseOf(const std::vector<RegisterValue>& writes, const PendingRest& rest,
                        Duration width) {
  // Once a write has reached the port, the rest values are owed to it. A
  // byte that reached the lines without its trace line keeps its width:
  // its failure is told after the rest value, in its own words.
  state_->made = MadePulse{};
  std::size_t written = 0;
  try {
    for (const RegisterValue& write : writes) {
      const bool reached_before = written > 0;
      try {
        Write(write.reg, write.value);
      } catch (const PortFailure& failure) {
        if (failure.GetKind() != PortFailure::Kind::kAfterAccess) {
          if (reached_before) {
            state_->pulse = rest;
            state_->WriteRest();
          }
          throw;
        }
        if (!state_->held_failure) {
          state_->held_failure = failure;
        }
      }
      (write.reg == Register::kData ? state_->made.data_value : state_->made.control_value) =
          write.value;
      ++written;
    }
  } catch (...) {
    state_->pulse.reset();
    state_->held_failure.reset();
    throw;
  }
  state_->made.data_rest = rest.data;
  state_->made.control_rest = rest.control;
  state_->pulse = rest;
  state_->pulse->start_ns = MonotonicNs();
  state_->pulse->deadline_ns = state_->pulse->start_ns + width.count();
}

PulseTimes Port::WaitPulse() {
  if (state_->library_pulse) {
    state_->library_pulse = false;
    portio_pulse_times times{};
    Checked(portio_port_wait_pulse(state_->port, &times));
    state_->last = {times.start_ns, times.end_ns, times.realtime != 0};
  } else if (state_->pulse) {
    SleepUntil(state_->pulse->deadline_ns);
    state_->WriteRest();
  }
  return state_->last;
}

MadePulse Port::LastPulse() const {
  MadePulse made = state_->made;
  made.times = state_->last;
  return made;
}

void Port::EndPulseNow() {
  if (state_->pulse) {
    state_->WriteRest();
  }
}

int Port::ReadChanges(const std::vector<unsigned>& pins, std::vector<int>& levels,
                      std::int64_t* time_ns) {
  return state_->Kept(portio_port_wait_change(state_->port, pins.data(), levels.data(), pins.size(),
                                              0, 1, time_ns));
}

void Port::ThrowReadFailure() {
  if (state_->after_read) {
    const PortFailure failure = *state_->after_read;
    state_->after_read.reset();
    throw failure;
  }
}

void Port::Close() noexcept {
  if (state_ && state_->pulse) {
    try {
      state_->WriteRest();
    } catch (...) {
    }
  }
  state_.reset();
}

}  // namespace lptctl
