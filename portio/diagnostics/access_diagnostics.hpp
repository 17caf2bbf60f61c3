#pragma once

#include <cstdint>
#include <string>

#include "diagnostics.hpp"
#include "system_tree.hpp"

// The words that first read the system for the facts they need (a tree, the
// settings), then say them with the sentences of diagnostics.hpp. The rule:
// a function here takes a SystemTree; one that does not belongs there.
namespace portio::diagnostics {

// ioperm refused with errno `error`, with what the tree shows of its cause
// (CAP_SYS_RAWIO, the kernel lockdown).
std::string IopermRefusal(const SystemTree& tree, std::uint16_t address, int error);

// An address that is none of the nine registers: the ports there are.
std::string NoRegisterAt(const SystemTree& tree, std::uint16_t address);

}  // namespace portio::diagnostics
