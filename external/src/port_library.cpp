/*
 * Calls the port library's routines through their slots and turns a failure it reports into a
 * BindingError. Each access is made first, then ThrowIfCallFailed asks the library about that last
 * call, so no other access may come between the two. The error carries the library's words,
 * whether the port was reached and, if not, what kept the call from it. Sleep stands apart and
 * uses none of this.
 */
#include "external/port_library.hpp"

#include <cerrno>
#include <ctime>

#include "external/binding_error.hpp"
#include "panel/translation.hpp"
#include "portio/port.h"
#include "portio/portio.h"

namespace external {

void PortLibrary::PortOut(std::int16_t address, std::uint8_t value) {
  port_out_(address, value);
  ThrowIfCallFailed("PortOut");
}

std::uint8_t PortLibrary::PortIn(std::int16_t address) {
  // The byte is held while the status is asked: when the check throws, the caller gets no value,
  // even if the port was reached.
  const std::uint8_t value = port_in_(address);
  ThrowIfCallFailed("PortIn");
  return value;
}

panel::PortAccessError::Unreached PortLibrary::Unreached() {
  using Why = panel::PortAccessError::Unreached;
  const auto error_kind = error_kind_.Get();
  // Without portio_error_kind the switch runs on PORTIO_OK, which ends in the default, as does a
  // kind not listed here.
  switch (error_kind != nullptr ? error_kind() : PORTIO_OK) {
    case PORTIO_ERROR_NOT_FOUND:
      return Why::kNoPort;
    case PORTIO_ERROR_PERMISSION:
      return Why::kNotAllowed;
    case PORTIO_ERROR_BUSY:
      return Why::kHeld;
    default:
      return Why::kNotSaid;
  }
}

void PortLibrary::ThrowIfCallFailed(const char* routine_name) {
  const auto last_call_failed = last_call_failed_.Get();
  if (last_call_failed == nullptr) {
    return;  // a library that reports nothing: the call is done
  }
  const int failed = last_call_failed();
  if (failed == 0) {
    return;
  }
  const auto last_error = last_error_.Get();
  const char* reason = last_error != nullptr ? last_error() : nullptr;
  // Any nonzero status is a failure; this one value says the access itself was made.
  const bool reached = failed == PORTIO_FAILED_AFTER_ACCESS;
  if (reason == nullptr || *reason == '\0') {
    throw BindingError(panel::Format(reached ? panel::Tr("%s reached the port, but a step after "
                                                         "it failed; the port library did not "
                                                         "say why.")
                                             : panel::Tr("%s failed; the port library did not "
                                                         "say why."),
                                     {routine_name}),
                       reached);
  }
  // The words first: they are valid until the next call into the library.
  const std::string message = panel::Format(
      reached ? panel::Tr("%1$s reached the port: %2$s") : panel::Tr("%1$s failed: %2$s"),
      {routine_name, reason});
  throw BindingError(message, reached,
                     reached ? panel::PortAccessError::Unreached::kNotSaid : Unreached());
}

void Sleep(std::uint32_t milliseconds) {
  // 1500 ms becomes 1 s and 500,000,000 ns: the split keeps the nanoseconds below the
  // 1,000,000,000 that nanosleep refuses.
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1'000'000L};
  // A signal handler may wake the thread early; sleep out the rest.
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace external
