/*
 * Holds the command line's vocabulary as two constant tables, one of options and one of commands,
 * and hands them out as read-only spans. An option's row says which commands take it, as a set of
 * command bits, next to its spellings, the name of its value and its help. The tables only
 * describe: the code that carries out a command is elsewhere, so a default or limit told in a help
 * text has to be kept in step with it by hand. Texts are marked with TrMark rather than
 * translated, since a constexpr table is fixed before the user's language is known.
 */
#include "lptctl/options.hpp"

#include <array>

#include "lptctl/translation.hpp"

namespace lptctl {
namespace {

// The options of a pulse train, shared by pulse and board. The set knows commands and not their
// actions, so it cannot tell "board set" from "board pulse": --width belongs to board as a whole
// as far as this table goes.
constexpr CommandSet kPulse = CommandBit(Command::kPulse) | CommandBit(Command::kBoard);
// For options that only watch takes; it can also be joined with other bits, as --json does with
// list and doctor.
constexpr CommandSet kWatch = CommandBit(Command::kWatch);

// The fields are given by position, so a new row must keep the order, with "" for a spelling or
// value name the option lacks; -n has no long name, and a plain switch such as --json has no value
// name. The array takes its length from the rows. Long help breaks its lines by hand with \n, so a
// new text should keep to a similar width. Some texts repeat rules held in code: ModeOf makes
// --interval alone mean poll, EdgeOf makes both edges the default, and RunWatch counts missed,
// merged and lost edges towards -n.
constexpr std::array kOptions{
    OptionSpec{OptionId::kPort, "--port", "-p", "", TrMark("PORT"), kEveryCommand, false,
               TrMark("The port: a base address (0x378, or 888 in decimal), a\n"
                      "kernel name (parport1) or a device (/dev/parport1).\n"
                      "0x378 when not given. An address is looked up by base\n"
                      "address, never by position; cards at other addresses\n"
                      "(0xd100) are used through ppdev.")},
    OptionSpec{OptionId::kBackend, "--backend", "", "", TrMark("BACKEND"), kEveryCommand, false,
               TrMark("How the port is reached (BACKEND, below); when not\n"
                      "given, PORTIO_BACKEND.")},
    OptionSpec{OptionId::kHelp, "--help", "-h", "--ayuda", "", kEveryCommand, false,
               TrMark("Shows this help.")},
    OptionSpec{OptionId::kVersion, "--version", "", "", "", kEveryCommand, false,
               TrMark("Shows the version.")},
    OptionSpec{OptionId::kJson, "--json", "", "", "",
               CommandBit(Command::kList) | CommandBit(Command::kDoctor) | kWatch, false,
               TrMark("The list, the report or watch's events in JSON\n"
                      "(watch: one object a line).")},
    OptionSpec{OptionId::kClaim, "--claim", "", "", "", CommandBit(Command::kDoctor), false,
               TrMark("Also claims the port for a moment and releases it.")},
    OptionSpec{OptionId::kNumeric, "--numeric", "", "", "", CommandBit(Command::kGet), false,
               TrMark("Numbers only: a register in decimal, a\n"
                      "pin as \"number<TAB>level\".")},
    OptionSpec{OptionId::kWidth, "--width", "", "", TrMark("DURATION"), kPulse, true,
               TrMark("How long each pulse lasts.")},
    OptionSpec{OptionId::kRest, "--rest", "", "", TrMark("VALUE"), kPulse, false,
               TrMark("A register's value after the pulse; when\n"
                      "not given, the one it had.")},
    OptionSpec{OptionId::kRepeat, "--repeat", "", "", "N", kPulse, false,
               TrMark("A train of N pulses (1 when not given).")},
    OptionSpec{OptionId::kEvery, "--every", "", "", TrMark("DURATION"), kPulse, false,
               TrMark("From the start of one pulse of the train to\n"
                      "that of the next (longer than --width).")},
    OptionSpec{OptionId::kTimestamps, "--timestamps", "", "", "", kPulse, false,
               TrMark("One line an edge, as watch prints them:\n"
                      "seconds of the monotonic clock (with\n"
                      "microseconds, taken as the write reached the\n"
                      "port), register or pin, and its value.")},
    OptionSpec{OptionId::kInterval, "--interval", "", "", TrMark("DURATION"),
               CommandBit(Command::kWatch) | CommandBit(Command::kCount), false,
               TrMark("How often the pins are read (watch, 10ms\n"
                      "when not given) or the count goes up (count,\n"
                      "1s); at least 1us.")},
    OptionSpec{OptionId::kEdge, "--edge", "", "", TrMark("EDGE"), kWatch, false,
               TrMark("watch: rising, falling or both (the default).")},
    OptionSpec{OptionId::kMode, "--mode", "", "", TrMark("MODE"), kWatch, false,
               TrMark("watch: spin (a thread reads without pause: the\n"
                      "best times, for one CPU), interrupt (the IRQ of\n"
                      "ACK, pin 10), poll (every --interval) or auto\n"
                      "(the default; poll when --interval is given).")},
    OptionSpec{OptionId::kEvents, "", "-n", "", "N", CommandBit(Command::kWatch), false,
               TrMark("Ends after N changes.")},
};

// Each row gives the command's identifier, the word typed, its operands and its help. Operands are
// "" for list, doctor and count, which name none. A row carries its own Command, and nothing here
// ties its position to that enumerator's value, so search by the identifier or the word instead of
// indexing. Tabs in sample output are spelled <TAB> to stay visible in the help. The texts
// describe output that scripts may read, such as watch's tabbed lines, so a change to what Print
// writes in edge_commands.cpp needs a look here too.
constexpr std::array kCommands{
    CommandSpec{Command::kList, "list", "",
                TrMark("Every parallel port of the system, one a line, its fields separated by\n"
                       "tabs: kind (parport, firmware, usb-printer, sim), name, base address,\n"
                       "device, this user's access (rw, denied, missing), the kernel's modes, who\n"
                       "holds it now, the drivers registered on it, and whether the firmware\n"
                       "announces it (yes, no); \"-\" where nothing is known. Without any port\n"
                       "it says so and ends with 0.")},
    CommandSpec{Command::kDoctor, "doctor", "",
                TrMark("Checks the port step by step (modules, device, permissions, who holds\n"
                       "it, firmware, direct access) and gives the fix of each failure. Writes\n"
                       "nothing to the port and does not claim it.")},
    CommandSpec{Command::kGet, "get", TrMark("[data|status|control|direction|pins|PIN]..."),
                TrMark("Reads registers (all three when none is named: data=0x5a), the\n"
                       "direction of the data lines (direction=out, or in while they are\n"
                       "inputs) or the electrical level of single pins (pin11, busy) or of all\n"
                       "(pins), one a line: pin11=1<TAB>BUSY.")},
    CommandSpec{Command::kSet, "set",
                TrMark("VALUE[/MASK] | REGISTER=VALUE[/MASK]... | PIN=0|1|toggle... | "
                       "direction=in|out | -"),
                TrMark("Writes the data byte (VALUE, or data=VALUE), the control byte\n"
                       "(control=0x0b: bits 0 to 3 only), single data or control pins by their\n"
                       "electrical level (reading their register first; toggle inverts one), or\n"
                       "one value for each line of standard input (-), each as soon as it comes.\n"
                       "With /MASK only the mask's bits change, as with i2cset's mask:\n"
                       "data=0x05/0x0f puts 0101 on D3-D0 and leaves D7-D4 as they were.\n"
                       "direction=in makes inputs of the data lines, before the rest (a PS/2,\n"
                       "EPP or ECP port: get data then reads what drives them; what is written\n"
                       "stays in the register until direction=out).")},
    CommandSpec{Command::kPulse, "pulse", TrMark("VALUE | REGISTER=VALUE | PIN=0|1..."),
                TrMark("Puts VALUE on the data lines (or in the control register) for DURATION,\n"
                       "then the rest value; or takes data and control pins to their level for\n"
                       "DURATION, then back to the level they had (pulse pin1=0 --width 1ms: a\n"
                       "pulse on STROBE).")},
    CommandSpec{Command::kWatch, "watch", TrMark("[status|data|control|pins|PIN]..."),
                TrMark("One line for each change: the instant of the monotonic clock in\n"
                       "seconds, the pin and its new level (0 or 1), separated by tabs. Watches\n"
                       "the five status pins when none is named; ends after N changes or with\n"
                       "Ctrl+C.")},
    CommandSpec{Command::kBoard, "board", TrMark("set|pulse PIN=0|1..."),
                TrMark("Drives the simulated port's status pins from the board's side, without a\n"
                       "display: board set pin10=0 pin11=1, or board pulse pin10=0 --width 50us\n"
                       "--repeat 1000 --every 1ms --timestamps. The simulated port only.")},
    CommandSpec{Command::kCount, "count", "",
                TrMark("Counts from 0 to 255 on the data lines, one write a value.")},
};

}  // namespace

// The span points into a constexpr array of static storage, so it stays valid for the whole run
// and callers may keep it. They should take the count from the span, which grows with the table.
std::span<const OptionSpec> Options() {
  return kOptions;
}

std::span<const CommandSpec> Commands() {
  return kCommands;
}

// The name to show for an option, the long one first: "--port" even though -p exists, and "-n" for
// the events limit, which has no long spelling. A row therefore needs at least one of the two, or
// its name here is empty.
std::string_view OptionName(const OptionSpec& option) {
  return option.long_name.empty() ? option.short_name : option.long_name;
}

}  // namespace lptctl
