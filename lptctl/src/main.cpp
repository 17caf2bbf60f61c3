// lptctl: the parallel port from the terminal. The command line is checked
// in full before anything reaches the port; then one command runs.
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "lptctl/command_line.hpp"
#include "lptctl/port_commands.hpp"
#include "lptctl/system_commands.hpp"
#include "lptctl/usage.hpp"
#include "opened_port.hpp"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Run(const lptctl::Invocation& invocation) {
  using lptctl::Command;
  switch (invocation.command) {
    case Command::kHelp:
      std::fputs(lptctl::kHelp, stdout);
      return 0;
    case Command::kVersion:
      std::printf("lptctl %s\n", LPTCTL_VERSION);
      return 0;
    case Command::kList:
    case Command::kDoctor: {
      const lptctl::CommandOutput output =
          invocation.command == Command::kList
              ? lptctl::RunList(invocation, lptctl::MachineView())
              : lptctl::RunDoctor(invocation, lptctl::MachineView());
      std::fputs(output.out.c_str(), stdout);
      std::fputs(output.err.c_str(), stderr);
      return output.status;
    }
    default:
      break;
  }
  // Signals are taken before the port is opened, so that no stop request
  // can end the process between two writes.
  std::optional<lptctl::StopSignals> stop;
  if (invocation.command == Command::kPulse || invocation.command == Command::kWatch ||
      invocation.command == Command::kCount) {
    stop.emplace();
  }
  portio::OpenedPort port = portio::OpenPort(
      portio::PortRequest{invocation.port.base, invocation.port.device}, invocation.backend);
  switch (invocation.command) {
    case Command::kGet:
      return lptctl::RunGet(invocation, port, stdout);
    case Command::kSet:
      return lptctl::RunSet(invocation, port, stdin);
    case Command::kPulse:
      return lptctl::RunPulse(invocation, port, *stop);
    case Command::kWatch:
      return lptctl::RunWatch(invocation, port, *stop, stdout);
    default:
      return lptctl::RunCount(invocation, port, *stop);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<lptctl::Invocation> invocation;
  try {
    invocation = lptctl::ParseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
  } catch (const lptctl::UsageError& error) {
    std::fprintf(stderr, "lptctl: %s\n%sMás información: lptctl --help\n", error.what(),
                 lptctl::kUsageLine);
    return kExitUsage;
  }
  try {
    const int status = Run(*invocation);
    if (std::fflush(stdout) != 0) {
      std::fputs("lptctl: no se puede escribir la salida.\n", stderr);
      return kExitFailure;
    }
    return status;
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "lptctl: %s\n", error.what());
    return kExitFailure;
  }
}
