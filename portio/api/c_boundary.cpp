/*
 * Keeps one failure per thread in four thread-local variables and turns C++ exceptions into it.
 * t_kind decides: while it is PORTIO_OK the readers report no failure, whatever the other three
 * still hold. Guarded clears the kind before a call, and its catch block hands the exception to
 * SetErrorFromCurrentException, which stores it through SetError.
 */
#include "c_boundary.hpp"

#include <cerrno>
#include <exception>
#include <new>
#include <string>

#include "access_trace.hpp"
#include "portio_internal/port_error.hpp"
#include "runtime_failures.hpp"

namespace portio::c_boundary {
namespace {

// SetErrorFromCurrentException carries a PortError's kind over by number, so a value that differs
// between the two enums must stop the build.
static_assert(static_cast<int>(portio::ErrorKind::kFailed) == PORTIO_ERROR_FAILED);
static_assert(static_cast<int>(portio::ErrorKind::kInvalid) == PORTIO_ERROR_INVALID);
static_assert(static_cast<int>(portio::ErrorKind::kNotFound) == PORTIO_ERROR_NOT_FOUND);
static_assert(static_cast<int>(portio::ErrorKind::kPermission) == PORTIO_ERROR_PERMISSION);
static_assert(static_cast<int>(portio::ErrorKind::kBusy) == PORTIO_ERROR_BUSY);
static_assert(static_cast<int>(portio::ErrorKind::kSetting) == PORTIO_ERROR_SETTING);
static_assert(static_cast<int>(portio::ErrorKind::kIo) == PORTIO_ERROR_IO);
static_assert(static_cast<int>(portio::ErrorKind::kPulseRunning) == PORTIO_ERROR_PULSE_RUNNING);

thread_local enum portio_error t_kind = PORTIO_OK;
thread_local int t_errno = 0;
thread_local std::string t_message;
thread_local bool t_message_lost = false;

}  // namespace

void ClearError() noexcept {
  // The text stays in place, so a pointer from ErrorMessage is not invalidated by this, but by the
  // thread's next SetError.
  t_kind = PORTIO_OK;
}

void SetError(enum portio_error kind, const char* message, int error) noexcept {
  t_kind = kind;
  t_errno = error;
  try {
    // The copy may need memory. Kind and errno are already stored, so they survive when it throws.
    t_message = message;
    t_message_lost = false;
  } catch (...) {
    t_message_lost = true;
  }
}

enum portio_error ErrorKind() noexcept {
  return t_kind;
}

int ErrorErrno() noexcept {
  return t_kind == PORTIO_OK ? 0 : t_errno;
}

const char* ErrorMessage() noexcept {
  if (t_kind == PORTIO_OK) {
    return "";
  }
  return t_message_lost ? diagnostics::ReasonLost() : t_message.c_str();
}

void SetErrorFromCurrentException() noexcept {
  try {
    throw;
  } catch (const TraceError& error) {
    SetError(PORTIO_ERROR_AFTER_ACCESS, error.what(), error.Errno());
  } catch (const PortError& error) {
    SetError(static_cast<enum portio_error>(error.Kind()), error.what(), error.Errno());
  } catch (const std::bad_alloc& error) {
    // Handlers are tried from the top, and bad_alloc is a std::exception: below that handler it
    // would lose its ENOMEM.
    SetError(PORTIO_ERROR_FAILED, error.what(), ENOMEM);
  } catch (const std::exception& error) {
    SetError(PORTIO_ERROR_FAILED, error.what());
  } catch (...) {
    SetError(PORTIO_ERROR_FAILED, portio::diagnostics::UnknownFailure());
  }
}

}  // namespace portio::c_boundary
