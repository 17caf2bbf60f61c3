// The names users give a port, parsed once for every program.
#include "port_name.hpp"

#include <gtest/gtest.h>

#include "portio_internal/port_error.hpp"

namespace {

// In each case either the base or the device is given: a number sets the base and leaves the
// device empty, a parport name or a path sets the device and leaves the base unset. The empty name
// counts as 0x378.
TEST(PortName, EachSpellingGivesItsAddressOrDevice) {
  const struct {
    const char* name;
    std::optional<std::uint16_t> base;
    const char* device;
  } cases[] = {
      {"", 0x378, ""},
      {"0x378", 0x378, ""},
      {"0X378", 0x378, ""},
      {"888", 0x378, ""},
      {"0xd100", 0xd100, ""},
      {"53504", 0xd100, ""},
      {"0xffff", 0xffff, ""},
      {"1", 0x1, ""},
      {"parport1", std::nullopt, "/dev/parport1"},
      {"parport12", std::nullopt, "/dev/parport12"},
      {"/dev/parport1", std::nullopt, "/dev/parport1"},
      {"/dev/usb/lp0", std::nullopt, "/dev/usb/lp0"},
  };
  for (const auto& c : cases) {
    const portio::PortRequest request = portio::ParsePortName(c.name);
    EXPECT_EQ(request.base, c.base) << c.name;
    EXPECT_EQ(request.device, c.device) << c.name;
  }
}

TEST(PortName, AnythingElseIsRefusedWithWhatIsTaken) {
  // A looser parser such as strtoul would skip the blank of " 888" and accept the sign of "+888".
  // 65536 and 0x10000 are one past the 16-bit range, and the run of nines overflows even 64 bits.
  for (const char* name : {"lpt1", "parport", "parportx", "0x", "0b101", "0x378x", " 888", "+888",
                           "-1", "0", "0x0", "65536", "0x10000", "99999999999999999999999"}) {
    try {
      portio::ParsePortName(name);
      ADD_FAILURE() << name << " was taken";
    } catch (const portio::PortError& error) {
      EXPECT_EQ(error.Kind(), portio::ErrorKind::kInvalid) << name;
      const std::string words = error.what();
      // Either hint will do, the spellings or the range.
      EXPECT_TRUE(words.find("0x378, 888") != std::string::npos ||
                  words.find("they go from 0x1 to 0xffff") != std::string::npos)
          << name << ": " << words;
    }
  }
}

}  // namespace
