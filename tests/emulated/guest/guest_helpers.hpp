#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "external/binding_error.hpp"
#include "external/port_library.hpp"
#include "guest_checks.hpp"
#include "guest_process.hpp"

// What the checks of the emulated machine share: its ports, and running a
// check in a process of its own.
namespace lpt_guest {

inline constexpr std::int16_t kFirstPort = 0x378;   // parport1 under the test machine's kernel
inline constexpr std::int16_t kSecondPort = 0x278;  // parport0
inline constexpr std::int16_t kEmptyPort = 0x3BC;
// What the emulated status register shows with nothing on the connector.
inline constexpr std::uint8_t kIdleStatus = 0xD8;

// "0x08", "0x378".
std::string Hex(unsigned value);
std::int16_t Plus(std::int16_t base, int offset);

// The message of the binding error an access gives, or "" if it works.
template <typename Access>
std::string FailureOf(Access access) {
  try {
    access();
  } catch (const external::BindingError& error) {
    return error.what();
  }
  return "";
}

// Passes when the message is there and has every part; prints it.
void CheckMessage(Tally& tally, const std::string& name, const std::string& message,
                  const std::vector<std::string>& parts);

// Runs checks in a child that has the settings and the identity given; the
// child's port library is loaded for the first time there.
void InChild(Tally& tally, const std::string& name, const Identity& identity,
             const Environment& environment,
             const std::function<void(external::PortLibrary&)>& checks);

}  // namespace lpt_guest
