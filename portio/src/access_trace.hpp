#pragma once

#include <cstdint>

namespace portio {

// With PORTIO_TRACE=FILE, every access that reached the port appends one line
// to FILE, written through at once: "out 0x378 0x08" or "in 0x379 0x78".
// Throws PortError when the file cannot be opened or written.
void TraceOut(std::uint16_t address, std::uint8_t value);
void TraceIn(std::uint16_t address, std::uint8_t value);

}  // namespace portio
