#pragma once

#include <span>
#include <string_view>

#include "lptctl/invocation.hpp"

// The one table of lptctl's commands and options: the parser, its checks
// and --help are all read from it. Its texts are English literals, marked for
// the catalogue and translated where they are shown (TrLiteral).
namespace lptctl {

enum class OptionId {
  kPort,
  kBackend,
  kHelp,
  kVersion,
  kJson,
  kClaim,
  kNumeric,
  kWidth,
  kRest,
  kRepeat,
  kEvery,
  kTimestamps,
  kInterval,
  kEvents,
  kEdge,
  kMode,
};

// A set of commands, one bit each.
using CommandSet = unsigned;
constexpr CommandSet CommandBit(Command command) {
  return 1u << static_cast<unsigned>(command);
}
inline constexpr CommandSet kEveryCommand = ~0u;

struct OptionSpec {
  OptionId id;
  std::string_view long_name;   // "--width"; "" when it has none
  std::string_view short_name;  // "-p"; "" when it has none
  std::string_view alias;       // another long spelling, "" when none
  std::string_view value_name;  // "DURATION"; "" for an option without a value
  CommandSet commands;          // kEveryCommand: before or after the command
  bool required;                // the commands cannot go without it
  std::string_view help;        // lines of the help, '\n' between them
};

struct CommandSpec {
  Command command;
  std::string_view name;
  std::string_view arguments;  // "VALUE | REGISTER=VALUE | PIN=0|1... | -"
  std::string_view help;
};

std::span<const OptionSpec> Options();
std::span<const CommandSpec> Commands();

// "--width" or "-n", as messages name it.
std::string_view OptionName(const OptionSpec& option);

}  // namespace lptctl
