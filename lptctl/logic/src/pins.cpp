/*
 * Answers questions about the connector's pins by asking the library, so no second pin table can
 * drift from the library's. Only the register names are spelled here. The lists run over the
 * signal pins in ascending order, which callers get as the order of the result.
 */
#include "lptctl/pins.hpp"

#include "portio/port.h"

namespace lptctl {

std::string_view RegisterKey(Register reg) {
  switch (reg) {
    case Register::kData:
      return "data";
    case Register::kStatus:
      return "status";
    default:
      return "control";
  }
}

// Compares with RegisterKey's own words, so both directions share one spelling. Case matters, and
// no match gives nullopt.
std::optional<Register> RegisterNamed(std::string_view key) {
  for (const Register reg : {Register::kData, Register::kStatus, Register::kControl}) {
    if (key == RegisterKey(reg)) {
      return reg;
    }
  }
  return std::nullopt;
}

bool IsSignalPin(unsigned pin) {
  return portio_pin_name(pin) != nullptr;
}

std::optional<unsigned> PinOfName(std::string_view name) {
  // The copy supplies the closing null that a string_view need not have.
  const int pin = portio_pin_from_name(std::string(name).c_str());
  if (pin < 0) {
    return std::nullopt;
  }
  return static_cast<unsigned>(pin);
}

std::string PinNames() {
  std::string names;
  for (unsigned pin = PORTIO_FIRST_PIN; pin <= PORTIO_LAST_SIGNAL_PIN; ++pin) {
    names += (names.empty() ? "" : ", ") + std::string(PinName(pin));
  }
  return names;
}

std::string_view PinName(unsigned pin) {
  const char* name = portio_pin_name(pin);
  // A string_view must not be built from a null pointer.
  return name != nullptr ? name : "";
}

Register PinRegister(unsigned pin) {
  // The cast needs Register to keep the library's numbering.
  return static_cast<Register>(portio_pin_register(pin));
}

bool IsInputPin(unsigned pin) {
  return PinRegister(pin) == Register::kStatus;
}

bool PinLevelIn(unsigned pin, std::uint8_t register_value) {
  return portio_pin_level_in(pin, register_value) == 1;
}

std::vector<unsigned> PinsOf(Register reg) {
  std::vector<unsigned> pins;
  for (unsigned pin = PORTIO_FIRST_PIN; pin <= PORTIO_LAST_SIGNAL_PIN; ++pin) {
    if (PinRegister(pin) == reg) {
      pins.push_back(pin);
    }
  }
  return pins;
}

std::vector<unsigned> AllSignalPins() {
  std::vector<unsigned> pins;
  for (unsigned pin = PORTIO_FIRST_PIN; pin <= PORTIO_LAST_SIGNAL_PIN; ++pin) {
    pins.push_back(pin);
  }
  return pins;
}

}  // namespace lptctl
