#pragma once
// Internal to the library: the timed pulses of a port of the public API.

#include <functional>

#include "port_object.hpp"
#include "pulse_engine.hpp"

namespace portio::api {

// The port's pulse engine, made at its first pulse (or gap) and kept until
// the port closes, which lets a running pulse end first.
timing::PulseEngine& PulsesOf(struct portio_port& port);

// Runs access (a write of the port) with the port's lock held, when no
// pulse runs and the port's gap has passed, with no pulse starting
// meanwhile. A port that never had a pulse costs one load more than
// Locked().
void OutsidePulses(struct portio_port& port, const std::function<void(OpenedPort&)>& access);

}  // namespace portio::api
