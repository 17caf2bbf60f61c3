#pragma once
// Internal to the library: where its C functions meet the C++ inside.

#include <utility>

#include "portio/port.h"
#include "portio_internal/no_cancel.hpp"

namespace portio::c_boundary {

// The calling thread's last failure, shared by every C function of the
// library: the window's four calls (PortioLastCallFailed, PortioLastError)
// and the public API (portio_error_kind, portio_error_message).
void ClearError() noexcept;
// Keeps a failure; never throws. With no memory to copy the words, the
// message says so instead.
void SetError(enum portio_error kind, const char* message, int error = 0) noexcept;
enum portio_error ErrorKind() noexcept;
// The errno of the system call behind the failure, 0 when none failed.
int ErrorErrno() noexcept;
// "" when the last call worked.
const char* ErrorMessage() noexcept;

// The exception being handled as the thread's failure: a TraceError is
// PORTIO_ERROR_AFTER_ACCESS, a PortError its own kind, anything else
// PORTIO_ERROR_FAILED. Call only inside a catch block.
void SetErrorFromCurrentException() noexcept;

// Runs call with the thread's error cleared; whatever it throws becomes the
// thread's failure and stops there. True when it returned. No call is a
// cancellation point, from its first step to its last: a pthread_cancel
// waits for the call's return (a cancel unwinding through here would abort).
template <typename Call>
bool Guarded(Call&& call) noexcept {
  const NoCancel no_cancel;
  ClearError();
  try {
    std::forward<Call>(call)();
    return true;
  } catch (...) {
    SetErrorFromCurrentException();
    return false;
  }
}

}  // namespace portio::c_boundary
