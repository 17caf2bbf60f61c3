#pragma once

#include <cstdio>

#include "lptctl/invocation.hpp"
#include "lptctl/port.hpp"
#include "lptctl/stop_signals.hpp"

// The commands that drive a port: each writes exactly what was asked and
// nothing else, and returns the exit status. Port failures are thrown as
// PortFailure, bad input of set - as InputError, lost output as OutputError.
namespace lptctl {

int RunGet(const Invocation& invocation, Port& port, std::FILE* out);
// in: the descriptor set - reads its lines from.
int RunSet(const Invocation& invocation, Port& port, int in);
int RunPulse(const Invocation& invocation, Port& port, StopSignals& stop, std::FILE* out);
int RunWatch(const Invocation& invocation, Port& port, StopSignals& stop, std::FILE* out);
int RunCount(const Invocation& invocation, Port& port, StopSignals& stop);
// The simulated port's board side: opens no port of the program's own.
int RunBoard(const Invocation& invocation, StopSignals& stop, std::FILE* out);

}  // namespace lptctl
