#pragma once

#include <cstdint>

namespace portio {

// The window's calls (PortOut, PortIn) by absolute address: the three
// conventional ports, each opened with PORTIO_BACKEND at its first access and
// kept for the life of the process, so that every later access goes straight
// to its backend; an open that failed is tried again at the next access.
// Throws PortError for an address of no conventional port's register, and
// as OpenedPort does; a write no port may get is refused before its port is
// opened.
void WriteConventional(std::uint16_t address, std::uint8_t value);
std::uint8_t ReadConventional(std::uint16_t address);

}  // namespace portio
