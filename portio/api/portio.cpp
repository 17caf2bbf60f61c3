// The C entry points. No exception leaves them: a failure is kept for the
// calling thread and collected with PortioLastCallFailed / PortioLastError.
#include "portio/portio.h"

#include <exception>
#include <string>

#include "access_trace.hpp"
#include "port_backend.hpp"
#include "portio/port_addresses.hpp"
#include "portio/port_error.hpp"
#include "register_rules.hpp"

namespace {

thread_local int t_last_call_failed = 0;
thread_local std::string t_last_error;
thread_local bool t_reason_lost = false;

// Given by PortioLastError when there was no memory to keep the reason.
constexpr const char* kReasonLost =
    "La biblioteca de puertos no ha tenido memoria para guardar el motivo del fallo.";

// Never throws: it runs in the handlers that keep exceptions out of the C
// functions, and copying the reason may need memory there is not.
void RecordFailure(int how, const char* what) noexcept {
  t_last_call_failed = how;
  try {
    t_last_error = what;
    t_reason_lost = false;
  } catch (...) {
    t_reason_lost = true;
  }
}

template <typename Access>
void Guarded(Access&& access) noexcept {
  t_last_call_failed = 0;
  try {
    access();
  } catch (const portio::TraceError& error) {
    RecordFailure(PORTIO_FAILED_AFTER_ACCESS, error.what());
  } catch (const std::exception& error) {
    RecordFailure(PORTIO_FAILED, error.what());
  } catch (...) {
    RecordFailure(PORTIO_FAILED, "Error desconocido en la biblioteca de puertos.");
  }
}

}  // namespace

extern "C" {

void PortOut(int16_t address, uint8_t value) {
  Guarded([&] {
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
  Guarded([&] {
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
  return t_last_call_failed;
}

const char* PortioLastError(void) {
  if (t_last_call_failed == 0) {
    return "";
  }
  return t_reason_lost ? kReasonLost : t_last_error.c_str();
}

}  // extern "C"
