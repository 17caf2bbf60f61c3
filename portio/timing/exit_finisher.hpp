#pragma once

namespace portio::timing {

class PulseEngine;

// Every engine of the process, so that a normal exit (exit(), a return from
// main) lets each running pulse end with its rest value before the process
// goes: the step runs among the atexit handlers, while the engines' threads
// still run. A child made by fork starts with none: its parent's pulses are
// not its own.
void RegisterForExit(PulseEngine& engine);
void UnregisterForExit(PulseEngine& engine);

// Grows by one in each child made by fork(), once WatchForks() (or the
// first engine) has been called: what was made before sees it changed, and
// knows it is a copy of the parent's.
unsigned ForkGeneration();
// Starts counting forks (once per process) and gives ForkGeneration().
unsigned WatchForks();

}  // namespace portio::timing
