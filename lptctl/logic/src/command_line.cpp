#include "lptctl/command_line.hpp"

#include <algorithm>
#include <string>

#include "lptctl/backends.hpp"
#include "lptctl/options.hpp"
#include "lptctl/translation.hpp"

namespace lptctl {
namespace {

using namespace std::chrono_literals;

constexpr Duration kLongestDuration = std::chrono::hours(24);
constexpr Duration kDefaultWatchInterval = 10ms;
constexpr Duration kDefaultCountInterval = 1s;
constexpr Duration kShortestInterval = 1us;

// «text», a long one cut after its first 40 bytes (at a character's start).
std::string Quoted(std::string_view text) {
  constexpr std::size_t kLongestQuoted = 60;
  if (text.size() <= kLongestQuoted) {
    return "«" + std::string(text) + "»";
  }
  std::size_t cut = 40;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return "«" + std::string(text.substr(0, cut)) + "…» (" + std::to_string(text.size()) + " bytes)";
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// A whole number written in decimal, 0x hexadecimal or 0b binary.
struct Number {
  bool is_number = false;              // only digits of its base
  std::optional<std::uint64_t> value;  // nothing when it passes 64 bits
};

Number ParseNumber(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.starts_with("0b") || text.starts_with("0B")) {
    base = 2;
    text.remove_prefix(2);
  }
  Number number;
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [base](char c) { return DigitValue(c) < base; })) {
    return number;
  }
  number.is_number = true;
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(DigitValue(c));
    if (value > (UINT64_MAX - digit) / static_cast<std::uint64_t>(base)) {
      return number;
    }
    value = value * static_cast<std::uint64_t>(base) + digit;
  }
  number.value = value;
  return number;
}

std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X") || text.starts_with("0b") ||
      text.starts_with("0B")) {
    return std::nullopt;
  }
  return ParseNumber(text).value;
}

bool StartsWithPin(std::string_view text) {
  return text.size() > 3 && (text[0] == 'p' || text[0] == 'P') &&
         (text[1] == 'i' || text[1] == 'I') && (text[2] == 'n' || text[2] == 'N');
}

// A pin as a user names it: pinN (any case) or its line's name ("busy").
bool IsPinWord(std::string_view word) {
  return PinOfName(word) || (StartsWithPin(word) && ParseNumber(word.substr(3)).is_number);
}

// pinN, N from 1 to 25, or a line's name in any case: the signal pin, or a
// message for a ground pin or none.
unsigned ParsePin(std::string_view text) {
  if (const auto named = PinOfName(text)) {
    return *named;
  }
  const auto number = StartsWithPin(text) ? ParseDecimal(text.substr(3)) : std::nullopt;
  if (!number || *number < kFirstPin || *number > kLastPin) {
    throw UsageError(Format(Tr("%s is no pin of the connector: pins are pin1 to pin25, or a "
                               "signal's name (%s), in any case."),
                            {Quoted(text), PinNames()}));
  }
  const auto pin = static_cast<unsigned>(*number);
  if (!IsSignalPin(pin)) {
    throw UsageError("la patilla " + std::to_string(pin) +
                     " es masa (las patillas 18 a 25 del conector están unidas a tierra) y no "
                     "lleva ninguna señal.");
  }
  return pin;
}

// pinN=0|1 (and for set pinN=toggle); the pin is an output.
void AddPinLevel(Invocation& invocation, std::string_view text, bool may_toggle) {
  const auto equals = text.find('=');
  const unsigned pin = ParsePin(text.substr(0, equals));
  if (IsInputPin(pin)) {
    throw UsageError("la patilla " + std::to_string(pin) + " (" + std::string(PinName(pin)) +
                     ") es una entrada: la fijan los dispositivos conectados y no se puede "
                     "escribir. Se escriben las patillas de datos 2 a 9 y las de control 1, 14, "
                     "16 y 17.");
  }
  const std::string_view level =
      equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1);
  const bool toggle = may_toggle && (level == "toggle" || level == "TOGGLE");
  if (level != "0" && level != "1" && !toggle) {
    throw UsageError(
        Format(may_toggle ? Tr("%s: the level of a pin is 0 or 1, or toggle to change it, as in "
                               "pin%s=1.")
                          : Tr("%s: the level of a pin is 0 or 1, as in pin%s=1."),
               {Quoted(text), std::to_string(pin)}));
  }
  const bool twice = std::find(invocation.toggled.begin(), invocation.toggled.end(), pin) !=
                         invocation.toggled.end() ||
                     std::any_of(invocation.pin_levels.begin(), invocation.pin_levels.end(),
                                 [pin](const PinLevel& earlier) { return earlier.pin == pin; });
  if (twice) {
    throw UsageError("la patilla " + std::to_string(pin) + " aparece dos veces.");
  }
  if (toggle) {
    invocation.toggled.push_back(pin);
  } else {
    invocation.pin_levels.push_back({pin, level == "1"});
  }
}

// VALUE or VALUE/MASK: the mask's bits take the value's, the others stay.
RegisterValue ParseMaskedValue(Register reg, std::string_view text, std::string_view what,
                               bool may_mask) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) {
    return {reg, ByteOrThrow(text, what), std::nullopt};
  }
  if (!may_mask) {
    throw UsageError(
        Format(Tr("%s %s: a pulse writes its register whole; a mask (/0x0f) is for set."),
               {what, Quoted(text)}));
  }
  const std::uint8_t value = ByteOrThrow(text.substr(0, slash), what);
  return {reg, value, ByteOrThrow(text.substr(slash + 1), Tr("the mask"))};
}

// data=0x55, control=0x0b: a register that takes writes and its byte. The
// control register's rules (bits 4 to 7) are the port library's.
RegisterValue ParseRegisterValue(std::string_view text, bool may_mask) {
  const auto equals = text.find('=');
  const auto reg = RegisterNamed(text.substr(0, equals));
  if (!reg) {
    throw UsageError(Format(Tr("%s is neither a register that takes writes (data, control) nor "
                               "a pin (pin1 to pin17, or a signal's name: %s)."),
                            {Quoted(text.substr(0, equals)), PinNames()}));
  }
  if (*reg == Register::kStatus) {
    throw UsageError(
        Quoted(text.substr(0, equals)) +
        " no es un registro que se pueda escribir: se escriben data y control (el de estado lo "
        "fijan los dispositivos conectados).");
  }
  return ParseMaskedValue(*reg, text.substr(equals + 1),
                          "el valor de " + std::string(RegisterKey(*reg)), may_mask);
}

const CommandSpec& CommandNamed(std::string_view word) {
  std::string names;
  for (const CommandSpec& command : Commands()) {
    if (command.name == word) {
      return command;
    }
    names += (names.empty() ? "" : ", ") + std::string(command.name);
  }
  throw UsageError("orden desconocida " + Quoted(word) + ". Órdenes: " + names + ".");
}

void AddUnique(std::vector<unsigned>& pins, const std::vector<unsigned>& more) {
  for (const unsigned pin : more) {
    if (std::find(pins.begin(), pins.end(), pin) == pins.end()) {
      pins.push_back(pin);
    }
  }
}

// status, data, control, pins or pinN: the pins they stand for.
std::vector<unsigned> PinsNamed(std::string_view word) {
  if (word == "pins") {
    return AllSignalPins();
  }
  if (const auto reg = RegisterNamed(word)) {
    return PinsOf(*reg);
  }
  return {ParsePin(word)};
}

void AddReading(Invocation& invocation, std::string_view word) {
  if (const auto reg = RegisterNamed(word)) {
    invocation.readings.push_back({*reg, {}});
    return;
  }
  if (word != "pins" && !IsPinWord(word) && !StartsWithPin(word)) {
    throw UsageError(
        Format(Tr("get reads data, status, control, pins or single pins (pin11, busy), not %s."),
               {Quoted(word)}));
  }
  invocation.readings.push_back({std::nullopt, PinsNamed(word)});
}

// What set and pulse write: one byte, registers by name, pins, or (set only)
// the lines of standard input.
void AddWriteArgument(Invocation& invocation, std::string_view word, std::string_view command) {
  const bool set = command == "set";
  const bool has_pins = !invocation.pin_levels.empty() || !invocation.toggled.empty();
  const bool single = !invocation.registers.empty() || invocation.from_input;
  const std::string forms = command == "set"
                                ? "set escribe un valor, o registros (data=V control=V), o "
                                  "patillas sueltas (pinN=0|1), o lee los valores de la entrada "
                                  "estándar (-)"
                                : "pulse lleva un valor, o un registro (control=V), o patillas "
                                  "sueltas (pinN=0|1)";
  const auto extra = [&] { return UsageError(forms + "; " + Quoted(word) + " sobra."); };
  if (word.find('=') == std::string_view::npos) {
    if (IsPinWord(word)) {
      throw UsageError(
          Format(set ? Tr("%1$s needs the level the pin goes to: %2$s=1 or %2$s=0, or %2$s=toggle.")
                     : Tr("%1$s needs the level the pin goes to: %2$s=1 or %2$s=0."),
                 {Quoted(word), word}));
    }
    if (single || has_pins) {
      throw extra();
    }
    if (word == "-" && set) {
      invocation.from_input = true;
    } else {
      invocation.registers.push_back(
          ParseMaskedValue(Register::kData, word, set ? "el valor" : "el valor del pulso", set));
    }
    return;
  }
  const std::string_view key = word.substr(0, word.find('='));
  if (!RegisterNamed(key) && (IsPinWord(key) || StartsWithPin(key))) {
    if (single) {
      throw extra();
    }
    AddPinLevel(invocation, word, set);
    return;
  }
  const RegisterValue value = ParseRegisterValue(word, set);
  const bool pulse_has_one = !set && !invocation.registers.empty();
  if (invocation.from_input || has_pins || pulse_has_one) {
    throw extra();
  }
  for (const RegisterValue& earlier : invocation.registers) {
    if (earlier.reg == value.reg) {
      throw UsageError("el registro " + std::string(RegisterKey(value.reg)) +
                       " aparece dos veces.");
    }
  }
  invocation.registers.push_back(value);
}

const OptionSpec* FindOption(std::string_view spelling) {
  for (const OptionSpec& option : Options()) {
    if (spelling == option.long_name || spelling == option.short_name ||
        (!option.alias.empty() && spelling == option.alias)) {
      return &option;
    }
  }
  return nullptr;
}

// "-p", "--width=1ms", "-n5"; not "-" (standard input) nor "-5" (a value,
// refused later as no number).
bool IsOption(std::string_view argument) {
  return argument.size() > 1 && argument[0] == '-' && !(argument[1] >= '0' && argument[1] <= '9');
}

std::uint64_t PositiveCount(std::string_view text, std::string_view option, std::string_view what) {
  const auto count = ParseDecimal(text);
  const bool digits_only = !text.empty() && std::all_of(text.begin(), text.end(),
                                                        [](char c) { return DigitValue(c) < 10; });
  if (!count && digits_only) {
    throw UsageError(
        Format(Tr("%s %s: at most %s."), {option, Quoted(text), std::to_string(UINT64_MAX)}));
  }
  if (!count || *count == 0) {
    throw UsageError(std::string(option) + " " + Quoted(text) + ": " + std::string(what) +
                     " es un entero de 1 en adelante.");
  }
  return *count;
}

// board set|pulse, then pinN=0|1 of the status pins, each once.
void AddBoardArgument(Invocation& invocation, std::string_view word) {
  if (invocation.board_action.empty()) {
    if (word != "set" && word != "pulse") {
      throw UsageError(Format(Tr("board %s: board sets (set) or pulses (pulse) the status pins."),
                              {Quoted(word)}));
    }
    invocation.board_action = word;
    return;
  }
  const auto equals = word.find('=');
  const unsigned pin = ParsePin(word.substr(0, equals));
  if (!IsInputPin(pin)) {
    throw UsageError(Format(Tr("pin %s (%s) is an output of the port: the board drives the status "
                               "pins 10, 11, 12, 13 and 15."),
                            {std::to_string(pin), PinName(pin)}));
  }
  const std::string_view level =
      equals == std::string_view::npos ? std::string_view() : word.substr(equals + 1);
  if (level != "0" && level != "1") {
    throw UsageError(Format(Tr("%s: the level of a pin is 0 or 1, as in pin%s=1."),
                            {Quoted(word), std::to_string(pin)}));
  }
  for (const PinLevel& earlier : invocation.board_levels) {
    if (earlier.pin == pin) {
      throw UsageError(Format(Tr("pin %s is given twice."), {std::to_string(pin)}));
    }
  }
  invocation.board_levels.push_back({pin, level == "1"});
}

void ApplyOption(Invocation& invocation, const OptionSpec& option, std::string_view value) {
  const std::string_view name = OptionName(option);
  switch (option.id) {
    case OptionId::kPort:
      invocation.port = {std::string(value)};
      break;
    case OptionId::kBackend: {
      if (!BackendNamed(value)) {
        std::string names;
        for (const Backend backend : kChoosableBackends) {
          names += (names.empty() ? "" : ", ") + std::string(BackendName(backend));
        }
        throw UsageError("--backend " + Quoted(value) + ": las formas de llegar al puerto son " +
                         names + ".");
      }
      invocation.backend = value;
      break;
    }
    case OptionId::kJson:
      invocation.json = true;
      break;
    case OptionId::kClaim:
      invocation.claim = true;
      break;
    case OptionId::kNumeric:
      invocation.numeric = true;
      break;
    case OptionId::kWidth:
      // "0" needs no unit to be refused for what it is.
      if (!value.empty() && value.find_first_not_of("0.") == std::string_view::npos) {
        throw UsageError("--width no puede ser 0: el pulso más corto es de 1 ns (0.001us).");
      }
      invocation.width = ParseDuration(value, name);
      if (invocation.width == Duration::zero()) {
        throw UsageError("--width no puede ser 0: el pulso más corto es de 1 ns (0.001us).");
      }
      break;
    case OptionId::kRest:
      invocation.rest = ByteOrThrow(value, name);
      break;
    case OptionId::kRepeat:
      invocation.repeat = PositiveCount(value, name, "el número de pulsos");
      break;
    case OptionId::kEvery:
      invocation.every = ParseDuration(value, name);
      break;
    case OptionId::kTimestamps:
      invocation.timestamps = true;
      break;
    case OptionId::kInterval:
      invocation.interval = ParseDuration(value, name);
      if (invocation.interval < kShortestInterval) {
        throw UsageError(
            Format(Tr("--interval %s: the shortest interval is 1us."), {Quoted(value)}));
      }
      break;
    case OptionId::kEdge:
      if (value != "rising" && value != "falling" && value != "both") {
        throw UsageError(
            Format(Tr("--edge %s: the edges are rising, falling and both."), {Quoted(value)}));
      }
      invocation.edge = value;
      break;
    case OptionId::kMode:
      if (value != "spin" && value != "interrupt" && value != "poll" && value != "auto") {
        throw UsageError(Format(Tr("--mode %s: the modes are spin, interrupt, poll and auto."),
                                {Quoted(value)}));
      }
      invocation.mode = value;
      break;
    case OptionId::kEvents:
      invocation.events = PositiveCount(value, name, "el número de cambios");
      break;
    case OptionId::kHelp:
    case OptionId::kVersion:
      break;
  }
}

// What the table cannot say: the values each command needs, and the defaults.
void CheckComplete(Invocation& invocation, std::string_view command_name,
                   const std::vector<OptionId>& given) {
  const auto was_given = [&](OptionId id) {
    return std::find(given.begin(), given.end(), id) != given.end();
  };
  for (const OptionSpec& option : Options()) {
    const bool board_set =
        invocation.command == Command::kBoard && invocation.board_action == "set";
    if (option.required && (option.commands & CommandBit(invocation.command)) != 0 &&
        !was_given(option.id) && !board_set) {
      throw UsageError(std::string(command_name) + " necesita " + std::string(OptionName(option)) +
                       " " + std::string(option.value_name) + ".");
    }
  }
  switch (invocation.command) {
    case Command::kGet:
      if (invocation.readings.empty()) {
        for (const Register reg : {Register::kData, Register::kStatus, Register::kControl}) {
          invocation.readings.push_back({reg, {}});
        }
      }
      break;
    case Command::kSet:
      if (invocation.registers.empty() && !invocation.from_input && invocation.pin_levels.empty() &&
          invocation.toggled.empty()) {
        throw UsageError(
            "set necesita un valor (set 0x5a), un registro (set control=0x0b), patillas (set "
            "pin2=1) o - para leer los valores de la entrada estándar.");
      }
      break;
    case Command::kPulse:
      if (invocation.registers.empty() && invocation.pin_levels.empty()) {
        throw UsageError(
            "pulse necesita el valor del pulso (pulse 0xff --width 10ms) o sus patillas (pulse "
            "pin1=0 --width 1ms).");
      }
      if (invocation.rest && !invocation.pin_levels.empty()) {
        throw UsageError(
            "--rest es el valor de un registro tras su pulso; las patillas vuelven solas al "
            "nivel que tenían.");
      }
      if (invocation.repeat > 1 && !was_given(OptionId::kEvery)) {
        throw UsageError("un tren de pulsos (--repeat " + std::to_string(invocation.repeat) +
                         ") necesita --every: del comienzo de un pulso al del siguiente.");
      }
      if (was_given(OptionId::kEvery) && invocation.every <= invocation.width) {
        throw UsageError(
            "--every ha de ser mayor que --width: si no, un pulso empieza antes de que acabe el "
            "anterior y se juntan.");
      }
      break;
    case Command::kWatch:
      invocation.interval_given = was_given(OptionId::kInterval);
      if (invocation.watched.empty()) {
        invocation.watched = PinsOf(Register::kStatus);
      }
      if (invocation.interval == Duration::zero()) {
        invocation.interval = kDefaultWatchInterval;
      }
      break;
    case Command::kBoard:
      if (invocation.board_action.empty() || invocation.board_levels.empty()) {
        throw UsageError(
            Tr("board needs set or pulse and the status pins' levels, as in board set "
               "pin10=0 pin11=1."));
      }
      if (invocation.board_action == "set" &&
          (was_given(OptionId::kRepeat) || was_given(OptionId::kEvery) ||
           was_given(OptionId::kTimestamps))) {
        throw UsageError(
            Tr("board set takes no pulse options: --repeat, --every and "
               "--timestamps are board pulse's."));
      }
      if (invocation.repeat > 1 && !was_given(OptionId::kEvery)) {
        throw UsageError(Format(Tr("a train of pulses (--repeat %s) needs --every: from the start "
                                   "of one pulse to the start of the next."),
                                {std::to_string(invocation.repeat)}));
      }
      if (was_given(OptionId::kEvery) && invocation.every <= invocation.width) {
        throw UsageError(Tr("--every must be longer than --width, or the pulses would merge."));
      }
      break;
    case Command::kCount:
      if (invocation.interval == Duration::zero()) {
        invocation.interval = kDefaultCountInterval;
      }
      break;
    default:
      break;
  }
}

}  // namespace

std::optional<std::uint8_t> ParseByte(std::string_view text) {
  const Number number = ParseNumber(text);
  if (!number.value || *number.value > 0xFF) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(*number.value);
}

std::uint8_t ByteOrThrow(std::string_view text, std::string_view what) {
  if (const auto value = ParseByte(text)) {
    return *value;
  }
  // -1 is a number, only not one a byte holds.
  const std::string_view digits = text.starts_with("-") ? text.substr(1) : text;
  throw UsageError(std::string(what) + " " + Quoted(text) +
                   (ParseNumber(digits).is_number
                        ? " no cabe en un byte: va de 0 a 255 (0x00 a 0xff)."
                        : " no es un número: se escribe en decimal (90), hexadecimal "
                          "(0x5a) o binario (0b01011010)."));
}

Duration ParseDuration(std::string_view text, std::string_view option) {
  const std::string problem = std::string(option) + " " + Quoted(text);
  // "--" or "-x" is no duration at all, "-5ms" a negative one.
  if (text.starts_with("-") && text.size() > 1 && text[1] >= '0' && text[1] <= '9') {
    throw UsageError(problem + ": una duración no puede ser negativa.");
  }
  const auto unit_start = text.find_first_not_of("0123456789.");
  const std::string_view unit =
      unit_start == std::string_view::npos ? std::string_view() : text.substr(unit_start);
  const std::string_view amount = text.substr(0, unit_start);
  const auto point = amount.find('.');
  const std::string_view whole = amount.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : amount.substr(point + 1);
  std::int64_t per_unit = 0;  // nanoseconds
  if (unit == "us") {
    per_unit = 1'000;
  } else if (unit == "ms") {
    per_unit = 1'000'000;
  } else if (unit == "s") {
    per_unit = 1'000'000'000;
  }
  const bool well_formed = per_unit != 0 && !whole.empty() &&
                           (point == std::string_view::npos ||
                            (!fraction.empty() && fraction.find('.') == std::string_view::npos));
  if (!well_formed) {
    throw UsageError(problem +
                     ": una duración es un número con su unidad, us, ms o s (500us, 1.5ms, "
                     "0.5s).");
  }
  const Number whole_number = ParseNumber(whole);
  const auto longest_units = static_cast<std::uint64_t>(kLongestDuration.count() / per_unit);
  if (!whole_number.value || *whole_number.value > longest_units) {
    throw UsageError(problem + ": es más de 24 horas.");
  }
  // The fraction, digit by digit, in nanoseconds; finer than that is refused.
  std::int64_t fraction_ns = 0;
  std::int64_t scale = per_unit;
  for (const char digit : fraction) {
    if (scale == 1) {
      if (digit != '0') {
        throw UsageError(problem + ": la duración más fina es 1 ns (0.001us).");
      }
      continue;
    }
    scale /= 10;
    fraction_ns += (digit - '0') * scale;
  }
  const Duration duration(static_cast<std::int64_t>(*whole_number.value) * per_unit + fraction_ns);
  if (duration > kLongestDuration) {
    throw UsageError(problem + ": es más de 24 horas.");
  }
  return duration;
}

Invocation ParseCommandLine(const std::vector<std::string_view>& arguments) {
  Invocation invocation;
  // Help and version win over everything else before "--".
  for (const Command wanted : {Command::kHelp, Command::kVersion}) {
    for (const std::string_view argument : arguments) {
      if (argument == "--") {
        break;
      }
      const OptionSpec* option = IsOption(argument) ? FindOption(argument) : nullptr;
      if (option != nullptr &&
          option->id == (wanted == Command::kHelp ? OptionId::kHelp : OptionId::kVersion)) {
        invocation.command = wanted;
        return invocation;
      }
    }
  }
  const CommandSpec* command = nullptr;
  std::vector<OptionId> given;
  bool options_ended = false;
  for (std::size_t next = 0; next < arguments.size();) {
    const std::string_view argument = arguments[next++];
    if (!options_ended && argument == "--") {
      options_ended = true;
      continue;
    }
    if (options_ended || !IsOption(argument)) {
      if (command == nullptr) {
        command = &CommandNamed(argument);
        invocation.command = command->command;
        continue;
      }
      switch (invocation.command) {
        case Command::kGet:
          AddReading(invocation, argument);
          break;
        case Command::kSet:
        case Command::kPulse:
          AddWriteArgument(invocation, argument, command->name);
          break;
        case Command::kWatch:
          AddUnique(invocation.watched, PinsNamed(argument));
          break;
        case Command::kBoard:
          AddBoardArgument(invocation, argument);
          break;
        default:
          throw UsageError("argumento de más: " + Quoted(argument) + ".");
      }
      continue;
    }
    // --name, --name=VALUE, -x, -xVALUE.
    const bool is_long = argument.starts_with("--");
    const auto equals = is_long ? argument.find('=') : std::string_view::npos;
    const std::string_view spelling = is_long ? argument.substr(0, equals) : argument.substr(0, 2);
    const OptionSpec* option = FindOption(spelling);
    if (option == nullptr ||
        (option->commands != kEveryCommand &&
         (command == nullptr || (option->commands & CommandBit(invocation.command)) == 0))) {
      throw UsageError(
          "opción desconocida " + Quoted(argument) +
          (command != nullptr ? " para " + std::string(command->name) : std::string()) + ".");
    }
    std::optional<std::string_view> attached;
    if (is_long && equals != std::string_view::npos) {
      attached = argument.substr(equals + 1);
    } else if (!is_long && argument.size() > 2) {
      attached = argument.substr(2);
    }
    std::string_view value;
    if (!option->value_name.empty()) {
      if (attached) {
        value = *attached;
      } else if (next < arguments.size()) {
        value = arguments[next++];
      } else {
        throw UsageError("falta el valor de " + std::string(OptionName(*option)) + ".");
      }
    } else if (attached) {
      throw UsageError(std::string(OptionName(*option)) + " no lleva valor.");
    }
    ApplyOption(invocation, *option, value);
    given.push_back(option->id);
  }
  if (command == nullptr) {
    throw UsageError("falta la orden.");
  }
  CheckComplete(invocation, command->name, given);
  return invocation;
}

}  // namespace lptctl
