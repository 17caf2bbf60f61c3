#pragma once

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace portio {

// What kind of failure a PortError is, so that a program can act on it
// without reading its words. The values are those of the public enum
// portio_error (portio/port.h); the "after the access" case is TraceError.
enum class ErrorKind : int {
  kFailed = 1,        // none of the kinds below
  kInvalid = 3,       // a value or name the library refuses
  kNotFound = 4,      // no such port
  kPermission = 5,    // the user may not open the device or use direct I/O
  kBusy = 6,          // another driver or program holds the port
  kSetting = 7,       // a PORTIO_* setting is wrong
  kIo = 8,            // the port stopped answering, or the simulated file is damaged
  kPulseRunning = 9,  // a call that does not wait met a running pulse or its gap
  kInterrupted = 10,  // a wait ended by a signal or a cancel
};

// The facts of a failure's case, for a caller that acts on them or adds its
// own words to the message: only those of the case are set.
struct ErrorFacts {
  std::uint16_t port = 0;    // the port's base address, or the register's where one is refused
  std::string device = {};   // the device node: "/dev/parport0"
  std::string holder = {};   // who holds a busy port: "lp", "ppdev1"
  std::string path = {};     // a file of the library's: the simulated port's, the trace
  std::string setting = {};  // the PORTIO_* setting at fault: "PORTIO_BACKEND"
  std::string value = {};    // the value or name refused, as it was given
};

// A port access that could not be made; the message says what failed and,
// where known, how to fix it. Where a system call failed, its errno too, so
// that a program can act on the system's own reason; and the facts of the case.
class PortError : public std::runtime_error {
 public:
  explicit PortError(const std::string& what, ErrorKind kind = ErrorKind::kFailed, int error = 0,
                     ErrorFacts facts = {})
      : std::runtime_error(what), kind_(kind), errno_(error), facts_(std::move(facts)) {}
  explicit PortError(const char* what, ErrorKind kind = ErrorKind::kFailed, int error = 0,
                     ErrorFacts facts = {})
      : std::runtime_error(what), kind_(kind), errno_(error), facts_(std::move(facts)) {}

  ErrorKind Kind() const noexcept { return kind_; }
  // The failed system call's errno; 0 where no system call failed.
  int Errno() const noexcept { return errno_; }
  const ErrorFacts& Facts() const noexcept { return facts_; }

 private:
  ErrorKind kind_;
  int errno_;
  ErrorFacts facts_;
};

// The kind of a failed system call's errno; `otherwise` for the rest.
constexpr ErrorKind KindOfErrno(int error, ErrorKind otherwise = ErrorKind::kFailed) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ErrorKind::kPermission;
    case EBUSY:
      return ErrorKind::kBusy;
    case ENOENT:
    case ENXIO:
      return ErrorKind::kNotFound;
    case EIO:
    case ENODEV:
      return ErrorKind::kIo;
    default:
      return otherwise;
  }
}

}  // namespace portio
