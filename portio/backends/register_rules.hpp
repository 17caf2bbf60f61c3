#pragma once

#include <cstdint>

namespace portio {

// What every way to a port does alike, applied where an access enters the
// library (PortOut and PortIn, lptctl's port) before any backend sees it.
// offset: the register's place in its port (kDataOffset, kStatusOffset,
// kControlOffset); address: for the message.

// Throws PortError for a write no port may get: any to the status register
// (the devices on the port set it), and a control byte with a bit above 3.
// Bits 0-3 drive pins 1, 14, 16 and 17; bit 5 would turn the data lines into
// inputs (ppdev keeps that for the rest of the run), bit 4 is the kernel's
// interrupt enable, bits 6 and 7 drive nothing.
void CheckWrite(std::uint16_t offset, std::uint16_t address, std::uint8_t value);

// A value as the byte it is; throws PortError (kInvalid) for one wider than
// a register, which is never cut to its low bits.
std::uint8_t FittingByte(std::uint16_t address, unsigned value);

// What a read gives: of the control register its four pin bits only, as
// ppdev reports it; direct I/O would also show the chip's other bits.
std::uint8_t AsRead(std::uint16_t offset, std::uint8_t raw);

}  // namespace portio
