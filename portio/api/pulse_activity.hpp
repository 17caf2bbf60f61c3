#pragma once
// Internal to the library: the timed pulses of a port of the public API.

#include <functional>

#include "port_object.hpp"
#include "pulse_engine.hpp"
#include "safe_state.hpp"

namespace portio::api {

// The port's pulse engine, made at its first pulse (or gap) and kept until
// the port closes, which lets a running pulse end first.
timing::PulseEngine& PulsesOf(struct portio_port& port);

// OutsidePulses on a port that has had a pulse: waits for the running one
// and the gap, then runs access with the port's lock held.
// queue false: refused (PortError, kPulseRunning) instead of waiting.
void AfterPulses(struct portio_port& port, const std::function<void(OpenedPort&)>& access,
                 bool queue);

// The port's engine when it has had a pulse (or a gap), else nullptr.
timing::PulseEngine* PulsesIfAny(struct portio_port& port);

// Runs access (a write of the port) with the port's lock held, when no
// pulse runs and the port's gap has passed, with no pulse starting
// meanwhile (queue false: refused at once when it would wait). A port that
// never had a pulse costs one load more than Locked(), and no call through
// std::function. A port with a safe state first has a guardian that lives
// (KeepGuarded).
template <typename Access>
void OutsidePulses(struct portio_port& port, Access&& access, bool queue = true) {
  KeepGuarded(port);
  if (port.activity.Load() == nullptr) {
    const bool made = port.Locked([&](OpenedPort& opened) {
      if (port.activity.Load() != nullptr) {
        return false;  // the port's first pulse came meanwhile
      }
      access(opened);
      return true;
    });
    if (made) {
      return;
    }
  }
  AfterPulses(port, access, queue);
}

}  // namespace portio::api
