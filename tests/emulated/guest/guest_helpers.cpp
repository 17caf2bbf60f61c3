/*
 * Turns the outcome of port accesses into tally entries: InChild gives the checks a process and a
 * port library of their own, and CheckMessage judges the error text they collect there.
 */
#include "guest_helpers.hpp"

#include <cstdio>

#include "portio_internal/text.hpp"

namespace lpt_guest {

std::string Hex(unsigned value) {
  return portio::FormatHex(value, 2);
}

std::int16_t Plus(std::int16_t base, int offset) {
  return static_cast<std::int16_t>(base + offset);
}

void CheckMessage(Tally& tally, const std::string& name, const std::string& message,
                  const std::vector<std::string>& parts) {
  std::string missing = message.empty() ? "no error" : "";
  for (const std::string& part : parts) {
    // Only the first missing part is kept, and an empty message stops the search before it begins.
    if (missing.empty() && message.find(part) == std::string::npos) {
      missing = "no «" + part + "» in: " + message;
    }
  }
  tally.Check(missing.empty(), name, missing);
  if (!message.empty()) {
    std::printf("  «%s»\n", message.c_str());
  }
}

void InChild(Tally& tally, const std::string& name, const Identity& identity,
             const Environment& environment,
             const std::function<void(external::PortLibrary&)>& checks) {
  std::string why;
  if (!RunChild(
          [&] {
            Prepare(identity, environment);
            // Made after Prepare, so that the library loads with this child's settings.
            external::PortLibrary library;
            checks(library);
          },
          why)) {
    tally.Fail(name, why);
  }
}

}  // namespace lpt_guest
