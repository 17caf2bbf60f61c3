#include "board/board_controller.hpp"

#include <stdexcept>

#include "portio_internal/port_addresses.hpp"

namespace board {

BoardController::BoardController(portio::SimPortFile& port) : port_(port) {}

std::uint16_t BoardController::Base() const {
  return portio::kConventionalBases[base_index_];
}

std::uint16_t BoardController::StatusAddress() const {
  return static_cast<std::uint16_t>(Base() + portio::kStatusOffset);
}

void BoardController::SelectBase(std::size_t index) {
  if (index >= portio::kConventionalBases.size()) {
    throw std::out_of_range("board base index out of range");
  }
  base_index_ = index;
  must_read_ = true;
}

void BoardController::SetLoopback(bool on) {
  loopback_ = on;
  must_read_ = true;
}

bool BoardController::SetPin(StatusInput input, bool high) {
  if (loopback_) {
    return false;
  }
  port_.Write(StatusAddress(), WithPin(port_.Read(StatusAddress()), input, high));
  must_read_ = true;
  return true;
}

bool BoardController::DataLinesAreInputs() const {
  return (registers_.control & portio::kReverseBit) != 0;
}

bool BoardController::SetDataLine(unsigned line, bool high) {
  const std::uint16_t base = Base();
  const std::uint8_t control =
      port_.Read(static_cast<std::uint16_t>(base + portio::kControlOffset));
  if ((control & portio::kReverseBit) == 0 || line > 7) {
    return false;
  }
  // While the lines are inputs the data register reads the levels driven on them.
  const std::uint8_t levels = port_.Read(base);
  const auto bit = static_cast<std::uint8_t>(1u << line);
  port_.DriveDataLines(base, static_cast<std::uint8_t>(high ? levels | bit : levels & ~bit));
  must_read_ = true;
  return true;
}

bool BoardController::Refresh() {
  const std::uint32_t write_count = port_.WriteCount();
  if (!must_read_ && write_count == seen_write_count_) {
    return false;
  }
  // Taken before the registers are read: a write racing with the read shows
  // up as a new count at the next look.
  seen_write_count_ = write_count;
  must_read_ = false;

  const std::uint16_t base = Base();
  PortRegisters now{
      port_.Read(static_cast<std::uint16_t>(base + portio::kDataOffset)),
      port_.Read(static_cast<std::uint16_t>(base + portio::kStatusOffset)),
      port_.Read(static_cast<std::uint16_t>(base + portio::kControlOffset)),
  };
  if (loopback_) {
    const std::uint8_t looped = LoopedStatus(now.data, now.status);
    if (looped != now.status) {
      // Our own write moves the count on, so the next look reads again and
      // catches any data written meanwhile.
      port_.Write(StatusAddress(), looped);
      now.status = looped;
    }
  }
  const bool changed = !registers_known_ || now != registers_;
  registers_ = now;
  registers_known_ = true;
  return changed;
}

}  // namespace board
