// The window's four calls. No exception leaves them: a failure is kept for
// the calling thread and collected with PortioLastCallFailed / PortioLastError.
#include "portio/portio.h"

#include "access_trace.hpp"
#include "c_boundary.hpp"
#include "port_backend.hpp"
#include "portio_internal/port_addresses.hpp"
#include "register_rules.hpp"

extern "C" {

void PortOut(int16_t address, uint8_t value) {
  portio::c_boundary::Guarded([&] {
    const auto port = static_cast<std::uint16_t>(address);
    portio::OpenTrace();
    portio::PortBackend& backend = portio::ActiveBackend();
    // Refused before any backend sees it: no port is claimed or granted for
    // a write no port may get.
    if (const auto found = portio::FindRegister(port)) {
      portio::CheckWrite(found->offset, port, value);
    }
    backend.Write(port, value);
    portio::TraceOut(port, value);
  });
}

uint8_t PortIn(int16_t address) {
  std::uint8_t value = 0xFF;
  portio::c_boundary::Guarded([&] {
    const auto port = static_cast<std::uint16_t>(address);
    portio::OpenTrace();
    value = portio::ActiveBackend().Read(port);
    if (const auto found = portio::FindRegister(port)) {
      value = portio::AsRead(found->offset, value);
    }
    portio::TraceIn(port, value);
  });
  return value;
}

int PortioLastCallFailed(void) {
  switch (portio::c_boundary::ErrorKind()) {
    case PORTIO_OK:
      return 0;
    case PORTIO_ERROR_AFTER_ACCESS:
      return PORTIO_FAILED_AFTER_ACCESS;
    default:
      return PORTIO_FAILED;
  }
}

const char* PortioLastError(void) {
  return portio::c_boundary::ErrorMessage();
}

}  // extern "C"
