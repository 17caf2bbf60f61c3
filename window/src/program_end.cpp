/*
 * Flushes C streams, then exits without running atexit handlers.
 */
#include "window/program_end.hpp"

#include <cstdio>
#include <cstdlib>

namespace window {

void EndProcess(int status) {
  // Null means all output streams; _Exit need not flush them.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace window
