// How the board reads and drives the lines of the port's connector.
#include "board/port_lines.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using board::StatusInput;

struct PinCase {
  StatusInput input;
  std::uint8_t status_with_pin_high;  // from a status register of 0x00
  std::uint8_t status_with_pin_low;   // from a status register of 0xFF
};

// BUSY (pin 11) is the one the port inverts: pin high reads 0.
constexpr PinCase kPinCases[] = {
    {StatusInput::kError, 0x08, 0xF7},    {StatusInput::kSelect, 0x10, 0xEF},
    {StatusInput::kPaperOut, 0x20, 0xDF}, {StatusInput::kAck, 0x40, 0xBF},
    {StatusInput::kBusy, 0x00, 0xFF},
};

TEST(PortLinesTest, EachSwitchSetsOnlyItsOwnStatusBit) {
  for (const PinCase& pin_case : kPinCases) {
    const int pin = board::WiringOf(pin_case.input).pin;
    SCOPED_TRACE(pin);
    EXPECT_EQ(board::WithPin(0x00, pin_case.input, true), pin_case.status_with_pin_high);
    EXPECT_EQ(board::WithPin(0xFF, pin_case.input, false), pin_case.status_with_pin_low);
    EXPECT_TRUE(board::PinHigh(pin_case.status_with_pin_high, pin_case.input));
    EXPECT_FALSE(board::PinHigh(pin_case.status_with_pin_low, pin_case.input));
  }
}

TEST(PortLinesTest, BusyHighAndLowOnAnEmptyRegister) {
  EXPECT_EQ(board::WithPin(0x00, StatusInput::kBusy, false), 0x80);
  EXPECT_TRUE(board::PinHigh(0x00, StatusInput::kBusy));
}

TEST(PortLinesTest, UnwiredStatusBitsAreKept) {
  EXPECT_EQ(board::WithPin(0x05, StatusInput::kAck, true), 0x45);
  EXPECT_EQ(board::LoopedStatus(0x00, 0x07), 0x87);
}

struct LoopCase {
  std::uint8_t data;
  std::uint8_t status;
};

// D0..D4 to pins 15, 13, 12, 10, 11: status bits 3..6 follow D0..D3, bit 7
// is D4 inverted; D5..D7 go nowhere.
constexpr LoopCase kLoopCases[] = {
    {0x00, 0x80}, {0x01, 0x88}, {0x02, 0x90}, {0x04, 0xA0}, {0x08, 0xC0},
    {0x10, 0x00}, {0x05, 0xA8}, {0x0A, 0xD0}, {0x1F, 0x78}, {0xE0, 0x80},
};

TEST(PortLinesTest, TestPlugWiresDataLinesToStatusInputs) {
  for (const LoopCase& loop_case : kLoopCases) {
    SCOPED_TRACE(board::HexByte(loop_case.data));
    EXPECT_EQ(board::LoopedStatus(loop_case.data, 0x00), loop_case.status);
    // Whatever the inputs held before, the plug decides bits 3..7 alone.
    EXPECT_EQ(board::LoopedStatus(loop_case.data, 0xF8), loop_case.status);
  }
}

TEST(PortLinesTest, HexTextsAreUpperCaseWithPrefix) {
  EXPECT_EQ(board::HexByte(0x00), "0x00");
  EXPECT_EQ(board::HexByte(0x5A), "0x5A");
  EXPECT_EQ(board::HexByte(0xFF), "0xFF");
  EXPECT_EQ(board::HexAddress(0x3BC), "0x3BC");
  EXPECT_EQ(board::HexAddress(0x37A), "0x37A");
}

}  // namespace
