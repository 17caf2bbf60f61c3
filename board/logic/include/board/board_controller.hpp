#pragma once

#include <cstddef>
#include <cstdint>

#include "board/port_lines.hpp"
#include "portio_internal/sim_port_file.hpp"

namespace board {

// The three registers of one port, as last read.
struct PortRegisters {
  std::uint8_t data = 0;
  std::uint8_t status = 0;
  std::uint8_t control = 0;
  friend bool operator==(const PortRegisters&, const PortRegisters&) = default;
};

// The board's side of the simulated port: it watches the data lines of the
// port it is plugged into, drives that port's status inputs from its switches
// or, with the test plug on, from the data lines. Nothing is written when the
// board attaches: the status inputs keep what the file holds.
class BoardController {
 public:
  explicit BoardController(portio::SimPortFile& port);

  // Which of the conventional bases the board is plugged into (0x378 at start).
  std::size_t BaseIndex() const { return base_index_; }
  std::uint16_t Base() const;
  void SelectBase(std::size_t index);

  bool Loopback() const { return loopback_; }
  // Plugging the test plug in brings the status inputs in step at once;
  // unplugging it leaves them as they are until a switch changes one.
  void SetLoopback(bool on);

  // Sets one status input's pin at once. Refused (false) while the test plug
  // drives the inputs.
  bool SetPin(StatusInput input, bool high);

  // Whether the port's data lines were inputs (control bit 5) at the last
  // Refresh: the board then drives them.
  bool DataLinesAreInputs() const;
  // Drives data line D0-D7 to a level, the others kept, while the port's
  // data lines are inputs; refused (false) while the port drives them.
  bool SetDataLine(unsigned line, bool high);

  // Reads the port's registers if anything was written since the last look
  // and, with the test plug on, writes the status inputs the data lines call
  // for. True when the registers differ from those last returned.
  bool Refresh();
  const PortRegisters& Registers() const { return registers_; }

  // The port's file was opened anew (the board follows a new file): the
  // next Refresh reads it whatever its write count.
  void PortReopened() { must_read_ = true; }

 private:
  std::uint16_t StatusAddress() const;

  portio::SimPortFile& port_;
  std::size_t base_index_ = 0;
  bool loopback_ = false;
  bool must_read_ = true;
  bool registers_known_ = false;
  std::uint32_t seen_write_count_ = 0;
  PortRegisters registers_;
};

}  // namespace board
