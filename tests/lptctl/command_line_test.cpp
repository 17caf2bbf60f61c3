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
    const char* message;
  };
  const Bad bad[] = {
      {"86400.000000001s", "--width «86400.000000001s»: es más de 24 horas."},
      {"86401s", "--width «86401s»: es más de 24 horas."},
      {"99999999999999999999999s", "--width «99999999999999999999999s»: es más de 24 horas."},
      {"0.0001us", "--width «0.0001us»: la duración más fina es 1 ns (0.001us)."},
      {"0.0000000001s", "--width «0.0000000001s»: la duración más fina es 1 ns (0.001us)."},
      {"0.00000000001s", "--width «0.00000000001s»: la duración más fina es 1 ns (0.001us)."},
      {"1.0000000005ms", "--width «1.0000000005ms»: la duración más fina es 1 ns (0.001us)."},
      {"--", nullptr},
      {"-", nullptr},
      {"-1ms", "--width «-1ms»: una duración no puede ser negativa."},
      {"5",
       "--width «5»: una duración es un número con su unidad, us, ms o s (500us, 1.5ms, "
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
      ADD_FAILURE() << row.text << " was taken";
    } catch (const UsageError& error) {
      if (row.message != nullptr) {
        EXPECT_EQ(std::string(error.what()), row.message) << row.text;
      } else {
        EXPECT_NE(std::string(error.what()).find("una duración es un número con su unidad"),
                  std::string::npos)
            << row.text << ": " << error.what();
      }
    }
  }
}

TEST(ParseCommandLine, WatchAndCountHaveTheirDefaults) {
  const Invocation watch = ParseCommandLine({"watch"});
  EXPECT_EQ(watch.interval, std::chrono::milliseconds(10));
  EXPECT_EQ(watch.watched, (std::vector<unsigned>{10, 11, 12, 13, 15}));
  EXPECT_FALSE(watch.events.has_value());
  const Invocation count = ParseCommandLine({"count"});
  EXPECT_EQ(count.interval, std::chrono::seconds(1));
  const Invocation pulse = ParseCommandLine({"pulse", "1", "--width", "1ms"});
  EXPECT_EQ(pulse.repeat, 1u);
  EXPECT_FALSE(pulse.rest.has_value());
}

TEST(ParseCommandLine, OptionsAreSpelledEveryWayTheTableAllows) {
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
      EXPECT_EQ(other.events, first.events) << line.front();

      EXPECT_EQ(other.width, first.width) << line.front();
      EXPECT_EQ(other.port.text, first.port.text) << line.front();
    }
  }
  EXPECT_EQ(ParseCommandLine({"watch", "-n5"}).events, 5u);
  EXPECT_EQ(ParseCommandLine({"-p0x278", "get"}).port.text, "0x278");
  // After "--" nothing is an option: a help there is an argument.
  EXPECT_EQ(ErrorOf({"get", "--", "--help"}),
            "get reads data, status, control, pins or single pins (pin11, busy), not «--help».");
  EXPECT_EQ(ParseCommandLine({"get", "--help"}).command, lptctl::Command::kHelp);
  EXPECT_EQ(ParseCommandLine({"--ayuda"}).command, lptctl::Command::kHelp);
}

TEST(ParseCommandLine, RefusesWhatTheTableDoesNotAllow) {
  const std::pair<std::vector<std::string_view>, const char*> rows[] = {
      {{"get", "--width", "1ms"}, "opción desconocida «--width» para get."},
      {{"--json", "list"}, "opción desconocida «--json»."},
      {{"list", "--json=yes"}, "--json no lleva valor."},
      {{"watch", "-n"}, "falta el valor de -n."},
      {{"watch", "-n0"}, "-n «0»: el número de cambios es un entero de 1 en adelante."},
      {{"pulse", "1"}, "pulse necesita --width DURACIÓN."},
      {{"pulse", "1", "2", "--width", "1ms"},
       "pulse lleva un valor, o un registro (control=V), o patillas sueltas (pinN=0|1); «2» "
       "sobra."},
      {{"set", "data=1", "data=2"}, "el registro data aparece dos veces."},
      {{"set", "99999999999999999999"},
       "el valor «99999999999999999999» no cabe en un byte: va de 0 a 255 (0x00 a 0xff)."},
      {{"pulse", "1", "--width", "--", "1ms"},
       "--width «--»: una duración es un número con su unidad, us, ms o s (500us, 1.5ms, "
       "0.5s)."},
      {{"pulse", "1", "--width", "1ms", "--repeat", "18446744073709551616"},
       "--repeat «18446744073709551616»: at most 18446744073709551615."},
      {{"watch", "-n", "99999999999999999999"},
       "-n «99999999999999999999»: at most 18446744073709551615."},
      {{"watch", "--interval", "0.999us"}, "--interval «0.999us»: the shortest interval is 1us."},
      {{"count", "--interval", "0.5us"}, "--interval «0.5us»: the shortest interval is 1us."},
      {{"--backend", "fast", "get"},
       "--backend «fast»: las formas de llegar al puerto son auto, ppdev, direct, sim."},
  };
  for (const auto& [line, message] : rows) {
    EXPECT_EQ(ErrorOf(line), message) << line.front();
  }
}

TEST(ParseCommandLine, PinsAreTakenByNumberOrNameInAnyCase) {
  EXPECT_EQ(ParseCommandLine({"watch", "busy", "ACK", "pin11", "PIN15"}).watched,
            (std::vector<unsigned>{11, 10, 15}));
  EXPECT_EQ(ParseCommandLine({"watch", "--interval", "1us"}).interval,
            std::chrono::microseconds(1));
  const Invocation set = ParseCommandLine({"set", "Select-In=1", "d7=toggle"});
  ASSERT_EQ(set.pin_levels.size(), 1u);
  EXPECT_EQ(set.pin_levels[0].pin, 17u);
  EXPECT_EQ(set.toggled, (std::vector<unsigned>{9}));
  const Invocation masked = ParseCommandLine({"set", "control=0b0100/0x0c"});
  ASSERT_EQ(masked.registers.size(), 1u);
  EXPECT_EQ(masked.registers[0].value, 0x04);
  EXPECT_EQ(masked.registers[0].mask, 0x0c);
}

TEST(HelpText, SaysEveryOptionOfTheTable) {
  const std::string help = lptctl::HelpText();
  for (const char* part : {"--width DURACIÓN", "--repeat N", "--every DURACIÓN", "--timestamps",
                           "-n N", "--numeric", "--json", "--claim", "-p, --port PUERTO",
                           "--backend FORMA", "010 es diez", "1.5ms", "  --  "}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

}  // namespace
