/*
 * Builds the usage line and the full help from the tables of commands and options, and returns
 * them as strings without printing. HelpText begins with UsageLine, gives a synopsis and help for
 * each command, then goes through the options twice: first those of every command, then the
 * others, with the commands that take them. Fixed paragraphs on values, pins, environment and exit
 * status follow. An entry added to a table thus reaches the lists without a change here.
 */
#include "lptctl/usage.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "lptctl/backends.hpp"
#include "lptctl/options.hpp"
#include "lptctl/translation.hpp"

namespace lptctl {
namespace {

// Option help starts after this many columns; kWidth limits the synopsis lines, not the other
// texts.
constexpr std::size_t kHelpColumn = 24;
constexpr std::size_t kWidth = 86;

// The base addresses direct I/O reaches.
constexpr std::array<std::uint16_t, 3> kConventionalBases{0x378, 0x278, 0x3BC};

// "0x378, 0x278 and 0x3bc".
std::string ConventionalBases() {
  std::array<std::string, kConventionalBases.size()> addresses;
  for (std::size_t i = 0; i < kConventionalBases.size(); ++i) {
    // Even the largest 16-bit value, 0xffff, takes six characters and the final null. Digits come
    // out in small letters, so 0x3BC reads 0x3bc.
    char address[8];
    std::snprintf(address, sizeof address, "0x%03x", kConventionalBases[i]);
    addresses[i] = address;
  }
  // TRANSLATORS: the three base addresses direct I/O reaches.
  return Format(Tr("%s, %s and %s"), {addresses[0], addresses[1], addresses[2]});
}

std::string_view BackendHelp(Backend backend) {
  switch (backend) {
    case Backend::kAuto:
      return Tr("ppdev when there is a device, else direct access");
    case Backend::kPpdev:
      return Tr("the kernel's ppdev driver (/dev/parportN)");
    case Backend::kDirect:
      // The sentence ends in a space because BackendTable completes it with the addresses.
      return Tr("ioperm, without a driver; only ");
    default:
      return Tr("the simulated port (lptboard, no hardware)");
  }
}

// The ways to a port, one a line as in a table: each its own entry in the
// manual page too.
std::string BackendTable() {
  std::string table;
  for (const Backend backend : kChoosableBackends) {
    std::string line = "  " + std::string(BackendName(backend));
    // Descriptions start at column 10: a name of five letters makes a line of 7 and gets three
    // spaces. With the indent of two, a name may have at most eight characters; beyond that the
    // unsigned subtraction would wrap around to a huge count.
    line += std::string(10 - line.size(), ' ') + std::string(BackendHelp(backend));
    if (backend == Backend::kDirect) {
      line += ConventionalBases();
    }
    table += line + "\n";
  }
  return table;
}

// Joined with bars for the usage line, in the order of kChoosableBackends, as in the table.
std::string BackendNames() {
  std::string names;
  for (const Backend backend : kChoosableBackends) {
    names += (names.empty() ? "" : "|") + std::string(BackendName(backend));
  }
  return names;
}

// Joins the short name, long name and alias with commas, then the value's name after a space. An
// option without a short name starts directly with its long one. The alias gets its comma
// unconditionally, so it needs another spelling before it.
std::string Spelling(const OptionSpec& option) {
  std::string text = std::string(option.short_name);
  if (!option.long_name.empty()) {
    text += (text.empty() ? "" : ", ") + std::string(option.long_name);
  }
  if (!option.alias.empty()) {
    text += ", " + std::string(option.alias);
  }
  if (!option.value_name.empty()) {
    text += " " + std::string(TrLiteral(option.value_name));
  }
  return text;
}

// Lines of a help text, each indented by `indent` spaces.
std::string Indented(std::string_view text, std::size_t indent) {
  // A line break at the end of the text adds no empty line, and a missing one is supplied: "a\nb"
  // and "a\nb\n" give the same two lines. Empty text gives nothing.
  std::string out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    out += std::string(indent, ' ') + std::string(text.substr(0, end)) + "\n";
    // Without a further line break the rest was just taken, so the view is emptied to end the
    // loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return out;
}

// Columns on a terminal: UTF-8 continuation bytes take none.
std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) {
    // Continuation bytes have the top bits 10, which the mask 0xC0 isolates. An é, two bytes in
    // UTF-8, therefore counts once.
    width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return width;
}

// One option: its spellings, then its help from kHelpColumn on.
std::string OptionEntry(const OptionSpec& option, std::string_view first_words) {
  const std::string spelling = "  " + Spelling(option);
  const std::string help = std::string(first_words) + std::string(TrLiteral(option.help));
  // Value names are translated and may hold letters of several bytes, so the padding counts
  // columns, not bytes.
  const std::size_t width = DisplayWidth(spelling);
  // At least two spaces must part spelling and help: a width of 22 still fits on the line, while
  // at 23 the help starts on the next one.
  if (width + 2 > kHelpColumn) {
    return spelling + "\n" + Indented(help, kHelpColumn);
  }
  const auto first_end = help.find('\n');
  std::string entry =
      spelling + std::string(kHelpColumn - width, ' ') + help.substr(0, first_end) + "\n";
  // The first help line stands beside the spelling; the ones after it are indented to the same
  // column.
  if (first_end != std::string::npos) {
    entry += Indented(std::string_view(help).substr(first_end + 1), kHelpColumn);
  }
  return entry;
}

// "pulse VALUE ... --width DURATION [--rest VALUE]", broken at spaces.
std::string Synopsis(const CommandSpec& command) {
  // Each element is kept whole when lines are broken: the arguments text is one, and an option
  // with its value is another, so --width never parts from DURATION.
  std::vector<std::string> words{std::string(command.name)};
  if (!command.arguments.empty()) {
    words.emplace_back(TrLiteral(command.arguments));
  }
  for (const OptionSpec& option : Options()) {
    // Options of every command are left out here, since they have a section of their own in the
    // help.
    if (option.commands == kEveryCommand || (option.commands & CommandBit(command.command)) == 0) {
      continue;
    }
    std::string word = std::string(OptionName(option));
    if (!option.value_name.empty()) {
      word += " " + std::string(TrLiteral(option.value_name));
    }
    // Brackets mark an option that may be omitted; a required one stands bare.
    words.push_back(option.required ? word : "[" + word + "]");
  }
  std::string text = "  ";
  // Where the current line begins in text, so that its length is text.size() - line_start.
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The 1 is the space before the word. On a line of 60, a word of 25 makes exactly 86 and
    // stays; one of 26 starts a new line, indented by four instead of two. The command's name is
    // never moved, as it comes first.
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
  // The brackets and the space at the end are part of the result, because OptionEntry puts it
  // directly before the help.
  std::string names;
  for (const CommandSpec& command : Commands()) {
    if ((option.commands & CommandBit(command.command)) != 0) {
      names += (names.empty() ? "" : ", ") + std::string(command.name);
    }
  }
  return "[" + names + "] ";
}

}  // namespace

// "Usage: lptctl [-p PORT] [--backend auto|...] COMMAND [ARGUMENTS]": the
// options of every command that take a value, in their shortest spelling.
std::string UsageLine() {
  std::string options;
  for (const OptionSpec& option : Options()) {
    // Switches without a value are skipped here, and so are options that belong to particular
    // commands.
    if (option.commands != kEveryCommand || option.value_name.empty()) {
      continue;
    }
    const std::string_view spelling =
        option.short_name.empty() ? option.long_name : option.short_name;
    // Each option brings its own leading space, which is why the format has none between lptctl
    // and %s. The backend shows its possible names in place of a value name.
    options += " [" + std::string(spelling) + " " +
               (option.id == OptionId::kBackend ? BackendNames()
                                                : std::string(TrLiteral(option.value_name))) +
               "]";
  }
  // TRANSLATORS: help2man finds the synopsis by the first word, which the
  // manual page's build maps back to "Usage:" (data/man/help_sections.sed).
  return Format(Tr("Usage: lptctl%s COMMAND [ARGUMENTS]\n"), {options});
}

std::string HelpText() {
  std::string help = UsageLine();
  help +=
      Tr("\n"
         "Drives a parallel port (SPP) from the terminal: tells which ports there are and\n"
         "why one does not work, reads and writes its registers and pins, and watches its\n"
         "lines.\n"
         "\n"
         "Commands:\n");
  // The synopsis already ends its line; the command's help follows at 6 columns, deeper than the 4
  // of a continued synopsis.
  for (const CommandSpec& command : Commands()) {
    help += Synopsis(command) + Indented(TrLiteral(command.help), 6);
  }
  help += Tr("\nOptions of every command:\n");
  // Two passes with opposite tests put each option in exactly one section and keep the table's
  // order within it.
  for (const OptionSpec& option : Options()) {
    if (option.commands == kEveryCommand) {
      help += OptionEntry(option, "");
    }
  }
  help += Tr("\nOptions of each command:\n");
  for (const OptionSpec& option : Options()) {
    if (option.commands != kEveryCommand) {
      help += OptionEntry(option, CommandsOf(option));
    }
  }
  // The entry for -- is written by hand and must keep its text at column 24, like the entries
  // above it.
  help +=
      Tr("  --                    Ends the options: what follows are arguments.\n"
         "\n"
         "VALUE is 0 to 255, in decimal (90), hexadecimal (0x5a) or binary (0b01011010);\n"
         "a leading zero does not change the base: 010 is ten, in decimal.\n"
         "DURATION is a number with its unit, us, ms or s, and may have decimals: 500us,\n"
         "1.5ms, 0.5s; 24 hours at most.\n"
         "An option with a value is written --width 10ms or --width=10ms; -n 5 or -n5.\n"
         "\n"
         "BACKEND, the way to the port:\n");
  // The table stays outside the translated blocks because its names and addresses come from the
  // code.
  help += BackendTable();
  help +=
      Tr("\n"
         "Pins of the 25-pin connector, by their electrical level (the hardware's\n"
         "inversions already undone):\n"
         "  data (outputs)     2-9 D0-D7\n"
         "  status (inputs)    10 ACK, 11 BUSY, 12 PAPER-OUT, 13 SELECT, 15 ERROR\n"
         "  control (outputs)  1 STROBE, 14 AUTOFD, 16 INIT, 17 SELECT-IN\n"
         "  ground             18-25\n"
         "PIN is pinN or the name of its signal, in capitals or small letters: pin11, busy,\n"
         "D0.\n"
         "\n"
         "What is written stays: opening the port writes nothing, nor does ending, and a\n"
         "value put with set stays on the pins when lptctl ends (unlike gpioset, which\n"
         "holds it only while it runs). Ctrl+C or SIGTERM end watch within 100 ms without\n"
         "writing anything. pulse and count also end on SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,\n"
         "SIGALRM and SIGPIPE, and pulse first puts the rest value back; a signal that was\n"
         "already ignored at the start (that of Ctrl+C in a background job) stays ignored.\n"
         "\n"
         "Environment variables (those of the port library):\n"
         "  PORTIO_BACKEND       The way to the port when --backend is not given.\n"
         "  PORTIO_SIM_FILE      The simulated port's file (when not set,\n"
         "                       $XDG_RUNTIME_DIR/portio-sim).\n"
         "  PORTIO_PORT_0x378    Gives 0x378 (or 0x278, 0x3BC) to a ppdev device:\n"
         "                       PORTIO_PORT_0x378=/dev/parport2.\n"
         "  PORTIO_DIRECT_FORCE  Base addresses where direct access goes on even though\n"
         "                       the firmware announces no port (0x3bc).\n"
         "  PORTIO_TRACE         A file that gets one line for each access to the port:\n"
         "                       \"out 0x378 0x08\", \"in 0x379 0x78\".\n"
         "\n"
         "Exit status:\n"
         "  0  Done. doctor: this user can drive the port in some way.\n"
         "  1  Failed: the port cannot be used (doctor: in no way), a value of set - is\n"
         "     wrong, the output cannot be written, or pulse or count were interrupted.\n"
         "  2  Wrong command line: it says what is wrong, with the usage line; nothing\n"
         "     reaches the port.\n"
         "\n"
         "Examples:\n");
  // The examples are not passed to Tr: they are commands to type, the same in every language.
  help +=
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
