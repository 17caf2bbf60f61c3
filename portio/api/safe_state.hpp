#pragma once
// Internal to the library: the safe state kept while the program drives the
// lines.

#include <atomic>

#include "port_object.hpp"

namespace portio::api {

// Before a write or a pulse of a port with a safe state: a guardian that
// someone ended (a kill, the OOM killer) is replaced by another with the
// same state, so that the lines are never driven unguarded. Throws
// PortError, nothing written, when no other can be started.
void ReplaceGoneGuardian(struct portio_port& port);

// The same at the cost of one load for a port without a safe state, and of
// two for one whose guardian lives.
inline void KeepGuarded(struct portio_port& port) {
  const GuardianWord* word = port.guardian_word.load(std::memory_order_acquire);
  if (word != nullptr && word->OwnerGone()) {
    ReplaceGoneGuardian(port);
  }
}

}  // namespace portio::api
