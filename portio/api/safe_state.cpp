// The public API's safe state (portio/port.h): the lines a port is left at
// when its process ends, written by a guardian process.
#include "safe_state.hpp"

#include <string>

#include "arguments.hpp"
#include "c_boundary.hpp"
#include "call_refusals.hpp"
#include "line_guardian.hpp"
#include "port_object.hpp"
#include "portio/port.h"
#include "portio_internal/connector.hpp"
#include "portio_internal/port_error.hpp"
#include "register_rules.hpp"

namespace portio::api {
namespace {

std::optional<std::uint8_t> CheckedSafeByte(const struct portio_port& port, std::uint16_t offset,
                                            int value) {
  if (value == -1) {
    return std::nullopt;
  }
  if (value < 0 || value > 255) {
    throw PortError(diagnostics::SafeStateRefused(offset == kDataOffset, value),
                    ErrorKind::kInvalid);
  }
  const auto byte = static_cast<std::uint8_t>(value);
  CheckWrite(offset, static_cast<std::uint16_t>(port.port.Base() + offset), byte);
  return byte;
}

}  // namespace

void ReplaceGoneGuardian(struct portio_port& port) {
  const std::lock_guard lock(port.guardian_mutex);
  if (port.guardian && port.guardian->Gone() && !port.guardian->Inherited()) {
    // The dead one is kept until another has started: when none can, the
    // call fails, the word stays marked and the next write tries again.
    port.guardian = std::make_unique<LineGuardian>(
        port.port.Base(), port.port.Way(), port.guardian->State(), *port.guardian_word_page);
  }
}

}  // namespace portio::api

extern "C" {

int portio_port_set_safe_state(struct portio_port* port, int data, int control) {
  const bool done = portio::c_boundary::Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    const portio::SafeState state{
        portio::api::CheckedSafeByte(checked, portio::kDataOffset, data),
        portio::api::CheckedSafeByte(checked, portio::kControlOffset, control)};
    const std::lock_guard lock(checked.guardian_mutex);
    if (checked.guardian && checked.guardian->Inherited()) {
      throw portio::PortError(portio::diagnostics::SafeStateOfTheParent(),
                              portio::ErrorKind::kInvalid);
    }
    if (!state.data && !state.control) {
      checked.guardian_word.store(nullptr, std::memory_order_release);
      checked.guardian.reset();
      return;
    }
    if (checked.guardian && !checked.guardian->Gone()) {
      try {
        checked.guardian->Set(state);
        return;
      } catch (const portio::PortError&) {
        // Killed meanwhile: another takes its place.
      }
    }
    if (!checked.guardian_word_page) {
      checked.guardian_word_page = std::make_unique<portio::GuardianWord>();
    }
    checked.guardian = std::make_unique<portio::LineGuardian>(
        checked.port.Base(), checked.port.Way(), state, *checked.guardian_word_page);
    checked.guardian_word.store(checked.guardian_word_page.get(), std::memory_order_release);
  });
  return done ? 0 : -1;
}

}  // extern "C"
