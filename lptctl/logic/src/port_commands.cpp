#include "lptctl/port_commands.hpp"

#include <sys/prctl.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lptctl/command_line.hpp"
#include "lptctl/input_lines.hpp"
#include "lptctl/messages.hpp"

namespace lptctl {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

std::string Hex(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(value));
  return text;
}

// "12.345678": seconds of the monotonic clock, the same on every locale.
std::string MonotonicStamp(std::int64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(ns / 1'000'000'000),
                static_cast<long long>(ns % 1'000'000'000 / 1000));
  return text;
}

// The three registers, each read at most once and only when needed.
class RegisterSnapshot {
 public:
  explicit RegisterSnapshot(Port& port) : port_(port) {}
  std::uint8_t Value(Register reg) {
    auto& slot = values_[static_cast<std::size_t>(reg)];
    if (!slot) {
      slot = port_.Read(reg);
    }
    return *slot;
  }

 private:
  Port& port_;
  std::array<std::optional<std::uint8_t>, 3> values_{};
};

// A write the library refuses as a wrong argument, before anything reached
// the port, is a wrong command line.
template <typename Check>
void RefusedAsUsage(Check check, const std::string& what = "") {
  try {
    check();
  } catch (const PortFailure& failure) {
    if (failure.GetKind() == PortFailure::Kind::kInvalid) {
      throw UsageError(what + failure.what());
    }
    throw;
  }
}

void SayStopped(const StopSignals& stop, const std::string& what) {
  PrintMessage(std::string(stop.SignalName()) + ": " + what + ".");
}

int SetFromInput(Port& port, int in) {
  LineReader lines(in);
  unsigned long number = 0;
  while (const auto line = lines.Next()) {
    ++number;
    const std::string where = "línea " + std::to_string(number) + " de la entrada estándar: ";
    if (line->nul) {
      throw InputError(where + "lleva un carácter nulo (NUL). No se ha escrito nada más.");
    }
    if (line->cut) {
      throw InputError(where + "tiene más de " + std::to_string(LineReader::kLongestKept / 1024) +
                       " KiB que no son un solo valor. No se ha escrito nada más.");
    }
    const std::string& text = line->text;
    const auto first = text.find_first_not_of(" \t\r\v\f");
    if (first == std::string::npos) {
      continue;
    }
    const auto last = text.find_last_not_of(" \t\r\v\f");
    std::uint8_t value = 0;
    try {
      value = ByteOrThrow(std::string_view(text).substr(first, last - first + 1), "el valor");
    } catch (const UsageError& error) {
      throw InputError(where + error.what() + " No se ha escrito nada más.");
    }
    port.Write(Register::kData, value);
  }
  return kSuccess;
}

// A pulse's edges for --timestamps: what the port held at each, one
// "key<TAB>value" a pin or register, as watch prints them.
struct Edges {
  std::vector<std::string> start;
  std::vector<std::string> end;
};

void PrintEdges(std::FILE* out, const PulseTimes& times, const Edges& edges) {
  for (const auto& [ns, held] :
       {std::pair{times.start_ns, &edges.start}, std::pair{times.end_ns, &edges.end}}) {
    const std::string stamp = MonotonicStamp(ns);
    for (const std::string& item : *held) {
      std::fprintf(out, "%s\t%s\n", stamp.c_str(), item.c_str());
    }
  }
  FlushOrThrow(out);
}

}  // namespace

int RunGet(const Invocation& invocation, Port& port, std::FILE* out) {
  RegisterSnapshot registers(port);
  for (const Reading& reading : invocation.readings) {
    if (reading.reg) {
      const std::uint8_t value = registers.Value(*reading.reg);
      if (invocation.numeric) {
        std::fprintf(out, "%u\n", static_cast<unsigned>(value));
      } else {
        std::fprintf(out, "%s=%s\n", std::string(RegisterKey(*reading.reg)).c_str(),
                     Hex(value).c_str());
      }
      continue;
    }
    for (const unsigned pin : reading.pins) {
      const int level = PinLevelIn(pin, registers.Value(PinRegister(pin))) ? 1 : 0;
      if (invocation.numeric) {
        std::fprintf(out, "%u\t%d\n", pin, level);
      } else {
        std::fprintf(out, "pin%u=%d\t%s\n", pin, level, std::string(PinName(pin)).c_str());
      }
    }
  }
  FlushOrThrow(out);
  return kSuccess;
}

int RunSet(const Invocation& invocation, Port& port, int in) {
  if (invocation.from_input) {
    return SetFromInput(port, in);
  }
  // Every register's write is known to be taken before the first is made.
  for (const RegisterValue& value : invocation.registers) {
    if (value.mask) {
      RefusedAsUsage([&] { port.CheckWrite(value.reg, *value.mask); },
                     "the mask " + Hex(*value.mask) + ": ");
    } else {
      RefusedAsUsage([&] { port.CheckWrite(value.reg, value.value); });
    }
  }
  for (const RegisterValue& value : invocation.registers) {
    if (value.mask) {
      // As i2cset's mask: the mask's bits from the value, the others as read.
      const std::uint8_t mask = *value.mask;
      const std::uint8_t before = port.Read(value.reg);
      port.Write(value.reg, static_cast<std::uint8_t>((before & ~mask) | (value.value & mask)));
    } else {
      port.Write(value.reg, value.value);
    }
  }
  std::vector<PinLevel> pins = invocation.pin_levels;
  if (!invocation.toggled.empty()) {
    RegisterSnapshot registers(port);
    for (const unsigned pin : invocation.toggled) {
      pins.push_back({pin, !PinLevelIn(pin, registers.Value(PinRegister(pin)))});
    }
  }
  if (!pins.empty()) {
    port.SetPins(pins);
  }
  return kSuccess;
}

int RunPulse(const Invocation& invocation, Port& port, StopSignals& stop, std::FILE* out) {
  // A waiting thread's timer slack would stretch the train's period.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  const bool of_pins = !invocation.pin_levels.empty();
  Edges edges;
  std::optional<RegisterValue> pulse;
  std::uint8_t rest = 0;
  if (of_pins) {
    if (invocation.timestamps) {
      RegisterSnapshot before(port);
      for (const PinLevel& pin : invocation.pin_levels) {
        const int was = PinLevelIn(pin.pin, before.Value(PinRegister(pin.pin))) ? 1 : 0;
        const std::string key = "pin" + std::to_string(pin.pin) + "\t";
        edges.start.push_back(key + (pin.level ? "1" : "0"));
        edges.end.push_back(key + std::to_string(was));
      }
    }
  } else {
    pulse = invocation.registers.front();
    RefusedAsUsage([&] { port.CheckWrite(pulse->reg, pulse->value); });
    if (invocation.rest) {
      RefusedAsUsage([&] { port.CheckWrite(pulse->reg, *invocation.rest); }, "--rest: ");
    }
    rest = invocation.rest ? *invocation.rest : port.Read(pulse->reg);
    const std::string key = std::string(RegisterKey(pulse->reg)) + "\t";
    edges = {{key + Hex(pulse->value)}, {key + Hex(rest)}};
  }
  const std::string rested =
      of_pins
          ? "las patillas han vuelto al nivel que tenían"
          : std::string(pulse->reg == Register::kData ? "las líneas de datos" : "las de control") +
                " han vuelto a " + Hex(rest);
  std::int64_t train_start = 0;
  for (std::uint64_t i = 0; i < invocation.repeat; ++i) {
    if (i > 0 &&
        !stop.WaitUntil(train_start + static_cast<std::int64_t>(i) * invocation.every.count())) {
      SayStopped(stop, "tren interrumpido tras " + std::to_string(i) +
                           (i == 1 ? " pulso; " : " pulsos; ") + rested);
      return kFailure;
    }
    const std::int64_t asked = StopSignals::MonotonicNs();
    if (of_pins) {
      port.StartPulsePins(invocation.pin_levels, invocation.width);
    } else {
      port.StartPulse(pulse->reg, pulse->value, rest, invocation.width);
    }
    if (!stop.WaitUntil(asked + invocation.width.count())) {
      const bool cut = port.EndPulseNow();
      SayStopped(stop,
                 std::string(cut ? "pulso acortado; " : "pulso acabado a su tiempo; ") + rested);
      return kFailure;
    }
    const PulseTimes times = port.WaitPulse();
    if (i == 0) {
      train_start = times.start_ns;
    }
    if (invocation.timestamps) {
      PrintEdges(out, times, edges);
    }
  }
  return kSuccess;
}

int RunWatch(const Invocation& invocation, Port& port, StopSignals& stop, std::FILE* out) {
  const std::vector<unsigned>& pins = invocation.watched;
  std::vector<int> levels(pins.size(), -1);
  std::int64_t time_ns = 0;
  port.ReadChanges(pins, levels, &time_ns);
  port.ThrowReadFailure();
  std::uint64_t events = 0;
  while (stop.Wait(invocation.interval.count())) {
    const std::vector<int> before = levels;
    if (port.ReadChanges(pins, levels, &time_ns) == 0) {
      continue;
    }
    const std::string stamp = MonotonicStamp(time_ns);
    for (std::size_t i = 0; i < pins.size(); ++i) {
      if (levels[i] == before[i]) {
        continue;
      }
      std::fprintf(out, "%s\tpin%u\t%d\n", stamp.c_str(), pins[i], levels[i]);
      if (invocation.events && ++events == *invocation.events) {
        FlushOrThrow(out);
        return kSuccess;
      }
    }
    FlushOrThrow(out);
    port.ThrowReadFailure();
  }
  return kSuccess;
}

int RunCount(const Invocation& invocation, Port& port, StopSignals& stop) {
  for (unsigned value = 0; value <= 0xFF; ++value) {
    if (value > 0 && !stop.Wait(invocation.interval.count())) {
      SayStopped(stop, "cuenta interrumpida; las líneas de datos se quedan en " +
                           Hex(static_cast<std::uint8_t>(value - 1)));
      return kFailure;
    }
    port.Write(Register::kData, static_cast<std::uint8_t>(value));
  }
  return kSuccess;
}

}  // namespace lptctl
