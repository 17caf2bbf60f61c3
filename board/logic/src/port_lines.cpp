/*
 * Translates between status register bits and pin levels by way of the wiring table, and formats
 * values as hex.
 */
#include "board/port_lines.hpp"

#include "portio_internal/text.hpp"

namespace board {

// The enum's value is the index, so the table must keep the enum's order.
const StatusInputWiring& WiringOf(StatusInput input) {
  return kStatusInputs[static_cast<std::size_t>(input)];
}

bool PinHigh(std::uint8_t status, StatusInput input) {
  const StatusInputWiring& wiring = WiringOf(input);
  const bool bit_set = ((status >> wiring.bit) & 1) != 0;
  return bit_set != wiring.inverted;
}

std::uint8_t WithPin(std::uint8_t status, StatusInput input, bool high) {
  const StatusInputWiring& wiring = WiringOf(input);
  const auto mask = static_cast<std::uint8_t>(1u << wiring.bit);
  // BUSY is inverted, so setting its pin high clears bit 7.
  const bool bit_set = high != wiring.inverted;
  return static_cast<std::uint8_t>(bit_set ? status | mask : status & ~mask);
}

// Data 0x1F with status 0x00 gives 0x78: four bits set, BUSY's clear.
std::uint8_t LoopedStatus(std::uint8_t data, std::uint8_t status) {
  for (const StatusInputWiring& wiring : kStatusInputs) {
    status = WithPin(status, wiring.input, DataLineHigh(data, wiring.looped_from_data));
  }
  return status;
}

std::string HexByte(std::uint8_t value) {
  return portio::FormatHex(value, 2, portio::HexLetters::kUpper);
}

std::string HexAddress(std::uint16_t address) {
  return portio::FormatHex(address, 3, portio::HexLetters::kUpper);
}

}  // namespace board
