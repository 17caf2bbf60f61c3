// StopSignals in-process: its descriptor never takes 0-2, and a signal
// ignored before it stays ignored.
#include "lptctl/stop_signals.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

namespace {

using lptctl::StopSignals;

// Runs check in a child process, so that closing its streams and changing
// its signals touch nothing of the test; the child's exit status is its
// verdict.
int InChild(int (*check)()) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(check());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(StopSignals, ItsDescriptorIsNeverAStandardStream) {
  EXPECT_EQ(InChild([] {
              ::close(STDIN_FILENO);
              ::close(STDOUT_FILENO);
              ::close(STDERR_FILENO);
              const StopSignals stop(StopSignals::Set::kAnyEnding);
              for (int fd = 0; fd <= 2; ++fd) {
                if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
                  return 1;
                }
              }
              return 0;
            }),
            0);
}

TEST(StopSignals, TakesASignalAndLeavesAnIgnoredOneIgnored) {
  // SIGUSR1 ends the wait; SIGHUP, ignored before, does not.
  EXPECT_EQ(InChild([] {
              std::signal(SIGHUP, SIG_IGN);
              StopSignals stop(StopSignals::Set::kAnyEnding);
              ::kill(::getpid(), SIGHUP);
              if (!stop.Wait(1'000'000)) {
                return 1;
              }
              ::kill(::getpid(), SIGUSR1);
              if (stop.Wait(10'000'000'000) || std::string_view(stop.SignalName()) != "SIGUSR1") {
                return 2;
              }
              return 0;
            }),
            0);
}

TEST(StopSignals, WatchStopsOnlyAtInterruptAndTerminate) {
  // Under kInterrupt SIGUSR1 keeps its default action: it ends the child.
  EXPECT_EQ(InChild([] {
              StopSignals stop(StopSignals::Set::kInterrupt);
              ::kill(::getpid(), SIGUSR1);
              stop.Wait(1'000'000'000);
              return 0;
            }),
            128 + SIGUSR1);
}

}  // namespace
