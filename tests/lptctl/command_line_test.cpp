// lptctl's command line read in-process: durations, defaults and the
// spellings the table of options allows.
#include "lptctl/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "lptctl/usage.hpp"

namespace {

using lptctl::Duration;
using lptctl::Invocation;
using lptctl::ParseCommandLine;
using lptctl::UsageError;

// Returns the text of the UsageError that the arguments raise, or an empty string when they parse.
// A row that expects a message therefore fails if its line is accepted. Another exception type is
// not caught here and fails the test by itself.
std::string ErrorOf(const std::vector<std::string_view>& arguments) {
  try {
    ParseCommandLine(arguments);
  } catch (const UsageError& error) {
    return error.what();
  }
  return "";
}

TEST(ParseDuration, TakesFractionsUpTo24Hours) {
  struct Row {
    const char* text;
    long long ns;
  };
  // Expected values are whole nanoseconds: 2.25us is 2250, and 0.001us is 1, the finest step. A
  // leading zero does not mean octal (010ms is ten), the 24 hour limit is itself allowed, and
  // decimals beyond the nanosecond are accepted when they are zeros, as in 1.000000000000ms.
  const Row good[] = {
      {"500us", 500'000},
      {"1.5ms", 1'500'000},
      {"0.5s", 500'000'000},
      {"0.001us", 1},
      {"2.25us", 2'250},
      {"010ms", 10'000'000},
      {"0s", 0},
      {"86400s", 86'400'000'000'000},
      {"86400000ms", 86'400'000'000'000},
      {"86399.999999999s", 86'399'999'999'999},
      {"1.000000000000ms", 1'000'000},
  };
  for (const Row& row : good) {
    EXPECT_EQ(lptctl::ParseDuration(row.text, "--width").count(), row.ns) << row.text;
  }
  struct Bad {
    const char* text;
    // A null message marks a row that needs only the general "number with its unit" sentence;
    // otherwise the whole text is compared.
    const char* message;
  };
  // The first row is one nanosecond over the limit. Values finer than a nanosecond are refused
  // rather than rounded: 1.0000000005ms would be 1000000.0005 ns. The 23-digit row must report the
  // limit too, so a number that large may not wrap into range.
  const Bad bad[] = {
      {"86400.000000001s", "--width '86400.000000001s': that is more than 24 hours."},
      {"86401s", "--width '86401s': that is more than 24 hours."},
      {"99999999999999999999999s",
       "--width '99999999999999999999999s': that is more than 24 hours."},
      {"0.0001us", "--width '0.0001us': the finest duration is 1 ns (0.001us)."},
      {"0.0000000001s", "--width '0.0000000001s': the finest duration is 1 ns (0.001us)."},
      {"0.00000000001s", "--width '0.00000000001s': the finest duration is 1 ns (0.001us)."},
      {"1.0000000005ms", "--width '1.0000000005ms': the finest duration is 1 ns (0.001us)."},
      {"--", nullptr},
      {"-", nullptr},
      {"-1ms", "--width '-1ms': a duration cannot be negative."},
      {"5",
       "--width '5': a duration is a number with its unit, us, ms or s (500us, 1.5ms, "
       "0.5s)."},
      {".5ms", nullptr},
      {"1.ms", nullptr},
      {"1..5ms", nullptr},
      {"1.5.2ms", nullptr},
      {"1h", nullptr},
      {"ms", nullptr},
      {"0x10ms", nullptr},
  };
  for (const Bad& row : bad) {
    try {
      lptctl::ParseDuration(row.text, "--width");
      // Reached only when ParseDuration returned instead of throwing. The failure is not fatal, so
      // the rows after it still run.
      ADD_FAILURE() << row.text << " was taken";
    } catch (const UsageError& error) {
      if (row.message != nullptr) {
        EXPECT_EQ(std::string(error.what()), row.message) << row.text;
      } else {
        EXPECT_NE(std::string(error.what()).find("a duration is a number with its unit"),
                  std::string::npos)
            << row.text << ": " << error.what();
      }
    }
  }
}

TEST(ParseCommandLine, WatchAndCountHaveTheirDefaults) {
  const Invocation watch = ParseCommandLine({"watch"});
  EXPECT_EQ(watch.interval, std::chrono::milliseconds(10));
  // The five status pins, in rising order, are what watch follows when no pin is named.
  EXPECT_EQ(watch.watched, (std::vector<unsigned>{10, 11, 12, 13, 15}));
  // No value means that no number of changes was asked for, which differs from a count of zero:
  // -n0 is refused.
  EXPECT_FALSE(watch.events.has_value());
  const Invocation count = ParseCommandLine({"count"});
  EXPECT_EQ(count.interval, std::chrono::seconds(1));
  const Invocation pulse = ParseCommandLine({"pulse", "1", "--width", "1ms"});
  EXPECT_EQ(pulse.repeat, 1u);
  // An absent rest is kept apart from a rest of 0. On the simulated port, a pulse without --rest
  // reads the register first and writes that byte back.
  EXPECT_FALSE(pulse.rest.has_value());
}

TEST(ParseCommandLine, OptionsAreSpelledEveryWayTheTableAllows) {
  // Each entry groups command lines that must mean the same: a short option with its value apart
  // or attached, a long one with a space or "=", and options before or after the command's
  // arguments.
  const std::vector<std::vector<std::string_view>> same_lines[] = {
      {{"watch", "-n", "5"}, {"watch", "-n5"}, {"-p", "0x378", "watch", "-n5"}},
      {{"-p", "0x278", "get"}, {"-p0x278", "get"}, {"--port=0x278", "get"}, {"get", "-p", "0x278"}},
      {{"pulse", "1", "--width", "1.5ms"},
       {"pulse", "--width=1.5ms", "1"},
       {"pulse", "1", "--width", "1500us"}},
  };
  for (const auto& lines : same_lines) {
    const Invocation first = ParseCommandLine(lines.front());
    for (const auto& line : lines) {
      const Invocation other = ParseCommandLine(line);
      // These three fields are compared in each group, including groups whose command leaves some
      // of them at their defaults.
      EXPECT_EQ(other.events, first.events) << line.front();

      EXPECT_EQ(other.width, first.width) << line.front();
      EXPECT_EQ(other.port.text, first.port.text) << line.front();
    }
  }
  // Comparing spellings with each other would also pass if all of them lost the value in the same
  // way, so these two lines check the values themselves.
  EXPECT_EQ(ParseCommandLine({"watch", "-n5"}).events, 5u);
  EXPECT_EQ(ParseCommandLine({"-p0x278", "get"}).port.text, "0x278");
  // After "--" nothing is an option: a help there is an argument.
  EXPECT_EQ(ErrorOf({"get", "--", "--help"}),
            "get reads data, status, control, direction, pins or single pins (pin11, busy), not "
            "'--help'.");
  // Here the option comes after a command and replaces it: the result is kHelp, not get.
  EXPECT_EQ(ParseCommandLine({"get", "--help"}).command, lptctl::Command::kHelp);
  EXPECT_EQ(ParseCommandLine({"--ayuda"}).command, lptctl::Command::kHelp);
}

TEST(ParseCommandLine, RefusesWhatTheTableDoesNotAllow) {
  // Messages are whole. An option before any command is reported without a command name, unlike
  // --width after get. The "--" that follows --width is taken as its value, so it does not end the
  // options there. 18446744073709551616 is 2^64, one more than the largest count, and 0.999us is
  // one nanosecond under the shortest interval.
  const std::pair<std::vector<std::string_view>, const char*> rows[] = {
      {{"get", "--width", "1ms"}, "unknown option '--width' for get."},
      {{"--json", "list"}, "unknown option '--json'."},
      {{"list", "--json=yes"}, "--json takes no value."},
      {{"watch", "-n"}, "-n needs a value."},
      {{"watch", "-n0"}, "-n '0': the number of changes is a whole number from 1 up."},
      {{"pulse", "1"}, "pulse needs --width DURATION."},
      {{"pulse", "1", "2", "--width", "1ms"},
       "pulse takes one value, or a register (control=V), or single pins (pinN=0|1); '2' "
       "is one too many."},
      {{"set", "data=1", "data=2"}, "the register data is given twice."},
      {{"set", "99999999999999999999"},
       "the value '99999999999999999999' does not fit in a byte: a byte is 0 to 255 (0x00 to "
       "0xff)."},
      {{"pulse", "1", "--width", "--", "1ms"},
       "--width '--': a duration is a number with its unit, us, ms or s (500us, 1.5ms, "
       "0.5s)."},
      {{"pulse", "1", "--width", "1ms", "--repeat", "18446744073709551616"},
       "--repeat '18446744073709551616': at most 18446744073709551615."},
      {{"watch", "-n", "99999999999999999999"},
       "-n '99999999999999999999': at most 18446744073709551615."},
      {{"watch", "--interval", "0.999us"}, "--interval '0.999us': the shortest interval is 1us."},
      {{"count", "--interval", "0.5us"}, "--interval '0.5us': the shortest interval is 1us."},
      {{"--backend", "fast", "get"},
       "--backend 'fast': the ways to a port are auto, ppdev, direct, sim."},
  };
  for (const auto& [line, message] : rows) {
    EXPECT_EQ(ErrorOf(line), message) << line.front();
  }
}

TEST(ParseCommandLine, PinsAreTakenByNumberOrNameInAnyCase) {
  // The order given is kept and a repeated pin is dropped: busy is 11, ACK is 10, pin11 is busy
  // again, and PIN15 is 15.
  EXPECT_EQ(ParseCommandLine({"watch", "busy", "ACK", "pin11", "PIN15"}).watched,
            (std::vector<unsigned>{11, 10, 15}));
  // The shortest interval is itself accepted, the other side of the 0.999us row above.
  EXPECT_EQ(ParseCommandLine({"watch", "--interval", "1us"}).interval,
            std::chrono::microseconds(1));
  const Invocation set = ParseCommandLine({"set", "Select-In=1", "d7=toggle"});
  // A fatal check, because the next line indexes the first element. The toggled pin d7 must not be
  // counted here: it goes to its own list, as pin 9.
  ASSERT_EQ(set.pin_levels.size(), 1u);
  EXPECT_EQ(set.pin_levels[0].pin, 17u);
  EXPECT_EQ(set.toggled, (std::vector<unsigned>{9}));
  const Invocation masked = ParseCommandLine({"set", "control=0b0100/0x0c"});
  ASSERT_EQ(masked.registers.size(), 1u);
  // The part before the slash is the value and the part after it the mask: 0b0100/0x0c sets bit 2
  // and clears bit 3, leaving the other bits out of the write.
  EXPECT_EQ(masked.registers[0].value, 0x04);
  EXPECT_EQ(masked.registers[0].mask, 0x0c);
}

TEST(HelpText, SaysEveryOptionOfTheTable) {
  const std::string help = lptctl::HelpText();
  // Only the presence of each fragment is checked, not its place, so the help can be rearranged
  // freely as long as these spellings stay.
  for (const char* part : {"--width DURATION", "--repeat N", "--every DURATION", "--timestamps",
                           "-n N", "--numeric", "--json", "--claim", "-p, --port PORT",
                           "--backend BACKEND", "010 is ten", "1.5ms", "  --  "}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

}  // namespace
