#include "lptctl/usage.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "lptctl/backends.hpp"
#include "lptctl/options.hpp"

namespace lptctl {
namespace {

constexpr std::size_t kHelpColumn = 24;
constexpr std::size_t kWidth = 86;

// The base addresses direct I/O reaches.
constexpr std::array<std::uint16_t, 3> kConventionalBases{0x378, 0x278, 0x3BC};

// "0x378, 0x278 y 0x3bc".
std::string ConventionalBases() {
  std::string text;
  for (std::size_t i = 0; i < kConventionalBases.size(); ++i) {
    char address[8];
    std::snprintf(address, sizeof address, "0x%03x", kConventionalBases[i]);
    text += (i == 0                               ? ""
             : i + 1 == kConventionalBases.size() ? " y "
                                                  : ", ") +
            std::string(address);
  }
  return text;
}

std::string_view BackendHelp(Backend backend) {
  switch (backend) {
    case Backend::kAuto:
      return "ppdev si hay dispositivo, si no acceso directo";
    case Backend::kPpdev:
      return "el controlador ppdev del núcleo (/dev/parportN)";
    case Backend::kDirect:
      return "ioperm, sin controlador; solo ";
    default:
      return "el puerto simulado (lptboard, sin hardware)";
  }
}

// The ways to a port, one a line as in a table: each its own entry in the
// manual page too.
std::string BackendTable() {
  std::string table;
  for (const Backend backend : kChoosableBackends) {
    std::string line = "  " + std::string(BackendName(backend));
    line += std::string(10 - line.size(), ' ') + std::string(BackendHelp(backend));
    if (backend == Backend::kDirect) {
      line += ConventionalBases();
    }
    table += line + "\n";
  }
  return table;
}

std::string BackendNames() {
  std::string names;
  for (const Backend backend : kChoosableBackends) {
    names += (names.empty() ? "" : "|") + std::string(BackendName(backend));
  }
  return names;
}

std::string Spelling(const OptionSpec& option) {
  std::string text = std::string(option.short_name);
  if (!option.long_name.empty()) {
    text += (text.empty() ? "" : ", ") + std::string(option.long_name);
  }
  if (!option.alias.empty()) {
    text += ", " + std::string(option.alias);
  }
  if (!option.value_name.empty()) {
    text += " " + std::string(option.value_name);
  }
  return text;
}

// Lines of a help text, each indented by `indent` spaces.
std::string Indented(std::string_view text, std::size_t indent) {
  std::string out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    out += std::string(indent, ' ') + std::string(text.substr(0, end)) + "\n";
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return out;
}

// Columns on a terminal: UTF-8 continuation bytes take none.
std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) {
    width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return width;
}

// One option: its spellings, then its help from kHelpColumn on.
std::string OptionEntry(const OptionSpec& option, std::string_view first_words) {
  const std::string spelling = "  " + Spelling(option);
  const std::string help = std::string(first_words) + std::string(option.help);
  const std::size_t width = DisplayWidth(spelling);
  if (width + 2 > kHelpColumn) {
    return spelling + "\n" + Indented(help, kHelpColumn);
  }
  const auto first_end = help.find('\n');
  std::string entry =
      spelling + std::string(kHelpColumn - width, ' ') + help.substr(0, first_end) + "\n";
  if (first_end != std::string::npos) {
    entry += Indented(std::string_view(help).substr(first_end + 1), kHelpColumn);
  }
  return entry;
}

// "pulse VALOR ... --width DURACIÓN [--rest VALOR]", broken at spaces.
std::string Synopsis(const CommandSpec& command) {
  std::vector<std::string> words{std::string(command.name)};
  if (!command.arguments.empty()) {
    words.emplace_back(command.arguments);
  }
  for (const OptionSpec& option : Options()) {
    if (option.commands == kEveryCommand || (option.commands & CommandBit(command.command)) == 0) {
      continue;
    }
    std::string word = std::string(OptionName(option));
    if (!option.value_name.empty()) {
      word += " " + std::string(option.value_name);
    }
    words.push_back(option.required ? word : "[" + word + "]");
  }
  std::string text = "  ";
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0 && text.size() - line_start + 1 + words[i].size() > kWidth) {
      text += "\n";
      line_start = text.size();
      text += "    ";
    } else if (i > 0) {
      text += " ";
    }
    text += words[i];
  }
  return text + "\n";
}

// "[watch, count] ": the commands that take an option.
std::string CommandsOf(const OptionSpec& option) {
  std::string names;
  for (const CommandSpec& command : Commands()) {
    if ((option.commands & CommandBit(command.command)) != 0) {
      names += (names.empty() ? "" : ", ") + std::string(command.name);
    }
  }
  return "[" + names + "] ";
}

}  // namespace

// "Uso: lptctl [-p PUERTO] [--backend auto|...] ORDEN [ARGUMENTOS]": the
// options of every command that take a value, in their shortest spelling.
std::string UsageLine() {
  std::string line = "Uso: lptctl";
  for (const OptionSpec& option : Options()) {
    if (option.commands != kEveryCommand || option.value_name.empty()) {
      continue;
    }
    const std::string_view spelling =
        option.short_name.empty() ? option.long_name : option.short_name;
    line += " [" + std::string(spelling) + " " +
            (option.id == OptionId::kBackend ? BackendNames() : std::string(option.value_name)) +
            "]";
  }
  return line + " ORDEN [ARGUMENTOS]\n";
}

std::string HelpText() {
  std::string help = UsageLine();
  help +=
      "\n"
      "Maneja un puerto paralelo (SPP) desde el terminal: dice qué puertos hay y por qué uno\n"
      "no funciona, lee y escribe sus registros y patillas, y vigila sus líneas.\n"
      "\n"
      "Órdenes:\n";
  for (const CommandSpec& command : Commands()) {
    help += Synopsis(command) + Indented(command.help, 6);
  }
  help += "\nOpciones de todas las órdenes:\n";
  for (const OptionSpec& option : Options()) {
    if (option.commands == kEveryCommand) {
      help += OptionEntry(option, "");
    }
  }
  help += "\nOpciones de cada orden:\n";
  for (const OptionSpec& option : Options()) {
    if (option.commands != kEveryCommand) {
      help += OptionEntry(option, CommandsOf(option));
    }
  }
  help +=
      "  --                    Termina las opciones: lo que sigue son argumentos.\n"
      "\n"
      "VALOR va de 0 a 255, en decimal (90), hexadecimal (0x5a) o binario (0b01011010);\n"
      "un cero delante no cambia la base: 010 es diez, en decimal.\n"
      "DURACIÓN es un número con su unidad, us, ms o s, y puede llevar decimales: 500us,\n"
      "1.5ms, 0.5s; a lo sumo 24 horas.\n"
      "Una opción con valor se escribe --width 10ms o --width=10ms; -n 5 o -n5.\n"
      "\n"
      "FORMA, la forma de llegar al puerto:\n";
  help += BackendTable();
  help +=
      "\n"
      "Patillas del conector de 25 patillas, por su nivel eléctrico (las inversiones del\n"
      "hardware ya deshechas):\n"
      "  datos (salidas)    2-9 D0-D7\n"
      "  estado (entradas)  10 ACK, 11 BUSY, 12 PAPER-OUT, 13 SELECT, 15 ERROR\n"
      "  control (salidas)  1 STROBE, 14 AUTOFD, 16 INIT, 17 SELECT-IN\n"
      "  masa               18-25\n"
      "PATILLA es pinN o el nombre de su señal, en mayúsculas o minúsculas: pin11, busy, D0.\n"
      "\n"
      "Lo escrito se queda: abrir el puerto no escribe nada, salir tampoco, y un valor\n"
      "puesto con set sigue en las patillas cuando lptctl termina (a diferencia de\n"
      "gpioset, que lo mantiene solo mientras se ejecuta). Ctrl+C o SIGTERM terminan\n"
      "watch en menos de 100 ms sin escribir nada. pulse y count terminan también con\n"
      "SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM y SIGPIPE, y pulse antes vuelve a poner\n"
      "el valor de reposo; una señal que ya se ignoraba al empezar (la de Ctrl+C en un\n"
      "trabajo en segundo plano) se sigue ignorando.\n"
      "\n"
      "Variables de entorno (las de la biblioteca de puertos):\n"
      "  PORTIO_BACKEND       La forma de llegar al puerto cuando no se da --backend.\n"
      "  PORTIO_SIM_FILE      El archivo del puerto simulado (por omisión\n"
      "                       $XDG_RUNTIME_DIR/portio-sim).\n"
      "  PORTIO_PORT_0x378    Asigna 0x378 (o 0x278, 0x3BC) a un dispositivo ppdev:\n"
      "                       PORTIO_PORT_0x378=/dev/parport2.\n"
      "  PORTIO_DIRECT_FORCE  Direcciones base en las que el acceso directo sigue aunque\n"
      "                       el firmware no anuncie ningún puerto (0x3bc).\n"
      "  PORTIO_TRACE         Un archivo al que se añade una línea por cada acceso al\n"
      "                       puerto: «out 0x378 0x08», «in 0x379 0x78».\n"
      "\n"
      "Estado de salida:\n"
      "  0  Hecho. doctor: este usuario puede manejar el puerto de alguna forma.\n"
      "  1  Ha fallado: el puerto no se puede usar (doctor: de ninguna forma), un valor de\n"
      "     set - no vale, la salida no se puede escribir, o pulse o count se han\n"
      "     interrumpido.\n"
      "  2  Orden mal escrita: se dice qué falla, con la línea de uso; nada llega al puerto.\n"
      "\n"
      "Ejemplos:\n"
      "  lptctl doctor\n"
      "  lptctl -p parport0 set 0x5a\n"
      "  lptctl set control=0x0b\n"
      "  lptctl set pin2=1 pin17=0\n"
      "  lptctl set D0=toggle\n"
      "  lptctl set data=0x05/0x0f\n"
      "  lptctl get pin11 pin15\n"
      "  lptctl get busy ack\n"
      "  lptctl pulse pin1=0 --width 1ms\n"
      "  lptctl pulse 0x01 --width 10ms --repeat 100 --every 1s --timestamps\n"
      "  lptctl watch status -n 1\n";
  return help;
}

}  // namespace lptctl
