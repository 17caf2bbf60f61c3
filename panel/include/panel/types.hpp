#pragma once

#include <cstddef>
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

// Lines and selector positions are counted from 0 and index the panel's
// arrays directly.
inline constexpr std::size_t kOutputLineCount = 8;
inline constexpr std::size_t kInputLineCount = 4;
inline constexpr std::size_t kPortCount = 3;

}  // namespace panel
