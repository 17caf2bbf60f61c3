#include "external/port_library.hpp"

#include <cerrno>
#include <ctime>

#include "external/binding_error.hpp"

namespace external {

void PortLibrary::PortOut(std::int16_t address, std::uint8_t value) {
  port_out_(address, value);
  ThrowIfCallFailed("PortOut");
}

std::uint8_t PortLibrary::PortIn(std::int16_t address) {
  const std::uint8_t value = port_in_(address);
  ThrowIfCallFailed("PortIn");
  return value;
}

void PortLibrary::ThrowIfCallFailed(const char* routine_name) {
  if (last_call_failed_() != 0) {
    const char* reason = last_error_();
    throw BindingError(std::string(routine_name) +
                       " ha fallado: " + (reason != nullptr ? reason : "motivo desconocido"));
  }
}

void Sleep(std::uint32_t milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1'000'000L};
  // A signal handler may wake the thread early; sleep out the rest.
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace external
