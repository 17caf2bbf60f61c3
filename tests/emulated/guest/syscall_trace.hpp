#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lpt_guest {

// One system call made inside the traced window.
struct TracedCall {
  long number;
  unsigned long first_argument;
  unsigned long second_argument;
};

struct TraceResult {
  bool completed = false;
  std::string error;
  std::vector<TracedCall> calls;
};

// Runs setup and then window in a child traced with ptrace, and returns the
// system calls the child made during window alone. The window is marked on
// each side by a call of a system call number the kernel does not have.
TraceResult TraceSyscalls(const std::function<void()>& setup, const std::function<void()>& window);

}  // namespace lpt_guest
