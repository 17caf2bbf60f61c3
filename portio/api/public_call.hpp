#pragma once
// Internal to the library: the inventory's and the diagnosis's C functions
// give a value; on failure, the guard's error and a value that says so.

#include <string>
#include <utility>

#include "c_boundary.hpp"
#include "portio_internal/port_error.hpp"

namespace portio::api {

// call()'s result, or on_failure when it threw (the thread's error is set).
template <typename Result, typename Call>
Result Returning(Result on_failure, Call&& call) noexcept {
  Result result = on_failure;
  if (!c_boundary::Guarded([&] { result = std::forward<Call>(call)(); })) {
    return on_failure;
  }
  return result;
}

// A wrong argument (NULL, an index past the end, a value out of range),
// refused in words: the one way every C function of the library refuses one.
[[noreturn]] inline void Refuse(const std::string& why) {
  throw PortError(why, ErrorKind::kInvalid);
}

}  // namespace portio::api
