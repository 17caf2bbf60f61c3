#pragma once

#include <cstdio>

#include "lptctl/invocation.hpp"
#include "lptctl/stop_signals.hpp"
#include "opened_port.hpp"

// The commands that drive a port: each writes exactly what was asked and
// nothing else, and returns the exit status. Port failures are thrown as
// portio::PortError, bad input of set - as InputError.
namespace lptctl {

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

int RunGet(const Invocation& invocation, portio::OpenedPort& port, std::FILE* out);
int RunSet(const Invocation& invocation, portio::OpenedPort& port, std::FILE* in);
int RunPulse(const Invocation& invocation, portio::OpenedPort& port, StopSignals& stop);
int RunWatch(const Invocation& invocation, portio::OpenedPort& port, StopSignals& stop,
             std::FILE* out);
int RunCount(const Invocation& invocation, portio::OpenedPort& port, StopSignals& stop);

}  // namespace lptctl
