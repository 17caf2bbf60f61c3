#include "lptctl/port_commands.hpp"

#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lptctl/command_line.hpp"
#include "lptctl/input_lines.hpp"
#include "lptctl/messages.hpp"
#include "lptctl/translation.hpp"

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
// the port, is a wrong command line; format ("%s") puts the library's words
// in a sentence.
template <typename Check>
void RefusedAsUsage(Check check, const char* format = "%s", std::string_view value = "") {
  try {
    check();
  } catch (const PortFailure& failure) {
    if (failure.GetKind() == PortFailure::Kind::kInvalid) {
      throw UsageError(value.empty() ? Format(format, {failure.what()})
                                     : Format(format, {value, failure.what()}));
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
    const std::string line_number = std::to_string(number);
    if (line->nul) {
      throw InputError(Format(Tr("line %s of standard input holds a null character (NUL). "
                                 "Nothing more was written."),
                              {line_number}));
    }
    if (line->cut) {
      throw InputError(Format(Tr("line %s of standard input has more than %s KiB that are not "
                                 "one value. Nothing more was written."),
                              {line_number, std::to_string(LineReader::kLongestKept / 1024)}));
    }
    const std::string& text = line->text;
    const auto first = text.find_first_not_of(" \t\r\v\f");
    if (first == std::string::npos) {
      continue;
    }
    const auto last = text.find_last_not_of(" \t\r\v\f");
    std::uint8_t value = 0;
    try {
      value = ByteOrThrow(std::string_view(text).substr(first, last - first + 1), Tr("the value"));
    } catch (const UsageError& error) {
      throw InputError(Format(Tr("line %s of standard input: %s Nothing more was written."),
                              {line_number, error.what()}));
    }
    port.Write(Register::kData, value);
  }
  return kSuccess;
}

// A pulse's edges for --timestamps, from what it wrote: one
// "key<TAB>value" a pin or register at each edge, as watch prints them.
void PrintEdges(std::FILE* out, const Invocation& invocation, const MadePulse& made) {
  for (const bool start : {true, false}) {
    const std::string stamp = MonotonicStamp(start ? made.times.start_ns : made.times.end_ns);
    const auto byte_of = [&](Register reg) {
      return reg == Register::kData ? (start ? made.data_value : made.data_rest)
                                    : (start ? made.control_value : made.control_rest);
    };
    if (invocation.pin_levels.empty()) {
      const Register reg = invocation.registers.front().reg;
      std::fprintf(out, "%s\t%s\t%s\n", stamp.c_str(), std::string(RegisterKey(reg)).c_str(),
                   Hex(byte_of(reg).value_or(0)).c_str());
      continue;
    }
    for (const PinLevel& pin : invocation.pin_levels) {
      const auto byte = byte_of(PinRegister(pin.pin));
      const int level = byte && PinLevelIn(pin.pin, *byte) ? 1 : 0;
      std::fprintf(out, "%s\tpin%u\t%d\n", stamp.c_str(), pin.pin, level);
    }
  }
  FlushOrThrow(out);
}

// What the lines are left at after a stop, in words.
std::string Rested(const Invocation& invocation) {
  if (!invocation.pin_levels.empty()) {
    return Tr("the pins are back at the level they had");
  }
  const bool data = invocation.registers.front().reg == Register::kData;
  if (invocation.rest) {
    return Format(
        data ? Tr("the data lines are back at %s") : Tr("the control lines are back at %s"),
        {Hex(*invocation.rest)});
  }
  return data ? Tr("the data lines are back at the value they had")
              : Tr("the control lines are back at the value they had");
}

// "train interrupted after 3 pulses; the data lines are back at 0x00".
std::string TrainInterrupted(std::size_t made, const Invocation& invocation) {
  return Format(TrPlural("train interrupted after %s pulse; %s",
                         "train interrupted after %s pulses; %s", made),
                {std::to_string(made), Rested(invocation)});
}

// A pulse that changed no line, as its first one wrote: said, not refused
// (a script's value may well be its rest).
void NoteWhenNothingChanged(const MadePulse& first) {
  if (first.data_value == first.data_rest && first.control_value == first.control_rest &&
      (first.data_value || first.control_value)) {
    PrintMessage(
        Tr("note: the pulse equals its rest value (the lines already were so): no line "
           "changed."));
  }
}

// What a stop said of the train: how it ended and where the lines are.
std::string StoppedTrain(const Invocation& invocation, std::size_t made, bool cut) {
  if (invocation.repeat == 1) {
    return Format(cut ? Tr("pulse cut short; %s") : Tr("pulse ended at its time; %s"),
                  {Rested(invocation)});
  }
  if (!cut) {
    return TrainInterrupted(made, invocation);
  }
  return Format(
      TrPlural("pulse cut short after %s pulse; %s", "pulse cut short after %s pulses; %s", made),
      {std::to_string(made), Rested(invocation)});
}

// The library's train (one pulse is a train of one): lptctl sleeps until
// the train's end, or until each pulse has ended when it prints their
// edges, waking half a rest after each end so that it never runs beside
// the pulse thread's spin before an edge. A stop lets a trigger end on
// time and ends a longer pulse at once.
int RunTrain(const Invocation& invocation, Port& port, StopSignals& stop, std::FILE* out) {
  const std::int64_t width = invocation.width.count();
  // One pulse is a train of one, whose period is never used.
  const std::int64_t every = invocation.repeat == 1 ? width + 1 : invocation.every.count();
  const bool cut_on_stop = invocation.width > Port::kLongestTimedPulse;
  const std::int64_t asked = StopSignals::MonotonicNs();
  if (invocation.pin_levels.empty()) {
    const RegisterValue& pulse = invocation.registers.front();
    port.StartTrain(pulse.reg, pulse.value, invocation.rest, invocation.width, Duration(every),
                    invocation.repeat);
  } else {
    port.StartPinsTrain(invocation.pin_levels, invocation.width, Duration(every),
                        invocation.repeat);
  }
  const std::size_t count = invocation.repeat;
  std::size_t printed = 0;
  const auto print_made = [&] {
    const std::size_t made = port.TrainMade();
    for (; invocation.timestamps && printed < made; ++printed) {
      PrintEdges(out, invocation, port.TrainPulse(printed));
    }
    return made;
  };
  const std::int64_t after_end = std::min<std::int64_t>((every - width) / 2, 1'000'000);
  // A look that found no pulse ended since the last looks again this much later.
  const std::int64_t look_again = std::min<std::int64_t>(every, 10'000'000);
  std::size_t made = 0;
  std::int64_t idle_looks = 0;
  while (made < count) {
    const auto next = static_cast<std::int64_t>(invocation.timestamps ? made : count - 1);
    // The train's time line starts at its first pulse's start, once known.
    const std::int64_t origin = made > 0 ? port.TrainPulse(0).times.start_ns : asked;
    const std::int64_t wake = origin + next * every + width + after_end + idle_looks * look_again;
    if (!stop.WaitUntil(wake)) {
      if (cut_on_stop) {
        port.EndPulse();
      } else {
        port.StopTrain();
      }
      std::optional<PortFailure> failure;
      try {
        port.WaitPulse();
      } catch (const PortFailure& error) {
        failure = error;
      }
      made = print_made();
      const MadePulse last = made > 0 ? port.TrainPulse(made - 1) : MadePulse{};
      const bool cut = made > 0 && last.times.end_ns - last.times.start_ns < width;
      SayStopped(stop, StoppedTrain(invocation, made, cut));
      if (failure) {
        throw *failure;
      }
      return kFailure;
    }
    const std::size_t now_made = print_made();
    if (now_made == made &&
        (next + 1 == static_cast<std::int64_t>(count) || !port.TrainRunning())) {
      // The last pulse ends within moments, or the train failed: the wait tells.
      break;
    }
    idle_looks = now_made == made ? idle_looks + 1 : 0;
    made = now_made;
  }
  port.WaitPulse();
  made = print_made();
  NoteWhenNothingChanged(port.TrainPulse(0));
  return made == count ? kSuccess : kFailure;
}

}  // namespace

int RunGet(const Invocation& invocation, Port& port, std::FILE* out) {
  RegisterSnapshot registers(port);
  for (const Reading& reading : invocation.readings) {
    if (reading.direction) {
      const bool inputs = port.DataInputs();
      if (invocation.numeric) {
        std::fprintf(out, "%d\n", inputs ? 1 : 0);
      } else {
        std::fprintf(out, "direction=%s\n", inputs ? "in" : "out");
      }
      continue;
    }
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
  // The direction first: the writes after it go to the lines or the latch
  // as it says.
  if (invocation.data_inputs) {
    port.SetDataInputs(*invocation.data_inputs);
  }
  if (invocation.from_input) {
    return SetFromInput(port, in);
  }
  // Every register's write is known to be taken before the first is made.
  for (const RegisterValue& value : invocation.registers) {
    if (value.mask) {
      RefusedAsUsage([&] { port.CheckWrite(value.reg, *value.mask); }, Tr("the mask %s: %s"),
                     Hex(*value.mask));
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

// The lines the pulse leaves at rest, asked of the port as its safe state
// before the first pulse: whatever ends lptctl (SIGKILL, a closed terminal,
// the OOM killer), the lines go back there. Each register concerned is read
// once when its rest is the value before; a single pulse then takes that
// value as its rest, so that the register is not read twice.
Invocation GuardedPulse(const Invocation& invocation, Port& port) {
  Invocation guarded = invocation;
  std::optional<std::uint8_t> data;
  std::optional<std::uint8_t> control;
  const auto rest_of = [&](Register reg) -> std::optional<std::uint8_t>& {
    return reg == Register::kData ? data : control;
  };
  if (invocation.pin_levels.empty()) {
    const Register reg = invocation.registers.front().reg;
    rest_of(reg) = invocation.rest ? *invocation.rest : port.Read(reg);
    if (invocation.repeat == 1) {
      guarded.rest = rest_of(reg);
    }
  } else {
    for (const PinLevel& pin : invocation.pin_levels) {
      auto& rest = rest_of(PinRegister(pin.pin));
      if (!rest) {
        rest = port.Read(PinRegister(pin.pin));
      }
    }
  }
  port.SetSafeState(data, control);
  return guarded;
}

int RunPulse(const Invocation& invocation, Port& port, StopSignals& stop, std::FILE* out) {
  // A waiting thread's timer slack would make lptctl's own waits late.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // A byte the library would refuse is a wrong command line: nothing is
  // written then.
  if (invocation.pin_levels.empty()) {
    const RegisterValue& pulse = invocation.registers.front();
    RefusedAsUsage([&] { port.CheckWrite(pulse.reg, pulse.value); });
    if (invocation.rest) {
      RefusedAsUsage([&] { port.CheckWrite(pulse.reg, *invocation.rest); }, Tr("--rest: %s"));
    }
  }
  return RunTrain(GuardedPulse(invocation, port), port, stop, out);
}

int RunCount(const Invocation& invocation, Port& port, StopSignals& stop) {
  for (unsigned value = 0; value <= 0xFF; ++value) {
    if (value > 0 && !stop.Wait(invocation.interval.count())) {
      SayStopped(stop, Format(Tr("count interrupted; the data lines stay at %s"),
                              {Hex(static_cast<std::uint8_t>(value - 1))}));
      return kFailure;
    }
    port.Write(Register::kData, static_cast<std::uint8_t>(value));
  }
  return kSuccess;
}

}  // namespace lptctl
