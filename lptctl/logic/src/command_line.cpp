/*
 * Turns the words of a command line into a filled Invocation, or throws UsageError with a
 * translated message at the first thing it finds wrong. ParseCommandLine first looks for help and
 * version, then walks the words once: the first that is no option picks the command, later ones
 * are handed on by command, and options go through FindOption and ApplyOption. The Invocation is
 * the shared state: duplicates and clashes are found by looking at what earlier words left in it.
 * CheckComplete runs last, because required options, defaults and rules between options can be
 * judged only when the whole line has been read.
 */
#include "lptctl/command_line.hpp"

#include <algorithm>
#include <string>

#include "lptctl/backends.hpp"
#include "lptctl/options.hpp"
#include "lptctl/translation.hpp"

namespace lptctl {
namespace {

using namespace std::chrono_literals;

// Also keeps ParseDuration's arithmetic far from overflow: 24 hours are 86,400,000,000,000 ns,
// well within 64 bits.
constexpr Duration kLongestDuration = std::chrono::hours(24);
constexpr Duration kDefaultWatchInterval = 10ms;
constexpr Duration kDefaultCountInterval = 1s;
// ApplyOption refuses an --interval below this, which is what lets CheckComplete read a zero
// interval as one not given.
constexpr Duration kShortestInterval = 1us;

// 'text' in the language's quotes, a long one cut after its first 40 bytes
// (at a character's start).
std::string Quoted(std::string_view text) {
  // Words of up to 60 bytes are shown whole and longer ones cut to 40, so the shortened form drops
  // at least 21 bytes.
  constexpr std::size_t kLongestQuoted = 60;
  if (text.size() <= kLongestQuoted) {
    // TRANSLATORS: a word of the command line, quoted.
    return Format(Tr("'%s'"), {text});
  }
  std::size_t cut = 40;
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to the byte that
  // starts it. With a two-byte character at offsets 39 and 40, the cut becomes 39 and the whole
  // character is left out.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  // TRANSLATORS: the start of a long word of the command line, and its length.
  return Format(Tr("'%s…' (%s bytes)"), {text.substr(0, cut), std::to_string(text.size())});
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Above every base used here, so the test "digit < base" fails for any other character.
  return 99;
}

// A whole number written in decimal, 0x hexadecimal or 0b binary.
struct Number {
  bool is_number = false;              // only digits of its base
  std::optional<std::uint64_t> value;  // nothing when it passes 64 bits
};

// Has three outcomes: no number, a number past 64 bits (is_number without a value), and a value;
// callers choose their message by the difference. A sign, a space or a bare 0x makes it no number.
// A leading zero does not mean octal: 010 is ten.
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
    // Tested before multiplying, since unsigned arithmetic would wrap without notice. In decimal,
    // 1844674407370955161 can still take the digit 5, which gives UINT64_MAX, but not 6, for which
    // the limit drops to 1844674407370955160.
    if (value > (UINT64_MAX - digit) / static_cast<std::uint64_t>(base)) {
      return number;
    }
    value = value * static_cast<std::uint64_t>(base) + digit;
  }
  number.value = value;
  return number;
}

// For pin numbers and counts, which take no prefix: 0x0b gives nothing here, though ParseNumber
// reads it as 11. The result does not tell a malformed text from one past 64 bits.
std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X") || text.starts_with("0b") ||
      text.starts_with("0B")) {
    return std::nullopt;
  }
  return ParseNumber(text).value;
}

// Needs at least one character after "pin" but does not look at it, so pinx passes and ParsePin
// gets to explain what a pin is.
bool StartsWithPin(std::string_view text) {
  return text.size() > 3 && (text[0] == 'p' || text[0] == 'P') &&
         (text[1] == 'i' || text[1] == 'I') && (text[2] == 'n' || text[2] == 'N');
}

// A pin as a user names it: pinN (any case) or its line's name ("busy").
bool IsPinWord(std::string_view word) {
  // The range is not tested: pin99 counts as a pin word too, and the limits are left to ParsePin.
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
  // Ground pins pass the range check above on purpose, so that they get a message of their own
  // instead of being called no pin.
  if (!IsSignalPin(pin)) {
    throw UsageError(Format(Tr("pin %s is ground (pins 18 to 25 of the connector are tied to "
                               "earth) and carries no signal."),
                            {std::to_string(pin)}));
  }
  return pin;
}

// pinN=0|1 (and for set pinN=toggle); the pin is an output.
void AddPinLevel(Invocation& invocation, std::string_view text, bool may_toggle) {
  const auto equals = text.find('=');
  // Without an "=" the position is npos and substr takes the whole word, so a wrong pin is
  // reported before a missing level. Nothing is stored until the pin, its direction, the level and
  // the duplicates have all been checked.
  const unsigned pin = ParsePin(text.substr(0, equals));
  if (IsInputPin(pin)) {
    throw UsageError(Format(Tr("pin %s (%s) is an input: the devices connected to it set it, "
                               "and it cannot be written. The data pins 2 to 9 and the control "
                               "pins 1, 14, 16 and 17 take writes."),
                            {std::to_string(pin), PinName(pin)}));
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
  // Both lists are searched, since a pin is either set or toggled: pin2=1 pin2=toggle is refused
  // like pin2=1 pin2=0. Pins are compared by number, so one given as pinN and again by its
  // signal's name is caught as well.
  const bool twice = std::find(invocation.toggled.begin(), invocation.toggled.end(), pin) !=
                         invocation.toggled.end() ||
                     std::any_of(invocation.pin_levels.begin(), invocation.pin_levels.end(),
                                 [pin](const PinLevel& earlier) { return earlier.pin == pin; });
  if (twice) {
    throw UsageError(Format(Tr("pin %s is given twice."), {std::to_string(pin)}));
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
    // No mask means the register is written whole.
    return {reg, ByteOrThrow(text, what), std::nullopt};
  }
  if (!may_mask) {
    throw UsageError(
        Format(Tr("%s %s: a pulse writes its register whole; a mask (/0x0f) is for set."),
               {what, Quoted(text)}));
  }
  const std::uint8_t value = ByteOrThrow(text.substr(0, slash), what);
  // 0x5a/0x0f gives the value 0x5a with the mask 0x0f: the low four bits become 1010 and the high
  // four stay. Only the first slash splits the text; a second one stays in the mask and fails
  // there as no number.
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
    throw UsageError(Format(Tr("%s is no register that takes writes: data and control do (the "
                               "devices connected set the status register)."),
                            {Quoted(text.substr(0, equals))}));
  }
  // The word has an "=" by now: AddWriteArgument deals with words without one before it calls
  // this.
  return ParseMaskedValue(*reg, text.substr(equals + 1),
                          Format(Tr("the value of %s"), {RegisterKey(*reg)}), may_mask);
}

// Matches the exact spelling only. The reference is to an entry of the Commands() table, and
// ParseCommandLine keeps its address for the whole parse, so the table must outlive it. The names
// gathered on the way serve only the error message.
const CommandSpec& CommandNamed(std::string_view word) {
  std::string names;
  for (const CommandSpec& command : Commands()) {
    if (command.name == word) {
      return command;
    }
    names += (names.empty() ? "" : ", ") + std::string(command.name);
  }
  throw UsageError(Format(Tr("unknown command %s. Commands: %s."), {Quoted(word), names}));
}

void AddUnique(std::vector<unsigned>& pins, const std::vector<unsigned>& more) {
  for (const unsigned pin : more) {
    // Pins keep the order of their first mention, and a repeated one is dropped without an error,
    // unlike in set, pulse and board.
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
  // Whatever is neither "pins" nor a register ends here, so ParsePin's exception is the answer to
  // an unknown word.
  return {ParsePin(word)};
}

void AddReading(Invocation& invocation, std::string_view word) {
  if (word == "direction") {
    invocation.readings.push_back({std::nullopt, {}, true});
    return;
  }
  if (const auto reg = RegisterNamed(word)) {
    invocation.readings.push_back({*reg, {}});
    return;
  }
  // A word that merely begins with "pin" is let through too, so that pin99 or pinx gets ParsePin's
  // message about pins and not the list of what get reads.
  if (word != "pins" && !IsPinWord(word) && !StartsWithPin(word)) {
    throw UsageError(
        Format(Tr("get reads data, status, control, direction, pins or single pins (pin11, busy), "
                  "not %s."),
               {Quoted(word)}));
  }
  invocation.readings.push_back({std::nullopt, PinsNamed(word)});
}

// What set and pulse write: one byte, registers by name, pins, or (set only)
// the lines of standard input.
void AddWriteArgument(Invocation& invocation, std::string_view word, std::string_view command) {
  const bool set = command == "set";
  // What earlier words stored decides what may follow: pins go only with pins, and "-" excludes
  // values, registers and pins. The direction is in neither flag, so direction=in can stand beside
  // any of these forms.
  const bool has_pins = !invocation.pin_levels.empty() || !invocation.toggled.empty();
  const bool single = !invocation.registers.empty() || invocation.from_input;
  const char* const forms = set ? Tr("set writes one value, or registers (data=V control=V), or "
                                     "single pins (pinN=0|1), or reads the values from standard "
                                     "input (-); %s is one too many.")
                                : Tr("pulse takes one value, or a register (control=V), or single "
                                     "pins (pinN=0|1); %s is one too many.");
  const auto extra = [&] { return UsageError(Format(forms, {Quoted(word)})); };
  if (word.find('=') == std::string_view::npos) {
    // Asked before the word is read as a value, so that "set busy" is told a level is missing and
    // not that busy is no number.
    if (IsPinWord(word)) {
      throw UsageError(
          Format(set ? Tr("%1$s needs the level the pin goes to: %2$s=1 or %2$s=0, or %2$s=toggle.")
                     : Tr("%1$s needs the level the pin goes to: %2$s=1 or %2$s=0."),
                 {Quoted(word), word}));
    }
    if (single || has_pins) {
      throw extra();
    }
    // For pulse, "-" falls through to the value parser and is refused as no number.
    if (word == "-" && set) {
      invocation.from_input = true;
    } else {
      // A bare value is stored as the data register, so "set 0x5a data=1" is later caught as data
      // given twice.
      invocation.registers.push_back(ParseMaskedValue(
          Register::kData, word, set ? Tr("the value") : Tr("the pulse's value"), set));
    }
    return;
  }
  const std::string_view key = word.substr(0, word.find('='));
  if (key == "direction" && set) {
    const std::string_view direction = word.substr(key.size() + 1);
    if (direction != "in" && direction != "out") {
      throw UsageError(Format(Tr("direction is in (the data lines as inputs) or out, not %s."),
                              {Quoted(direction)}));
    }
    if (invocation.data_inputs) {
      throw UsageError(Tr("direction is given twice."));
    }
    invocation.data_inputs = direction == "in";
    return;
  }
  // Register names win over pins. A word beginning with "pin" goes to AddPinLevel even when its
  // number is wrong, so pin99=1 is answered about pins; the rest reaches ParseRegisterValue, which
  // lists what is accepted.
  if (!RegisterNamed(key) && (IsPinWord(key) || StartsWithPin(key))) {
    if (single) {
      throw extra();
    }
    AddPinLevel(invocation, word, set);
    return;
  }
  // Parsed before the clashes are tested, so a bad name or byte is reported ahead of one word too
  // many.
  const RegisterValue value = ParseRegisterValue(word, set);
  // pulse drives a single register, while set may name several, each once.
  const bool pulse_has_one = !set && !invocation.registers.empty();
  if (invocation.from_input || has_pins || pulse_has_one) {
    throw extra();
  }
  for (const RegisterValue& earlier : invocation.registers) {
    if (earlier.reg == value.reg) {
      throw UsageError(Format(Tr("the register %s is given twice."), {RegisterKey(value.reg)}));
    }
  }
  invocation.registers.push_back(value);
}

// Compares the spelling whole, so the caller first cuts off "=VALUE" or whatever follows -x. Null
// means no such option.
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
  // ParseDecimal gives nothing both for a malformed text and for a number past 64 bits; digits
  // alone mean the second. So 18446744073709551616 is told the largest count, while 12x, 0x10 and
  // 0 are told to be whole numbers from 1 up.
  const bool digits_only = !text.empty() && std::all_of(text.begin(), text.end(),
                                                        [](char c) { return DigitValue(c) < 10; });
  if (!count && digits_only) {
    throw UsageError(
        Format(Tr("%s %s: at most %s."), {option, Quoted(text), std::to_string(UINT64_MAX)}));
  }
  if (!count || *count == 0) {
    throw UsageError(
        Format(Tr("%s %s: %s is a whole number from 1 up."), {option, Quoted(text), what}));
  }
  return *count;
}

// board set|pulse, then pinN=0|1 of the status pins, each once.
void AddBoardArgument(Invocation& invocation, std::string_view word) {
  // The action stays empty until the first word after board fills it, which is how that word is
  // told from the pin levels after it.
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
  // The reverse of AddPinLevel's test: what the port reads is what the board drives.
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
  // The board has no toggle, so this one list holds all the pins given so far.
  for (const PinLevel& earlier : invocation.board_levels) {
    if (earlier.pin == pin) {
      throw UsageError(Format(Tr("pin %s is given twice."), {std::to_string(pin)}));
    }
  }
  invocation.board_levels.push_back({pin, level == "1"});
}

// Checks each value by itself; how options bear on one another is left to CheckComplete. An option
// given twice is no error: the later value replaces the earlier. The value is empty for options
// that take none.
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
        throw UsageError(
            Format(Tr("--backend %s: the ways to a port are %s."), {Quoted(value), names}));
      }
      // The name is only checked above and kept as text, not as the Backend it stands for.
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
        throw UsageError(Tr("--width cannot be 0: the shortest pulse is 1 ns (0.001us)."));
      }
      invocation.width = ParseDuration(value, name);
      // 0ms and 0.000us carry a unit, so they pass the test above and come back from ParseDuration
      // as zero, which it accepts.
      if (invocation.width == Duration::zero()) {
        throw UsageError(Tr("--width cannot be 0: the shortest pulse is 1 ns (0.001us)."));
      }
      break;
    case OptionId::kRest:
      invocation.rest = ByteOrThrow(value, name);
      break;
    case OptionId::kRepeat:
      invocation.repeat = PositiveCount(value, name, Tr("the number of pulses"));
      break;
    case OptionId::kEvery:
      // Zero is not refused here: CheckComplete does it, since zero is never longer than the
      // width.
      invocation.every = ParseDuration(value, name);
      break;
    case OptionId::kTimestamps:
      invocation.timestamps = true;
      break;
    case OptionId::kInterval:
      invocation.interval = ParseDuration(value, name);
      // ParseDuration works down to 1 ns, so 0.5us is a valid duration of 500 ns and has to be
      // turned down here.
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
      invocation.events = PositiveCount(value, name, Tr("the number of changes"));
      break;
    // Nothing to store: ParseCommandLine's first pass has already answered these when they stand
    // before "--".
    case OptionId::kHelp:
    case OptionId::kVersion:
      break;
  }
}

// What the table cannot say: the values each command needs, and the defaults.
void CheckComplete(Invocation& invocation, std::string_view command_name,
                   const std::vector<OptionId>& given) {
  // Goes by the options typed and not by their values, so a value equal to the default still
  // counts as given.
  const auto was_given = [&](OptionId id) {
    return std::find(given.begin(), given.end(), id) != given.end();
  };
  for (const OptionSpec& option : Options()) {
    // The table ties a required option to a command, not to an action, so board set is exempted
    // here from what board pulse must have.
    const bool board_set =
        invocation.command == Command::kBoard && invocation.board_action == "set";
    if (option.required && (option.commands & CommandBit(invocation.command)) != 0 &&
        !was_given(option.id) && !board_set) {
      throw UsageError(Format(Tr("%s needs %s %s."),
                              {command_name, OptionName(option), TrLiteral(option.value_name)}));
    }
  }
  switch (invocation.command) {
    case Command::kGet:
      if (invocation.readings.empty()) {
        // A bare get reads the three registers, in this order.
        for (const Register reg : {Register::kData, Register::kStatus, Register::kControl}) {
          invocation.readings.push_back({reg, {}});
        }
      }
      break;
    case Command::kSet:
      // One of these is enough, and direction=in alone counts as something to set.
      if (invocation.registers.empty() && !invocation.from_input && invocation.pin_levels.empty() &&
          invocation.toggled.empty() && !invocation.data_inputs) {
        throw UsageError(
            Tr("set needs a value (set 0x5a), a register (set control=0x0b), pins (set pin2=1) "
               "or - to read the values from standard input."));
      }
      break;
    case Command::kPulse:
      // The toggled pins are not looked at, because AddPinLevel never stores any for pulse.
      if (invocation.registers.empty() && invocation.pin_levels.empty()) {
        throw UsageError(
            Tr("pulse needs the pulse's value (pulse 0xff --width 10ms) or its pins (pulse "
               "pin1=0 --width 1ms)."));
      }
      if (invocation.rest && !invocation.pin_levels.empty()) {
        throw UsageError(
            Tr("--rest is the value of a register after its pulse; pins go back to the level they "
               "had by themselves."));
      }
      // A single pulse has no next one to space, so --every is needed only from two up.
      if (invocation.repeat > 1 && !was_given(OptionId::kEvery)) {
        throw UsageError(Format(Tr("a train of pulses (--repeat %s) needs --every: from the start "
                                   "of one pulse to that of the next."),
                                {std::to_string(invocation.repeat)}));
      }
      // Equal times are refused too: with --width 1ms --every 1ms the next pulse would start the
      // moment the last one ends, leaving no gap between them. This holds even for a single pulse.
      if (was_given(OptionId::kEvery) && invocation.every <= invocation.width) {
        throw UsageError(
            Tr("--every must be longer than --width: else a pulse starts before the one before "
               "it has ended, and they run together."));
      }
      break;
    case Command::kWatch:
      // Once the default is filled in below, the interval itself no longer shows whether the user
      // chose it.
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
      // Options are accepted by command, so these three also get through for board set and are
      // turned down here, where the action is known.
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
    // The remaining commands need nothing beyond the required options checked above.
    default:
      break;
  }
}

}  // namespace

// Gives nothing alike for a text that is no number (12x), one above 255 (256, 0x100) and one past
// 64 bits; ByteOrThrow tells them apart where a message is needed.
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
  // The text is parsed again only to choose the message: 300 and -1 are numbers that do not fit,
  // 0x5g is none. The caller's "what" opens the sentence, so it must read as the name of the
  // value.
  throw UsageError(Format(ParseNumber(digits).is_number
                              ? Tr("%s %s does not fit in a byte: a byte is 0 to 255 (0x00 to "
                                   "0xff).")
                              : Tr("%s %s is not a number: write it in decimal (90), hexadecimal "
                                   "(0x5a) or binary (0b01011010)."),
                          {what, Quoted(text)}));
}

Duration ParseDuration(std::string_view text, std::string_view option) {
  // The option and its value, then what is wrong with it.
  const auto refused = [&](const char* format) {
    return UsageError(Format(format, {option, Quoted(text)}));
  };
  // "--" or "-x" is no duration at all, "-5ms" a negative one.
  if (text.starts_with("-") && text.size() > 1 && text[1] >= '0' && text[1] <= '9') {
    throw refused(Tr("%s %s: a duration cannot be negative."));
  }
  // The unit starts at the first character that is neither digit nor point: 1.5ms splits into 1.5
  // and ms, then into whole 1 and fraction 5. Without a unit the amount is the whole text and
  // per_unit stays 0, which refuses it below.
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
  // Both sides of a point need digits, so .5s and 5.s are refused. A second point ends up in the
  // fraction, which is where 1.2.3s fails.
  const bool well_formed = per_unit != 0 && !whole.empty() &&
                           (point == std::string_view::npos ||
                            (!fraction.empty() && fraction.find('.') == std::string_view::npos));
  if (!well_formed) {
    throw refused(
        Tr("%s %s: a duration is a number with its unit, us, ms or s (500us, 1.5ms, "
           "0.5s)."));
  }
  // Only digits can be in it by now, so a missing value means a number past 64 bits.
  const Number whole_number = ParseNumber(whole);
  // The limit counted in the unit given: 86,400 for s, 86,400,000 for ms. Testing it before the
  // multiplication below keeps that from overflowing.
  const auto longest_units = static_cast<std::uint64_t>(kLongestDuration.count() / per_unit);
  if (!whole_number.value || *whole_number.value > longest_units) {
    throw refused(Tr("%s %s: that is more than 24 hours."));
  }
  // The fraction, digit by digit, in nanoseconds; finer than that is refused.
  std::int64_t fraction_ns = 0;
  // What one unit of the current digit's place is worth, kept in whole numbers so that no rounding
  // creeps in. For 1.5ms it drops from 1,000,000 to 100,000 and the 5 adds 500,000 ns. For us it
  // reaches 1 after three digits: 1.0000us is still accepted, 1.0005us is not.
  std::int64_t scale = per_unit;
  for (const char digit : fraction) {
    if (scale == 1) {
      if (digit != '0') {
        throw refused(Tr("%s %s: the finest duration is 1 ns (0.001us)."));
      }
      continue;
    }
    scale /= 10;
    fraction_ns += (digit - '0') * scale;
  }
  const Duration duration(static_cast<std::int64_t>(*whole_number.value) * per_unit + fraction_ns);
  // The check above saw only the whole part: 86400.5s passes it with exactly 24 hours and is
  // caught here by its fraction.
  if (duration > kLongestDuration) {
    throw refused(Tr("%s %s: that is more than 24 hours."));
  }
  return duration;
}

// Takes the words after the program's name, since the first one that is no option is read as the
// command.
Invocation ParseCommandLine(const std::vector<std::string_view>& arguments) {
  Invocation invocation;
  // Help and version win over everything else before "--".
  for (const Command wanted : {Command::kHelp, Command::kVersion}) {
    // The whole line is searched for help before version, so --version --help gives help. This
    // pass does not know which options take a value, so a --help standing where a value belongs
    // counts as well. Nothing else on the line is checked once one is found.
    for (const std::string_view argument : arguments) {
      if (argument == "--") {
        break;
      }
      // Looked up uncut, so a spelling with a value attached is not matched here and is left to
      // the second pass.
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
  // The step is taken inside the loop, because an option may also use up the word after it.
  for (std::size_t next = 0; next < arguments.size();) {
    const std::string_view argument = arguments[next++];
    // Must come before IsOption, which would take "--" for an option. Only the first one ends the
    // options; a later one is an ordinary argument.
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
        // Commands without a case above take options only.
        default:
          throw UsageError(Format(Tr("one argument too many: %s."), {Quoted(argument)}));
      }
      continue;
    }
    // --name, --name=VALUE, -x, -xVALUE.
    const bool is_long = argument.starts_with("--");
    // Only long options split at "=". After a short one it belongs to the value, so -n=5 carries
    // "=5".
    const auto equals = is_long ? argument.find('=') : std::string_view::npos;
    const std::string_view spelling = is_long ? argument.substr(0, equals) : argument.substr(0, 2);
    const OptionSpec* option = FindOption(spelling);
    // An option that is not for every command must follow the command's word, since before it
    // there is nothing to check the option against.
    if (option == nullptr ||
        (option->commands != kEveryCommand &&
         (command == nullptr || (option->commands & CommandBit(invocation.command)) == 0))) {
      throw UsageError(command != nullptr ? Format(Tr("unknown option %s for %s."),
                                                   {Quoted(argument), command->name})
                                          : Format(Tr("unknown option %s."), {Quoted(argument)}));
    }
    // Optional, to tell --name= from --name: the first carries an empty value, the second takes
    // the next word.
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
        // Taken whatever it looks like, even "--" or another option's name.
        value = arguments[next++];
      } else {
        throw UsageError(Format(Tr("%s needs a value."), {OptionName(*option)}));
      }
    } else if (attached) {
      throw UsageError(Format(Tr("%s takes no value."), {OptionName(*option)}));
    }
    ApplyOption(invocation, *option, value);
    given.push_back(option->id);
  }
  // Reached with no words at all, or with options alone.
  if (command == nullptr) {
    throw UsageError(Tr("the command is missing."));
  }
  CheckComplete(invocation, command->name, given);
  return invocation;
}

}  // namespace lptctl
