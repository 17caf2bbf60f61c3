#pragma once

#include <cstdint>

#include "portio_internal/port_error.hpp"

namespace portio {

// With PORTIO_TRACE=FILE, every access that reached the port appends one line
// to FILE, written through at once: "out 0x378 0x08" or "in 0x379 0x78".
//
// OpenTrace() comes before the access: it opens the file at the first call
// and throws PortError when FILE cannot be the trace (not a regular file of
// this user, a symbolic link, a folder that is not there), so that nothing
// reaches the port. TraceOut and TraceIn come after it: a line is written
// whole or not at all, and a line that cannot be written is a TraceError.
void OpenTrace();
void TraceOut(std::uint16_t address, std::uint8_t value);
void TraceIn(std::uint16_t address, std::uint8_t value);
// The trace file's descriptor, -1 without PORTIO_TRACE: a forked child that
// writes the port keeps it open.
int TraceDescriptor();

// The access was made, only its trace line is missing; the message says so.
class TraceError : public PortError {
 public:
  using PortError::PortError;
};

}  // namespace portio
