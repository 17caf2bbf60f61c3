#include "lptctl/pins.hpp"

#include <array>

namespace lptctl {
namespace {

struct SignalPin {
  std::string_view name;
  Register reg;
  int bit;
  bool inverted;
};

constexpr std::array<SignalPin, kLastSignalPin> kSignalPins{{
    {"STROBE", Register::kControl, 0, true},
    {"D0", Register::kData, 0, false},
    {"D1", Register::kData, 1, false},
    {"D2", Register::kData, 2, false},
    {"D3", Register::kData, 3, false},
    {"D4", Register::kData, 4, false},
    {"D5", Register::kData, 5, false},
    {"D6", Register::kData, 6, false},
    {"D7", Register::kData, 7, false},
    {"ACK", Register::kStatus, 6, false},
    {"BUSY", Register::kStatus, 7, true},
    {"PAPER-OUT", Register::kStatus, 5, false},
    {"SELECT", Register::kStatus, 4, false},
    {"AUTOFD", Register::kControl, 1, true},
    {"ERROR", Register::kStatus, 3, false},
    {"INIT", Register::kControl, 2, false},
    {"SELECT-IN", Register::kControl, 3, true},
}};

const SignalPin& Pin(unsigned pin) {
  return kSignalPins[pin - 1];
}

}  // namespace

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

std::optional<Register> RegisterNamed(std::string_view key) {
  for (const Register reg : {Register::kData, Register::kStatus, Register::kControl}) {
    if (key == RegisterKey(reg)) {
      return reg;
    }
  }
  return std::nullopt;
}

bool IsSignalPin(unsigned pin) {
  return pin >= kFirstPin && pin <= kLastSignalPin;
}

std::string_view PinName(unsigned pin) {
  return Pin(pin).name;
}

Register PinRegister(unsigned pin) {
  return Pin(pin).reg;
}

bool IsInputPin(unsigned pin) {
  return PinRegister(pin) == Register::kStatus;
}

bool PinLevelIn(unsigned pin, std::uint8_t register_value) {
  return (((register_value >> Pin(pin).bit) & 1) != 0) != Pin(pin).inverted;
}

std::uint8_t PinWithLevel(unsigned pin, std::uint8_t register_value, bool level) {
  const auto mask = static_cast<std::uint8_t>(1u << Pin(pin).bit);
  return level != Pin(pin).inverted ? static_cast<std::uint8_t>(register_value | mask)
                                    : static_cast<std::uint8_t>(register_value & ~mask);
}

std::vector<unsigned> PinsOf(Register reg) {
  std::vector<unsigned> pins;
  for (unsigned pin = kFirstPin; pin <= kLastSignalPin; ++pin) {
    if (PinRegister(pin) == reg) {
      pins.push_back(pin);
    }
  }
  return pins;
}

std::vector<unsigned> AllSignalPins() {
  std::vector<unsigned> pins;
  for (unsigned pin = kFirstPin; pin <= kLastSignalPin; ++pin) {
    pins.push_back(pin);
  }
  return pins;
}

}  // namespace lptctl
