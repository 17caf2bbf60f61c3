/*
 * Sends a control byte that must be refused, then uses the data and control registers normally, at
 * 0x378 and at 0x278 in turn. The order matters: the later reads show what state the refusal left
 * behind.
 */
#include "control_checks.hpp"

#include <cstdio>

#include "external/binding_error.hpp"
#include "guest_helpers.hpp"

namespace lpt_guest {

void CheckControlRegister(Tally& tally, external::PortLibrary& library, const std::string& way) {
  for (const std::int16_t base : {std::int16_t{0x378}, std::int16_t{0x278}}) {
    // The control register lies two above the base, so 0x378 gives 0x37A.
    const auto control = static_cast<std::int16_t>(base + 2);
    const std::string at = " (" + way + ", " + Hex(static_cast<std::uint16_t>(base)) + ")";

    // If PortOut throws nothing, this text stays, fails the search below and appears as the
    // detail.
    std::string refusal = "no error";
    try {
      library.PortOut(control, 0x2C);  // direction, init, select-in
    } catch (const external::BindingError& error) {
      refusal = error.what();
    }
    tally.Check(refusal.find("the bit 5") != std::string::npos &&
                    refusal.find("inputs") != std::string::npos,
                "a control byte with the direction bit is refused" + at, refusal);

    library.PortOut(base, 0x55);
    const unsigned data = library.PortIn(base);
    tally.Check(data == 0x55, "the data lines stay outputs after it" + at, "read " + Hex(data));

    library.PortOut(control, 0x0C);
    const unsigned read = library.PortIn(control);
    tally.Check(read == 0x0C, "a control read gives bits 0-3 alone, as written" + at,
                "read " + Hex(read));
  }
}

}  // namespace lpt_guest
