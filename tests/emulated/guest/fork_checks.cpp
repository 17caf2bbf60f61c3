/*
 * Checks what becomes of an open port when the process holding it forks and one side ends first.
 * In one case the child ends and the parent goes on; in the other the parent ends and the child
 * goes on as a daemon. Pipes serve as end-of-process signals: nobody writes to them, and end of
 * file comes when the last copy of the write end closes. Unneeded copies must therefore be closed,
 * or a waiting process would wait on itself.
 */
#include "fork_checks.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "guest_helpers.hpp"

namespace lpt_guest {
namespace {

const Environment kPpdev{{"PORTIO_BACKEND", "ppdev"}};
const Environment kDirect{{"PORTIO_BACKEND", "direct"}};
constexpr int kWaitLimitMs = 20'000;

// Ends the process as a program does: exit() destroys the port library's
// objects, as the end of main() would.
[[noreturn]] void ExitAsAProgramDoes() {
  // Flushed explicitly, so the output is out before the exit handlers run.
  std::fflush(stdout);
  std::exit(0);
}

// True once every holder of the pipe's write end has closed it (ended).
bool WaitUntilClosed(int read_end) {
  pollfd watched{read_end, POLLIN, 0};
  char byte;
  // Gives up with false when nothing happens for 20 seconds or poll fails. A closed write end
  // wakes poll even without data, and the read then returns 0.
  while (::poll(&watched, 1, kWaitLimitMs) > 0) {
    if (::read(read_end, &byte, 1) <= 0) return true;
  }
  return false;
}

// An empty result means success. An error message goes before the value, since after a failure the
// value read may still be its initial 0.
std::string Outcome(const std::string& failure, unsigned read, unsigned expected) {
  if (!failure.empty()) return failure;
  return read == expected ? "" : "read " + Hex(read) + ", expected " + Hex(expected);
}

// The child writes on the inherited port and ends; the parent goes on.
void CheckChildEndsParentGoesOn(Tally& tally, const std::string& way, const Identity& identity,
                                const Environment& environment) {
  InChild(tally, "fork after the first access (" + way + ")", identity, environment,
          [&](external::PortLibrary& port) {
            // This access comes before the fork, so the child inherits a port already in use
            // instead of opening its own.
            port.PortOut(kFirstPort, 0x11);
            // Text still buffered at the fork would be printed twice, once by each process.
            std::fflush(stdout);
            const pid_t child = ::fork();
            if (child == 0) {
              const std::string failure = FailureOf([&] { port.PortOut(kFirstPort, 0x33); });
              tally.Check(failure.empty(),
                          "a child writes on the port its parent opened (" + way + ")", failure);
              // The child must not return from here, or it would run the parent's checks below as
              // well.
              ExitAsAProgramDoes();
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            tally.Check(WIFEXITED(status) && WEXITSTATUS(status) == 0,
                        "the child ends by exit() (" + way + ")",
                        "wait status " + std::to_string(status));
            unsigned left = 0;
            unsigned read = 0;
            const std::string failure = FailureOf([&] {
              // Read before the parent writes: 0x33 is the child's byte, so it shows that both
              // processes reached the same port. The 0x22 that follows shows that the parent can
              // still write.
              left = port.PortIn(kFirstPort);
              port.PortOut(kFirstPort, 0x22);
              read = port.PortIn(kFirstPort);
            });
            tally.Check(failure.empty() && left == 0x33 && read == 0x22,
                        "after the child's exit() the parent's next PortOut works (" + way + ")",
                        failure.empty() ? "read " + Hex(left) + " then " + Hex(read) : failure);
          });
}

// The daemon pattern: the claimer ends, its child works on with the port.
void CheckDaemonKeepsThePort(Tally& tally) {
  const std::string name = "a child working on after its parent's exit() keeps the port (ppdev)";
  // The daemon is a grandchild, which this process cannot wait for with waitpid, so its end is
  // seen through this pipe.
  int daemon_running[2];
  if (::pipe(daemon_running) != 0) {
    tally.Fail(name, "pipe failed");
    return;
  }
  std::string why;
  const bool parent_ended = RunChild(
      [&] {
        ::close(daemon_running[0]);
        Prepare(kLpUser, kPpdev);
        external::PortLibrary port;
        port.PortOut(kFirstPort, 0x44);
        // Its write end stays open in the claimer until that process exits, which tells the daemon
        // when it is alone with the port.
        int parent_running[2];
        if (::pipe(parent_running) != 0) throw std::runtime_error("pipe failed");
        std::fflush(stdout);
        const pid_t daemon = ::fork();
        if (daemon == 0) {
          ::close(parent_running[1]);
          // The port is used only after this wait, as an earlier access would say nothing about
          // the time after the parent's exit.
          const bool parent_gone = WaitUntilClosed(parent_running[0]);
          unsigned read = 0;
          const std::string failure = FailureOf([&] {
            port.PortOut(kFirstPort, 0x55);
            read = port.PortIn(kFirstPort);
          });
          // The Tally lies in shared memory, so this result counts although the daemon's parent is
          // gone.
          tally.Check(parent_gone && failure.empty() && read == 0x55, name,
                      parent_gone ? Outcome(failure, read, 0x55) : "the parent did not end");
          ExitAsAProgramDoes();  // daemon_running closes with it
        }
        ::close(daemon_running[1]);
        // Ends without waiting for the daemon, which is the situation under test.
        ExitAsAProgramDoes();
      },
      why);
  ::close(daemon_running[1]);
  if (!parent_ended) {
    tally.Fail(name, "the parent: " + why);
  }
  // Has to come before the next claim: while the daemon lives it still holds the port, and the
  // check that the port is free would fail for that reason.
  if (!WaitUntilClosed(daemon_running[0])) {
    tally.Fail(name, "the child did not end");
  }
  ::close(daemon_running[0]);
  InChild(tally, "the port is free once the last holder has ended (ppdev)", kLpUser, kPpdev,
          [&](external::PortLibrary& port) {
            unsigned read = 0;
            const std::string failure = FailureOf([&] {
              // A fresh process makes a claim of its own here, and reading 0x66 back shows that
              // the claim works.
              port.PortOut(kFirstPort, 0x66);
              read = port.PortIn(kFirstPort);
            });
            tally.Check(failure.empty() && read == 0x66,
                        "another program claims the port after the daemon's end (ppdev)",
                        Outcome(failure, read, 0x66));
          });
}

}  // namespace

void CheckForkAfterFirstAccess(Tally& tally) {
  CheckChildEndsParentGoesOn(tally, "ppdev", kLpUser, kPpdev);
  // Direct I/O runs as root, which may obtain the port grant that an ordinary user is refused.
  CheckChildEndsParentGoesOn(tally, "direct", kRoot, kDirect);
  CheckDaemonKeepsThePort(tally);
}

}  // namespace lpt_guest
