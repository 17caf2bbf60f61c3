#pragma once

#include <cstdint>

namespace panel {

// An I/O port address, as the port library takes it.
using PortAddress = std::int16_t;
// One byte written to or read from a port register.
using DataByte = std::uint8_t;

// The state of one check box: a clear or a set bit.
enum class LineState : std::uint8_t { Unchecked = 0, Checked = 1 };

constexpr LineState Opposite(LineState state) {
  return state == LineState::Checked ? LineState::Unchecked : LineState::Checked;
}

inline constexpr int kOutputLineCount = 8;
inline constexpr int kInputLineCount = 4;
inline constexpr int kPortCount = 3;

}  // namespace panel
