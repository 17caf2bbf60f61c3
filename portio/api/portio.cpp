// The window's four calls. No exception leaves them: a failure is kept for
// the calling thread and collected with PortioLastCallFailed / PortioLastError.
#include "portio/portio.h"

#include "c_boundary.hpp"
#include "conventional_ports.hpp"

extern "C" {

void PortOut(int16_t address, uint8_t value) {
  portio::c_boundary::Guarded(
      [&] { portio::WriteConventional(static_cast<std::uint16_t>(address), value); });
}

uint8_t PortIn(int16_t address) {
  std::uint8_t value = 0xFF;
  portio::c_boundary::Guarded(
      [&] { value = portio::ReadConventional(static_cast<std::uint16_t>(address)); });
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
