// lptctl: the parallel port from the terminal. The command line is checked
// in full before anything reaches the port; then one command runs.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "l10n/user_locale.hpp"
#include "lptctl/command_line.hpp"
#include "lptctl/messages.hpp"
#include "lptctl/port.hpp"
#include "lptctl/port_commands.hpp"
#include "lptctl/system_commands.hpp"
#include "lptctl/translation.hpp"
#include "lptctl/usage.hpp"
#include "startup/standard_streams.hpp"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int RunOnPort(const lptctl::Invocation& invocation) {
  using lptctl::Command;
  // Signals are taken before the port is opened, so that no stop request
  // can end the process between two writes, and so that the library's own
  // threads never take them either.
  std::optional<lptctl::StopSignals> stop;
  if (invocation.command == Command::kWatch) {
    stop.emplace(lptctl::StopSignals::Set::kInterrupt);
  } else if (invocation.command == Command::kBoard) {
    stop.emplace(lptctl::StopSignals::Set::kAnyEnding);
    const int status = lptctl::RunBoard(invocation, *stop, stdout);
    lptctl::FlushOrThrow(stdout);
    return status;
  } else if (invocation.command == Command::kPulse || invocation.command == Command::kCount) {
    stop.emplace(lptctl::StopSignals::Set::kAnyEnding);
  }
  std::optional<lptctl::Port> opened;
  try {
    opened.emplace(lptctl::Port::Open(invocation.port, invocation.backend));
  } catch (const lptctl::PortFailure& failure) {
    // A name that is no port is a wrong command line; nothing was opened.
    if (failure.GetKind() == lptctl::PortFailure::Kind::kInvalid) {
      throw lptctl::UsageError(failure.what());
    }
    throw;
  }
  lptctl::Port& port = *opened;
  int status = 1;
  switch (invocation.command) {
    case Command::kGet:
      status = lptctl::RunGet(invocation, port, stdout);
      break;
    case Command::kSet:
      status = lptctl::RunSet(invocation, port, STDIN_FILENO);
      break;
    case Command::kPulse:
      status = lptctl::RunPulse(invocation, port, *stop, stdout);
      break;
    case Command::kWatch:
      status = lptctl::RunWatch(invocation, port, *stop, stdout);
      break;
    default:
      status = lptctl::RunCount(invocation, port, *stop);
      break;
  }
  lptctl::FlushOrThrow(stdout);
  port.ThrowReadFailure();
  return status;
}

int Run(const lptctl::Invocation& invocation) {
  using lptctl::Command;
  switch (invocation.command) {
    case Command::kHelp:
      std::fputs(lptctl::HelpText().c_str(), stdout);
      lptctl::FlushOrThrow(stdout);
      return 0;
    case Command::kVersion:
      std::printf("lptctl %s\n", LPTCTL_VERSION);
      lptctl::FlushOrThrow(stdout);
      return 0;
    case Command::kList:
    case Command::kDoctor: {
      const int status = invocation.command == Command::kList
                             ? lptctl::RunList(invocation.json, stdout, stderr)
                             : lptctl::RunDoctor(invocation.port.text, invocation.backend,
                                                 invocation.claim, invocation.json, stdout, stderr);
      // They flush their output and say when it failed; once is enough.
      std::clearerr(stdout);
      return status;
    }
    default:
      return RunOnPort(invocation);
  }
}

// A port failure in the library's words; one that reached the port says so.
int ReportPortFailure(const lptctl::PortFailure& failure) {
  using Kind = lptctl::PortFailure::Kind;
  if (failure.GetKind() == Kind::kAfterAccess) {
    lptctl::PrintMessage(l10n::Format(lptctl::Tr("the access reached the port, but after it: %s"),
                                      {failure.what()}));
  } else {
    lptctl::PrintMessage(failure.what());
  }
  return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything can open a file: no file of the program may take 0-2.
  if (!startup::EnsureStandardStreams()) {
    return kExitFailure;
  }
  l10n::UseUserLocale();
  // A message that does not fit under ulimit -f fails with EFBIG instead of
  // ending the program.
  ::signal(SIGXFSZ, SIG_IGN);
  std::optional<lptctl::Invocation> invocation;
  try {
    invocation = lptctl::ParseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
  } catch (const lptctl::UsageError& error) {
    lptctl::PrintUsageError(error.what());
    return kExitUsage;
  }
  try {
    const int status = Run(*invocation);
    lptctl::FlushOrThrow(stdout);
    return status;
  } catch (const lptctl::UsageError& error) {
    lptctl::PrintUsageError(error.what());
    return kExitUsage;
  } catch (const lptctl::PortFailure& failure) {
    std::fflush(stdout);
    return ReportPortFailure(failure);
  } catch (const std::exception& error) {
    std::fflush(stdout);
    lptctl::PrintMessage(error.what());
    return kExitFailure;
  }
}
