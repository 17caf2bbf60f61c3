#include "lptctl/port_commands.hpp"

#include <time.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "lptctl/command_line.hpp"
#include "portio/port_addresses.hpp"
#include "portio/text.hpp"

namespace lptctl {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

std::uint16_t OffsetOf(Register reg) {
  return static_cast<std::uint16_t>(reg);
}

const char* KeyOf(Reading reading) {
  switch (reading) {
    case Reading::kData:
      return "data";
    case Reading::kStatus:
      return "status";
    default:
      return "control";
  }
}

Register RegisterOf(Reading reading) {
  switch (reading) {
    case Reading::kData:
      return Register::kData;
    case Reading::kStatus:
      return Register::kStatus;
    default:
      return Register::kControl;
  }
}

// The three registers, each read at most once and only when needed.
class RegisterSnapshot {
 public:
  explicit RegisterSnapshot(portio::OpenedPort& port) : port_(port) {}
  std::uint8_t Value(Register reg) {
    auto& slot = values_[OffsetOf(reg)];
    if (!slot) {
      slot = port_.Read(OffsetOf(reg));
    }
    return *slot;
  }

 private:
  portio::OpenedPort& port_;
  std::array<std::optional<std::uint8_t>, 3> values_{};
};

void Stopped(const StopSignals& stop, const std::string& what) {
  std::fprintf(stderr, "lptctl: %s: %s.\n", stop.SignalName(), what.c_str());
}

// "12.345678": seconds of the monotonic clock, the same on every locale.
std::string MonotonicStamp() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06ld", static_cast<long long>(now.tv_sec),
                now.tv_nsec / 1000);
  return text;
}

}  // namespace

int RunGet(const Invocation& invocation, portio::OpenedPort& port, std::FILE* out) {
  RegisterSnapshot registers(port);
  for (const Reading reading : invocation.readings) {
    if (reading != Reading::kPins) {
      const std::uint8_t value = registers.Value(RegisterOf(reading));
      if (invocation.numeric) {
        std::fprintf(out, "%u\n", static_cast<unsigned>(value));
      } else {
        std::fprintf(out, "%s=%s\n", KeyOf(reading), portio::FormatByte(value).c_str());
      }
      continue;
    }
    for (const ConnectorPin& pin : kSignalPins) {
      const int level = pin.LevelIn(registers.Value(pin.reg)) ? 1 : 0;
      if (invocation.numeric) {
        std::fprintf(out, "%d\n", level);
      } else {
        std::fprintf(out, "pin%d=%d\t%.*s\n", pin.number, level, static_cast<int>(pin.name.size()),
                     pin.name.data());
      }
    }
  }
  return kSuccess;
}

int RunSet(const Invocation& invocation, portio::OpenedPort& port, std::FILE* in) {
  if (invocation.value) {
    port.Write(OffsetOf(Register::kData), *invocation.value);
    return kSuccess;
  }
  if (!invocation.from_input) {
    // Each register read back first, then written once with its pins changed.
    for (const Register reg : {Register::kData, Register::kControl}) {
      std::optional<std::uint8_t> value;
      for (const PinLevel& pin_level : invocation.pin_levels) {
        if (pin_level.pin.reg == reg) {
          value =
              pin_level.pin.WithLevel(value ? *value : port.Read(OffsetOf(reg)), pin_level.level);
        }
      }
      if (value) {
        port.Write(OffsetOf(reg), *value);
      }
    }
    return kSuccess;
  }
  // One value a line, each written as soon as its line is complete.
  char line[256];
  unsigned long number = 0;
  while (std::fgets(line, sizeof line, in) != nullptr) {
    ++number;
    const std::string_view text = portio::Trim(line);
    if (text.empty()) {
      continue;
    }
    try {
      port.Write(OffsetOf(Register::kData), ByteOrThrow(text, "el valor"));
    } catch (const UsageError& error) {
      throw InputError("línea " + std::to_string(number) +
                       " de la entrada estándar: " + error.what() + " No se ha escrito nada más.");
    }
  }
  return kSuccess;
}

int RunPulse(const Invocation& invocation, portio::OpenedPort& port, StopSignals& stop) {
  const std::uint8_t rest =
      invocation.rest ? *invocation.rest : port.Read(OffsetOf(Register::kData));
  port.Write(OffsetOf(Register::kData), *invocation.value);
  const bool completed = stop.Wait(invocation.width);
  port.Write(OffsetOf(Register::kData), rest);
  if (!completed) {
    Stopped(stop, "pulso acortado; las líneas de datos han vuelto a " + portio::FormatByte(rest));
    return kFailure;
  }
  return kSuccess;
}

int RunWatch(const Invocation& invocation, portio::OpenedPort& port, StopSignals& stop,
             std::FILE* out) {
  std::array<bool, kSignalPins.size()> levels{};
  std::uint64_t events = 0;
  bool first = true;
  do {
    RegisterSnapshot registers(port);
    std::string stamp;  // taken once per reading, and only when a pin changed
    for (const ConnectorPin& pin : invocation.watched) {
      const bool level = pin.LevelIn(registers.Value(pin.reg));
      bool& known = levels[static_cast<std::size_t>(pin.number - 1)];
      if (!first && level != known) {
        if (stamp.empty()) {
          stamp = MonotonicStamp();
        }
        std::fprintf(out, "%s\tpin%d\t%d\n", stamp.c_str(), pin.number, level ? 1 : 0);
        if (invocation.events && ++events == *invocation.events) {
          std::fflush(out);
          return kSuccess;
        }
      }
      known = level;
    }
    if (!stamp.empty()) {
      std::fflush(out);
    }
    first = false;
  } while (stop.Wait(invocation.interval));
  return kSuccess;
}

int RunCount(const Invocation& invocation, portio::OpenedPort& port, StopSignals& stop) {
  for (unsigned value = 0; value <= 0xFF; ++value) {
    if (value > 0 && !stop.Wait(invocation.interval)) {
      Stopped(stop, "cuenta interrumpida; las líneas de datos se quedan en " +
                        portio::FormatByte(static_cast<std::uint8_t>(value - 1)));
      return kFailure;
    }
    port.Write(OffsetOf(Register::kData), static_cast<std::uint8_t>(value));
  }
  return kSuccess;
}

}  // namespace lptctl
