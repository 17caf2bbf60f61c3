// The public API's connector (portio/port.h): each signal pin's name,
// register, bit and inversion, and its level in a register's value.
#include <string>
#include <string_view>

#include "arguments.hpp"
#include "c_boundary.hpp"
#include "call_refusals.hpp"
#include "portio/port.h"
#include "portio_internal/connector.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/translation.hpp"

namespace {

// fact(pin) for a signal pin; `none` with PORTIO_ERROR_INVALID otherwise.
template <typename Fact, typename Result>
Result OfSignalPin(unsigned pin, Result none, Fact fact) {
  // The result of Guarded can be ignored: when the pin is refused, the exception comes before the
  // assignment and none is still in place.
  Result result = none;
  portio::c_boundary::Guarded([&] { result = fact(portio::api::CheckedSignalPin(pin)); });
  return result;
}

// Works on ASCII alone, so the result does not depend on the process's locale as toupper's does.
char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only the given name is raised to capitals, so the table's name has to be in capitals already:
// "ab" matches "AB", but nothing matches a table name "Ab".
bool SameName(std::string_view given, std::string_view name) {
  if (given.size() != name.size()) {
    return false;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (AsciiUpper(given[i]) != name[i]) {
      return false;
    }
  }
  return true;
}

// Returns a reference into kSignalPins. Null is searched for as "" and told apart again in the
// refusal. The list of names grows during the search and is used only when no pin matched.
const portio::ConnectorPin& PinNamed(const char* name) {
  const std::string_view given = name != nullptr ? name : "";
  std::string names;
  for (const portio::ConnectorPin& pin : portio::kSignalPins) {
    if (SameName(given, pin.name)) {
      return pin;
    }
    names += (names.empty() ? "" : ", ") + std::string(pin.name);
  }
  throw portio::PortError(name == nullptr ? portio::diagnostics::NoPinName(names)
                                          : portio::diagnostics::NoPinNamed(given, names),
                          portio::ErrorKind::kInvalid);
}

}  // namespace

extern "C" {

int portio_pin_from_name(const char* name) {
  int pin = -1;
  portio::c_boundary::Guarded([&] { pin = static_cast<int>(PinNamed(name).number); });
  return pin;
}

// The cast fixes the template's Result as const char*; a bare nullptr would make it nullptr_t.
const char* portio_pin_name(unsigned pin) {
  // The names are literals: each ends with its NUL.
  return OfSignalPin(pin, static_cast<const char*>(nullptr),
                     [](const portio::ConnectorPin& found) { return found.name.data(); });
}

int portio_pin_register(unsigned pin) {
  return OfSignalPin(
      pin, -1, [](const portio::ConnectorPin& found) { return static_cast<int>(found.offset); });
}

int portio_pin_bit(unsigned pin) {
  return OfSignalPin(pin, -1,
                     [](const portio::ConnectorPin& found) { return static_cast<int>(found.bit); });
}

int portio_pin_inverted(unsigned pin) {
  return OfSignalPin(pin, -1,
                     [](const portio::ConnectorPin& found) { return found.inverted ? 1 : 0; });
}

// Plain arithmetic on the value given: no port is opened or read, so it also suits a value that
// was stored earlier.
int portio_pin_level_in(unsigned pin, uint8_t register_value) {
  return OfSignalPin(pin, -1, [&](const portio::ConnectorPin& found) {
    return found.LevelIn(register_value) ? 1 : 0;
  });
}

// Returns the whole register value, not a level; as an int it leaves -1 free for a refused pin.
// Any level other than 0 counts as high.
int portio_pin_with_level(unsigned pin, uint8_t register_value, int level) {
  return OfSignalPin(pin, -1, [&](const portio::ConnectorPin& found) {
    return static_cast<int>(found.WithLevel(register_value, level != 0));
  });
}

}  // extern "C"
