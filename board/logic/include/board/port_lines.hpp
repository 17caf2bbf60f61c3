#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace board {

// The five status inputs of a parallel port, as wired on its connector.
enum class StatusInput { kError, kSelect, kPaperOut, kAck, kBusy };

struct StatusInputWiring {
  StatusInput input;
  int pin;                // connector pin
  int bit;                // bit of the status register
  std::string_view name;  // signal name, as printed on port diagrams
  bool inverted;          // the port reads the pin's level inverted
  int looped_from_data;   // data line that the test plug wires to this pin
};

// In the order of their status bits, 3 to 7.
inline constexpr std::array<StatusInputWiring, 5> kStatusInputs{{
    {StatusInput::kError, 15, 3, "ERROR", false, 0},
    {StatusInput::kSelect, 13, 4, "SELECT", false, 1},
    {StatusInput::kPaperOut, 12, 5, "PAPER-OUT", false, 2},
    {StatusInput::kAck, 10, 6, "ACK", false, 3},
    {StatusInput::kBusy, 11, 7, "BUSY", true, 4},
}};

const StatusInputWiring& WiringOf(StatusInput input);

// Connector pin of data line 0..7: pins 2 to 9.
constexpr int DataLinePin(int line) {
  return line + 2;
}
constexpr bool DataLineHigh(std::uint8_t data, int line) {
  return ((data >> line) & 1) != 0;
}

// Whether the input's pin is high, given the status register as read.
bool PinHigh(std::uint8_t status, StatusInput input);
// The status register with the input's pin set high or low; all other bits
// are kept as they are (bits 0..2 are not wired to any pin).
std::uint8_t WithPin(std::uint8_t status, StatusInput input, bool high);
// The status register as the test plug makes it: D0..D4 drive pins 15, 13,
// 12, 10 and 11. Bits 0..2 are kept as they are.
std::uint8_t LoopedStatus(std::uint8_t data, std::uint8_t status);

// "0x5A": two upper-case hex digits, like the port chooser's "0x3BC".
std::string HexByte(std::uint8_t value);
// "0x37A": at least three upper-case hex digits.
std::string HexAddress(std::uint16_t address);

}  // namespace board
