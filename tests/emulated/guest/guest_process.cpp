/*
 * Runs a body in a forked child and turns the way it ends into true, or false with a reason.
 * Prepare is meant to be called inside that child, so the settings and the lost rights end with it
 * and the parent can still become any identity for the next one.
 */
#include "guest_process.hpp"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace lpt_guest {

void Prepare(const Identity& identity, const Environment& environment) {
  // Only the settings given: the library's default choice is part of the test.
  ::unsetenv("PORTIO_TRACE");
  ::unsetenv("PORTIO_BACKEND");
  for (const auto& [name, value] : environment) {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  if (identity.uid == 0) {
    return;
  }
  // The groups go first: after setuid to an ordinary user the process may no longer change them.
  if (::setgroups(identity.groups.size(), identity.groups.data()) != 0 ||
      ::setgid(identity.gid) != 0 || ::setuid(identity.uid) != 0) {
    throw std::runtime_error(std::string("cannot become ") + identity.label + ": " +
                             std::strerror(errno));
  }
}

bool RunChild(const std::function<void()>& body, std::string& why) {
  // Text still in the buffer would be copied by fork and printed twice, since the child flushes
  // too.
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) {
    why = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  if (child == 0) {
    int status = 0;
    try {
      body();
    } catch (const std::exception& error) {
      std::printf("child stopped by an exception: %s\n", error.what());
      // Only an exception changes the status; a failed check leaves it at 0.
      status = 3;
    }
    std::fflush(stdout);
    ::_exit(status);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) {
    why = std::string("waitpid: ") + std::strerror(errno);
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    return true;
  }
  why = WIFSIGNALED(status) ? std::string("killed by signal ") + std::to_string(WTERMSIG(status))
                            : "exit status " + std::to_string(WEXITSTATUS(status));
  return false;
}

}  // namespace lpt_guest
