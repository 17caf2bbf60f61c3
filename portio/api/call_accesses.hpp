#pragma once
// Internal to the library: the accesses of one public call.

#include <cstdint>
#include <optional>

#include "access_trace.hpp"
#include "opened_port.hpp"

namespace portio::api {

// The accesses of one call, in order. An access whose trace line failed has
// reached the port all the same, so the call goes on with the next one and
// Finish() reports the first missing line (TraceError, "after the access").
// Any other failure stops the call at once.
class CallAccesses {
 public:
  explicit CallAccesses(OpenedPort& port) : port_(port) {}

  std::uint8_t Read(std::uint16_t offset) {
    std::optional<std::uint8_t> value;
    try {
      port_.ReadInto(offset, value);
    } catch (const TraceError& error) {
      if (!value) {
        throw;
      }
      Keep(error);
    }
    return *value;
  }

  void Write(std::uint16_t offset, std::uint8_t value) {
    try {
      port_.Write(offset, value);
    } catch (const TraceError& error) {
      Keep(error);
    }
  }

  void Finish() const {
    if (missed_line_) {
      throw *missed_line_;
    }
  }

 private:
  void Keep(const TraceError& error) {
    if (!missed_line_) {
      missed_line_.emplace(error);
    }
  }

  OpenedPort& port_;
  std::optional<TraceError> missed_line_;
};

}  // namespace portio::api
