#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "portio/port.h"

// The registers and the pins as lptctl names them; the pin table itself is
// the port library's.
namespace lptctl {

// The three registers of a standard parallel port, by offset from its base.
enum class Register { kData = 0, kStatus = 1, kControl = 2 };

// "data", "status", "control": the keys of get and set.
std::string_view RegisterKey(Register reg);
std::optional<Register> RegisterNamed(std::string_view key);

// The 25-pin connector: pins 1 to 17 carry signals, 18 to 25 are ground.
inline constexpr unsigned kFirstPin = PORTIO_FIRST_PIN;
inline constexpr unsigned kLastPin = 25;

bool IsSignalPin(unsigned pin);
// The signal pin of a line's name in any case ("busy", "D0"): the names
// PinName gives.
std::optional<unsigned> PinOfName(std::string_view name);
// "STROBE, D0, ..., SELECT-IN": every line's name, in the pins' order.
std::string PinNames();
// "STROBE", "D0", ...; for a signal pin only.
std::string_view PinName(unsigned pin);
Register PinRegister(unsigned pin);
bool IsInputPin(unsigned pin);
// The electrical level of the pin in a value of its register.
bool PinLevelIn(unsigned pin, std::uint8_t register_value);
// The signal pins of a register, in order.
std::vector<unsigned> PinsOf(Register reg);
std::vector<unsigned> AllSignalPins();

}  // namespace lptctl
