#pragma once

#include <cstdint>
#include <string>

#include "external/shared_library.hpp"
#include "panel/port_access.hpp"

namespace external {

// The port library's file name, found through the program's RUNPATH.
inline constexpr const char* kPortLibraryName = "libportio.so.1";

// The routines of the port library, each bound at its first call. Nothing is
// loaded before the first PortOut or PortIn.
//
// The two status routines (PortioLastCallFailed, PortioLastError) came after
// PortOut and PortIn: a library without them reports no failure, so each of
// its calls counts as done; one without portio_error_kind does not say why
// a port was not reached. Each is looked up once.
class PortLibrary {
 public:
  explicit PortLibrary(std::string library_name = kPortLibraryName)
      : library_(std::move(library_name)) {}

  // Throws BindingError when the library, the routine or the access fails.
  void PortOut(std::int16_t address, std::uint8_t value);
  std::uint8_t PortIn(std::int16_t address);

  bool IsLoaded() const { return library_.IsLoaded(); }

 private:
  void ThrowIfCallFailed(const char* routine_name);
  // Why the failed call did not reach the port, when the library says.
  panel::PortAccessError::Unreached Unreached();

  SharedLibrary library_;
  LazyRoutine<void(std::int16_t, std::uint8_t)> port_out_{library_, "PortOut"};
  LazyRoutine<std::uint8_t(std::int16_t)> port_in_{library_, "PortIn"};
  OptionalRoutine<int()> last_call_failed_{library_, "PortioLastCallFailed"};
  OptionalRoutine<const char*()> last_error_{library_, "PortioLastError"};
  // The kind of that failure (enum portio_error), from the library's full API.
  OptionalRoutine<int()> error_kind_{library_, "portio_error_kind"};
};

// Blocks the calling thread for that many milliseconds.
void Sleep(std::uint32_t milliseconds);

}  // namespace external
