#include "lptctl/command_line.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "port_backend.hpp"
#include "portio/text.hpp"

namespace lptctl {
namespace {

using namespace std::chrono_literals;
using portio::ParseUnsigned;

constexpr Duration kLongestDuration = std::chrono::hours(24);
constexpr Duration kDefaultWatchInterval = 10ms;
constexpr Duration kDefaultCountInterval = 1s;

std::string Quoted(std::string_view text) {
  return "«" + std::string(text) + "»";
}

// 90, 0x5a, 0b1011010: the number, or nothing when the text is none.
std::optional<std::uint64_t> ParseNumber(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) {
    return ParseUnsigned(text.substr(2), 16);
  }
  if (text.starts_with("0b") || text.starts_with("0B")) {
    return ParseUnsigned(text.substr(2), 2);
  }
  return ParseUnsigned(text, 10);
}

PortName ParsePort(std::string_view text) {
  PortName port{std::nullopt, "", std::string(text)};
  if (text.starts_with("/")) {
    port.device = text;
    return port;
  }
  if (text.starts_with("parport") && ParseUnsigned(text.substr(7), 10)) {
    port.device = "/dev/" + std::string(text);
    return port;
  }
  const auto number = ParseNumber(text);
  if (!number) {
    throw UsageError("el puerto " + Quoted(text) +
                     " no es una dirección (0x378, 888), un nombre del núcleo (parport1) ni un "
                     "dispositivo (/dev/parport1).");
  }
  if (*number == 0 || *number > 0xFFFF) {
    throw UsageError("la dirección " + Quoted(text) +
                     " no es una dirección de E/S: van de 0x1 a 0xffff.");
  }
  port.base = static_cast<std::uint16_t>(*number);
  return port;
}

// pinN, N from 1 to 25: the signal pin, or a message for a ground pin or none.
ConnectorPin ParsePin(std::string_view text) {
  const auto number = text.starts_with("pin") ? ParseUnsigned(text.substr(3), 10) : std::nullopt;
  if (!number || *number < 1 || *number > kLastPin) {
    throw UsageError(Quoted(text) + " no es una patilla del conector: se escriben pin1 a pin25.");
  }
  const auto pin = SignalPin(static_cast<int>(*number));
  if (!pin) {
    throw UsageError("la patilla " + std::to_string(*number) +
                     " es masa (las patillas 18 a 25 del conector están unidas a tierra) y no "
                     "lleva ninguna señal.");
  }
  return *pin;
}

PinLevel ParsePinLevel(std::string_view text) {
  const auto equals = text.find('=');
  const ConnectorPin pin = ParsePin(text.substr(0, equals));
  if (pin.IsInput()) {
    throw UsageError("la patilla " + std::to_string(pin.number) + " (" + std::string(pin.name) +
                     ") es una entrada: la fijan los dispositivos conectados y no se puede "
                     "escribir. Se escriben las patillas de datos 2 a 9 y las de control 1, 14, "
                     "16 y 17.");
  }
  const std::string_view level =
      equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1);
  if (level != "0" && level != "1") {
    throw UsageError(Quoted(text) + ": el nivel de una patilla es 0 o 1, como en pin" +
                     std::to_string(pin.number) + "=1.");
  }
  return {pin, level == "1"};
}

// The arguments after the program's name, options taken out wherever they are.
class ArgumentReader {
 public:
  explicit ArgumentReader(const std::vector<std::string_view>& arguments) : arguments_(arguments) {}

  bool Done() const { return next_ >= arguments_.size(); }
  std::string_view Take() { return arguments_[next_++]; }
  // The value of an option: "--width 10ms" or "--width=10ms".
  // attached: the text after "=", when the option had one.
  std::string_view ValueOf(std::string_view option, const std::string_view* attached) {
    if (attached != nullptr) {
      return *attached;
    }
    if (Done()) {
      throw UsageError("falta el valor de " + std::string(option) + ".");
    }
    return Take();
  }

 private:
  const std::vector<std::string_view>& arguments_;
  std::size_t next_ = 0;
};

// "-p", "--width=1ms"; not "-" (standard input) nor "-5" (a value, refused later).
bool IsOption(std::string_view argument) {
  return argument.size() > 1 && argument[0] == '-' && !(argument[1] >= '0' && argument[1] <= '9');
}

Command CommandNamed(std::string_view word) {
  if (word == "list") return Command::kList;
  if (word == "doctor") return Command::kDoctor;
  if (word == "get") return Command::kGet;
  if (word == "set") return Command::kSet;
  if (word == "pulse") return Command::kPulse;
  if (word == "watch") return Command::kWatch;
  if (word == "count") return Command::kCount;
  throw UsageError("orden desconocida " + Quoted(word) +
                   ". Órdenes: list, doctor, get, set, pulse, watch, count.");
}

std::vector<ConnectorPin> PinsOf(Register reg) {
  std::vector<ConnectorPin> pins;
  for (const ConnectorPin& pin : kSignalPins) {
    if (pin.reg == reg) {
      pins.push_back(pin);
    }
  }
  return pins;
}

void AddWatched(Invocation& invocation, std::string_view word) {
  std::vector<ConnectorPin> pins;
  if (word == "status") {
    pins = PinsOf(Register::kStatus);
  } else if (word == "data") {
    pins = PinsOf(Register::kData);
  } else if (word == "control") {
    pins = PinsOf(Register::kControl);
  } else if (word == "pins") {
    pins.assign(kSignalPins.begin(), kSignalPins.end());
  } else {
    pins.push_back(ParsePin(word));
  }
  for (const ConnectorPin& pin : pins) {
    bool known = false;
    for (const ConnectorPin& watched : invocation.watched) {
      known = known || watched.number == pin.number;
    }
    if (!known) {
      invocation.watched.push_back(pin);
    }
  }
}

void AddReading(Invocation& invocation, std::string_view word) {
  if (word == "data") {
    invocation.readings.push_back(Reading::kData);
  } else if (word == "status") {
    invocation.readings.push_back(Reading::kStatus);
  } else if (word == "control") {
    invocation.readings.push_back(Reading::kControl);
  } else if (word == "pins") {
    invocation.readings.push_back(Reading::kPins);
  } else {
    throw UsageError("get lee data, status, control o pins, no " + Quoted(word) + ".");
  }
}

void AddSetArgument(Invocation& invocation, std::string_view word) {
  const bool has_value = invocation.value || invocation.from_input;
  if (word == "-" || word.find('=') == std::string_view::npos) {
    if (has_value || !invocation.pin_levels.empty()) {
      throw UsageError(
          "set escribe un solo valor, o patillas sueltas (pinN=0|1), o lee los "
          "valores de la entrada estándar (-); " +
          Quoted(word) + " sobra.");
    }
    if (word == "-") {
      invocation.from_input = true;
    } else {
      invocation.value = ByteOrThrow(word, "el valor");
    }
    return;
  }
  if (has_value) {
    throw UsageError("set escribe un valor o patillas sueltas, no las dos cosas: " + Quoted(word) +
                     " sobra.");
  }
  const PinLevel pin_level = ParsePinLevel(word);
  for (const PinLevel& earlier : invocation.pin_levels) {
    if (earlier.pin.number == pin_level.pin.number) {
      throw UsageError("la patilla " + std::to_string(pin_level.pin.number) +
                       " aparece dos veces.");
    }
  }
  invocation.pin_levels.push_back(pin_level);
}

// Which options each command takes, besides -p and --backend.
bool Accepts(Command command, std::string_view option) {
  switch (command) {
    case Command::kList:
      return option == "--json";
    case Command::kDoctor:
      return option == "--claim";
    case Command::kGet:
      return option == "--numeric";
    case Command::kPulse:
      return option == "--width" || option == "--rest";
    case Command::kWatch:
      return option == "--interval" || option == "-n";
    case Command::kCount:
      return option == "--interval";
    default:
      return false;
  }
}

void CheckComplete(Invocation& invocation, bool width_given) {
  switch (invocation.command) {
    case Command::kGet:
      if (invocation.readings.empty()) {
        invocation.readings = {Reading::kData, Reading::kStatus, Reading::kControl};
      }
      break;
    case Command::kSet:
      if (!invocation.value && !invocation.from_input && invocation.pin_levels.empty()) {
        throw UsageError(
            "set necesita un valor (set 0x5a), patillas (set pin2=1) o - para leer "
            "los valores de la entrada estándar.");
      }
      break;
    case Command::kPulse:
      if (!invocation.value) {
        throw UsageError("pulse necesita el valor del pulso: pulse 0xff --width 10ms.");
      }
      if (!width_given) {
        throw UsageError("pulse necesita la duración del pulso: --width 10ms.");
      }
      break;
    case Command::kWatch:
      if (invocation.watched.empty()) {
        AddWatched(invocation, "status");
      }
      if (invocation.interval == Duration::zero()) {
        invocation.interval = kDefaultWatchInterval;
      }
      break;
    default:
      break;
  }
}

}  // namespace

std::optional<std::uint8_t> ParseByte(std::string_view text) {
  const auto number = ParseNumber(text);
  if (!number || *number > 0xFF) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(*number);
}

std::uint8_t ByteOrThrow(std::string_view text, std::string_view what) {
  if (const auto value = ParseByte(text)) {
    return *value;
  }
  const bool is_number = ParseNumber(text).has_value();
  throw UsageError(std::string(what) + " " + Quoted(text) +
                   (is_number ? " no cabe en un byte: va de 0 a 255 (0x00 a 0xff)."
                              : " no es un número: se escribe en decimal (90), hexadecimal "
                                "(0x5a) o binario (0b01011010)."));
}

Duration ParseDuration(std::string_view text, std::string_view option) {
  const std::string problem = std::string(option) + " " + Quoted(text);
  if (text.starts_with("-")) {
    throw UsageError(problem + ": una duración no puede ser negativa.");
  }
  const auto unit_start = text.find_first_not_of("0123456789");
  const std::string_view unit =
      unit_start == std::string_view::npos ? std::string_view() : text.substr(unit_start);
  const auto count = ParseUnsigned(text.substr(0, unit_start), 10);
  std::uint64_t per_unit = 0;
  if (unit == "us") {
    per_unit = 1;
  } else if (unit == "ms") {
    per_unit = 1000;
  } else if (unit == "s") {
    per_unit = 1000000;
  }
  if (!count || per_unit == 0) {
    throw UsageError(problem +
                     ": una duración es un número entero con su unidad, us, ms o s (500us, "
                     "10ms, 1s).");
  }
  if (*count > static_cast<std::uint64_t>(kLongestDuration.count()) / per_unit) {
    throw UsageError(problem + ": es más de 24 horas.");
  }
  return Duration(static_cast<Duration::rep>(*count * per_unit));
}

Invocation ParseCommandLine(const std::vector<std::string_view>& arguments) {
  Invocation invocation;
  bool has_command = false;
  std::string_view command_word;
  bool width_given = false;
  ArgumentReader reader(arguments);
  // Help and version win over everything else on the line.
  for (std::string_view argument : arguments) {
    if (argument == "-h" || argument == "--help" || argument == "--ayuda") {
      invocation.command = Command::kHelp;
      return invocation;
    }
  }
  for (std::string_view argument : arguments) {
    if (argument == "--version") {
      invocation.command = Command::kVersion;
      return invocation;
    }
  }
  while (!reader.Done()) {
    const std::string_view argument = reader.Take();
    if (!IsOption(argument)) {
      if (!has_command) {
        invocation.command = CommandNamed(argument);
        command_word = argument;
        has_command = true;
        continue;
      }
      switch (invocation.command) {
        case Command::kGet:
          AddReading(invocation, argument);
          break;
        case Command::kSet:
          AddSetArgument(invocation, argument);
          break;
        case Command::kPulse:
          if (invocation.value) {
            throw UsageError("pulse lleva un solo valor; " + Quoted(argument) + " sobra.");
          }
          invocation.value = ByteOrThrow(argument, "el valor del pulso");
          break;
        case Command::kWatch:
          AddWatched(invocation, argument);
          break;
        default:
          throw UsageError("argumento de más: " + Quoted(argument) + ".");
      }
      continue;
    }
    const auto equals = argument.find('=');
    const std::string_view option = argument.substr(0, equals);
    const std::string_view attached_text =
        equals == std::string_view::npos ? std::string_view() : argument.substr(equals + 1);
    const std::string_view* attached = equals == std::string_view::npos ? nullptr : &attached_text;
    if (option == "-p" || option == "--port") {
      invocation.port = ParsePort(reader.ValueOf(option, attached));
      continue;
    }
    if (option == "--backend") {
      const std::string_view name = reader.ValueOf(option, attached);
      if (std::find(portio::kBackendNames.begin(), portio::kBackendNames.end(), name) ==
          portio::kBackendNames.end()) {
        throw UsageError("--backend " + Quoted(name) +
                         ": las formas de llegar al puerto son auto, ppdev, direct y sim.");
      }
      invocation.backend = name;
      continue;
    }
    if (!has_command || !Accepts(invocation.command, option)) {
      throw UsageError("opción desconocida " + Quoted(argument) +
                       (has_command ? " para " + std::string(command_word) : std::string()) + ".");
    }
    const bool takes_value =
        option == "--width" || option == "--rest" || option == "--interval" || option == "-n";
    if (!takes_value && attached != nullptr) {
      throw UsageError(std::string(option) + " no lleva valor.");
    }
    if (option == "--json") {
      invocation.json = true;
    } else if (option == "--claim") {
      invocation.claim = true;
    } else if (option == "--numeric") {
      invocation.numeric = true;
    } else if (option == "--width") {
      invocation.width = ParseDuration(reader.ValueOf(option, attached), option);
      width_given = true;
    } else if (option == "--rest") {
      invocation.rest = ByteOrThrow(reader.ValueOf(option, attached), "--rest");
    } else if (option == "--interval") {
      invocation.interval = ParseDuration(reader.ValueOf(option, attached), option);
      if (invocation.interval == Duration::zero()) {
        throw UsageError("--interval no puede ser 0: el intervalo más corto es 1us.");
      }
    } else if (option == "-n") {
      const std::string_view text = reader.ValueOf(option, attached);
      const auto events = ParseUnsigned(text, 10);
      if (!events || *events == 0) {
        throw UsageError("-n " + Quoted(text) +
                         ": el número de cambios es un entero de 1 en "
                         "adelante.");
      }
      invocation.events = *events;
    }
  }
  if (!has_command) {
    throw UsageError("falta la orden.");
  }
  if (invocation.command == Command::kCount && invocation.interval == Duration::zero()) {
    invocation.interval = kDefaultCountInterval;
  }
  CheckComplete(invocation, width_given);
  return invocation;
}

}  // namespace lptctl
