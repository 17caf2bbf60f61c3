#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "port_backend.hpp"

namespace portio {

// The lines a port is left at when its process ends, however it ends: a
// register's value, or nothing for a register left as it is.
struct SafeState {
  std::optional<std::uint8_t> data;
  std::optional<std::uint8_t> control;
};

// The page a program shares with the guardians of one port, one after the
// other: the word the kernel marks as a guardian's process ends. It lives as
// long as the port, so that a write may look at it without a lock.
class GuardianWord {
 public:
  // Throws PortError when no page can be had.
  GuardianWord();
  ~GuardianWord();
  GuardianWord(const GuardianWord&) = delete;
  GuardianWord& operator=(const GuardianWord&) = delete;

  // Whether the guardian that owned the word last has ended. One load.
  bool OwnerGone() const;

  struct Shared;  // line_guardian.cpp
  Shared& Page() const { return *shared_; }

 private:
  Shared* shared_;
};

// A small process that holds the port beside its program and writes the
// safe state once the program has ended (exit, a crash, SIGKILL, the OOM
// killer) or has replaced itself with exec; then it ends too. Made with
// fork() twice, so that it is no child the program must wait for, it shares
// the program's way to the port: the ppdev device with its claim (which so
// never lapses between the death and the write), the I/O permission, the
// simulated port's mapping. It keeps only that, the trace and one end of a
// socket whose other end the program alone holds (close-on-exec, and closed
// in every child the program forks): the end of that socket is the end of
// the program. Its standard streams are /dev/null, it is in a session of
// its own (a terminal's signals never reach it) and blocks every signal it
// may. Nothing is written while the program lives.
class LineGuardian {
 public:
  // Starts the guardian of the port at base, reached through way (which
  // must outlive this object); way's writes and the trace are its only
  // accesses. Throws PortError.
  // word: the port's, which must outlive this object; the guardian owns it
  // from its start.
  LineGuardian(std::uint16_t base, PortBackend& way, SafeState state, GuardianWord& word);
  // Sends the guardian away without a write, and waits until it is gone
  // (the port free for the next program). In a child made by fork, touches
  // nothing: the guardian is the parent's.
  ~LineGuardian();
  LineGuardian(const LineGuardian&) = delete;
  LineGuardian& operator=(const LineGuardian&) = delete;

  // The state the guardian writes from now on. Throws PortError when the
  // guardian has gone (someone killed it); the caller then makes another.
  void Set(const SafeState& state);
  // The state it writes.
  const SafeState& State() const { return state_; }
  // Whether the guardian has ended (killed by someone, by the OOM killer)
  // while the program lives: one load of the word the kernel marks as the
  // guardian's process ends, however it ends. A guardian that is gone wrote
  // nothing.
  bool Gone() const { return word_.OwnerGone(); }
  // A copy in a child made by fork: the guardian is the parent's.
  bool Inherited() const { return ::getpid() != owner_; }

 private:
  pid_t owner_;
  SafeState state_;
  GuardianWord& word_;
  int socket_ = -1;
};

}  // namespace portio
