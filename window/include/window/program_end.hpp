#pragma once

#include <functional>

namespace window {

// How the program ends, with an exit status. The program's own ends the
// process at once; a test passes one that records the status.
using ProgramEnd = std::function<void(int status)>;

// Ends the process at once: output is flushed, then nothing else runs, no
// event, no destructor, no access to the port.
[[noreturn]] void EndProcess(int status);

}  // namespace window
