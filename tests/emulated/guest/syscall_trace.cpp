/*
 * Records the system calls a function makes by running it in a forked child under ptrace. The
 * child asks to be traced, stops itself, and runs setup and window with a marker call before and
 * after window. The parent resumes it from one system call stop to the next and counts the markers
 * to know when to record. The result is completed only if both markers were seen and the child
 * exited with 0.
 */
#include "syscall_trace.hpp"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace lpt_guest {
namespace {

// A system call number the kernel does not have: it fails at once with
// ENOSYS, and nothing else in the child makes it.
constexpr long kMarkerCall = 0x4C5054;

void Marker() {
  ::syscall(kMarkerCall);
}

[[noreturn]] void RunTracee(const std::function<void()>& setup,
                            const std::function<void()>& window) {
  if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
    ::_exit(4);
  }
  ::raise(SIGSTOP);
  int status = 0;
  try {
    setup();
    Marker();
    window();
    Marker();
  } catch (const std::exception& error) {
    std::printf("traced child stopped by an exception: %s\n", error.what());
    std::fflush(stdout);
    status = 3;
  }
  ::_exit(status);
}

}  // namespace

TraceResult TraceSyscalls(const std::function<void()>& setup, const std::function<void()>& window) {
  TraceResult result;
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) {
    result.error = std::string("fork: ") + std::strerror(errno);
    return result;
  }
  if (child == 0) {
    RunTracee(setup, window);
  }
  int status = 0;
  // This waits for the child's own SIGSTOP; the tracing options can be set only once it has
  // stopped.
  if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
    result.error = "the child did not stop for tracing";
    return result;
  }
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  bool entering = true;  // syscall stops alternate: entry, exit
  int markers = 0;
  int signal_to_pass = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, child, nullptr, signal_to_pass) != 0) {
      result.error = std::string("ptrace: ") + std::strerror(errno);
      return result;
    }
    signal_to_pass = 0;
    if (::waitpid(child, &status, 0) != child) {
      result.error = std::string("waitpid: ") + std::strerror(errno);
      return result;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      break;
    }
    // PTRACE_O_TRACESYSGOOD adds 0x80 to the signal of system call stops. Other stops are handed
    // on as signals at the next resume and leave entering as it was.
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      signal_to_pass = WSTOPSIG(status);
      continue;
    }
    if (entering) {
      user_regs_struct registers{};
      ::ptrace(PTRACE_GETREGS, child, nullptr, &registers);
      // On x86-64 orig_rax keeps the call number, while rax is used for the result.
      const long number = static_cast<long>(registers.orig_rax);
      // With marker, A, B, marker the count goes to 1, A and B are recorded, then the count goes
      // to 2 and recording ends.
      if (number == kMarkerCall) {
        ++markers;
      } else if (markers == 1) {
        result.calls.push_back({number, registers.rdi, registers.rsi});
      }
    }
    entering = !entering;
  }
  // An exception in setup leaves 0 markers, one in window leaves 1.
  if (markers != 2) {
    result.error =
        "the traced window did not run to its end (markers seen: " + std::to_string(markers) + ")";
    return result;
  }
  result.completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!result.completed) {
    result.error = "the traced child failed";
  }
  return result;
}

}  // namespace lpt_guest
