/*
 * Each function reads the facts it needs from the given tree at the time of the call, then passes
 * them on to be worded.
 */
#include "access_diagnostics.hpp"

#include "kernel_facts.hpp"
#include "parport_inventory.hpp"

namespace portio::diagnostics {

std::string IopermRefusal(const SystemTree& tree, std::uint16_t address, int error) {
  return IopermRefused(address, IopermFacts{error, HasRawIoCapability(tree), KernelLockdown(tree)});
}

std::string NoRegisterAt(const SystemTree& tree, std::uint16_t address) {
  return NoPortAtAddress(address, ListKnownPorts(tree));
}

}  // namespace portio::diagnostics
