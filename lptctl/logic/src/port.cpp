// lptctl's port on the library's ways to a port.
#include "lptctl/port.hpp"

#include <time.h>

#include <optional>

#include "access_trace.hpp"
#include "opened_port.hpp"
#include "portio/port_error.hpp"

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
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
  }
}

template <typename Access>
auto Guarded(Access&& access) {
  try {
    return access();
  } catch (const portio::TraceError& error) {
    throw PortFailure(error.what(), PortFailure::Kind::kAfterAccess);
  } catch (const portio::PortError& error) {
    throw PortFailure(error.what(), PortFailure::Kind::kFailed);
  }
}

}  // namespace

struct Port::State {
  portio::OpenedPort port;
  // A pulse started and not ended yet: the rest values and when.
  struct Rest {
    std::optional<std::uint8_t> data;
    std::optional<std::uint8_t> control;
    std::int64_t start_ns;
    std::int64_t deadline_ns;
  };
  std::optional<Rest> pulse;
  PulseTimes last;

  void WriteRest() {
    const Rest rest = *pulse;
    pulse.reset();
    if (rest.data) port.Write(0, *rest.data);
    if (rest.control) port.Write(2, *rest.control);
    last = {rest.start_ns, MonotonicNs(), false};
  }
};

Port::Port(std::unique_ptr<State> state) : state_(std::move(state)) {}
Port::Port(Port&&) noexcept = default;
Port& Port::operator=(Port&&) noexcept = default;
Port::~Port() {
  Close();
}

Port Port::Open(const PortName& name, const std::string& backend) {
  return Guarded([&] {
    return Port(std::make_unique<State>(
        State{portio::OpenPort(portio::PortRequest{name.base, name.device}, backend), {}, {}}));
  });
}

std::uint8_t Port::Read(Register reg) {
  return Guarded([&] { return state_->port.Read(static_cast<std::uint16_t>(reg)); });
}

void Port::Write(Register reg, std::uint8_t value) {
  Guarded([&] { state_->port.Write(static_cast<std::uint16_t>(reg), value); });
}

void Port::SetPins(const std::vector<PinLevel>& pins) {
  Guarded([&] {
    for (const Register reg : {Register::kData, Register::kControl}) {
      std::optional<std::uint8_t> value;
      for (const PinLevel& pin : pins) {
        if (PinRegister(pin.pin) == reg) {
          value = PinWithLevel(pin.pin, value ? *value : Read(reg), pin.level);
        }
      }
      if (value) {
        Write(reg, *value);
      }
    }
  });
}

void Port::StartPulse(Register reg, std::uint8_t value, std::uint8_t rest, Duration width) {
  Write(reg, value);
  const std::int64_t now = MonotonicNs();
  State::Rest pending{std::nullopt, std::nullopt, now, now + width.count()};
  (reg == Register::kData ? pending.data : pending.control) = rest;
  state_->pulse = pending;
}

void Port::StartPulsePins(const std::vector<PinLevel>& pins, Duration width) {
  State::Rest pending{};
  std::optional<std::uint8_t> values[2];
  for (const Register reg : {Register::kData, Register::kControl}) {
    auto& rest = reg == Register::kData ? pending.data : pending.control;
    auto& value = values[reg == Register::kData ? 0 : 1];
    for (const PinLevel& pin : pins) {
      if (PinRegister(pin.pin) == reg) {
        if (!rest) {
          rest = Read(reg);
          value = rest;
        }
        value = PinWithLevel(pin.pin, *value, pin.level);
      }
    }
  }
  if (values[0]) Write(Register::kData, *values[0]);
  if (values[1]) Write(Register::kControl, *values[1]);
  pending.start_ns = MonotonicNs();
  pending.deadline_ns = pending.start_ns + width.count();
  state_->pulse = pending;
}

PulseTimes Port::WaitPulse() {
  if (state_->pulse) {
    SleepUntil(state_->pulse->deadline_ns);
    Guarded([&] { state_->WriteRest(); });
  }
  return state_->last;
}

int Port::ReadChanges(const std::vector<unsigned>& pins, std::vector<int>& levels,
                      std::int64_t* time_ns) {
  std::optional<std::uint8_t> values[3];
  int changed = 0;
  for (std::size_t i = 0; i < pins.size(); ++i) {
    auto& value = values[static_cast<int>(PinRegister(pins[i]))];
    if (!value) {
      value = Read(PinRegister(pins[i]));
    }
    const int level = PinLevelIn(pins[i], *value) ? 1 : 0;
    changed += levels[i] != -1 && levels[i] != level ? 1 : 0;
    levels[i] = level;
  }
  *time_ns = MonotonicNs();
  return changed;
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
