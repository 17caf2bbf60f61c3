// The settings of real ports: the device a base address is bound to, and the
// addresses at which direct I/O goes ahead without the firmware's word.
#include "port_settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "fake_system.hpp"
#include "portio_internal/port_error.hpp"

namespace {

using lpt_test::FakeEnvironment;
using portio::PortError;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// The address is part of the variable's name, so a binding holds for that base alone: with
// PORTIO_PORT_0x378 set, 0x278 finds no device. The hex digits may be in either case, and an empty
// value counts as unset.
TEST(MappedDeviceNode, BindsAConventionalAddressToTheNamedDevice) {
  const struct {
    std::map<std::string, std::string> environment;
    std::uint16_t base;
    std::optional<std::string> node;
  } cases[] = {
      {{{"PORTIO_PORT_0x378", "/dev/parport2"}}, 0x378, "/dev/parport2"},
      {{{"PORTIO_PORT_0x378", "/dev/parport2"}}, 0x278, std::nullopt},
      {{{"PORTIO_PORT_0x3bc", "/dev/parport3"}}, 0x3BC, "/dev/parport3"},
      {{{"PORTIO_PORT_0x3BC", "/dev/parport3"}}, 0x3BC, "/dev/parport3"},
      {{{"PORTIO_PORT_0x378", ""}}, 0x378, std::nullopt},
      {{}, 0x378, std::nullopt},
  };
  for (const auto& c : cases) {
    const FakeEnvironment environment(c.environment);
    // On a failure the base is printed in decimal: 0x378 shows as 888.
    EXPECT_EQ(portio::MappedDeviceNode(c.base, environment.Lookup()), c.node) << c.base;
  }
}

// A bare parport2 is refused here, although ParsePortName takes such a name for a port.
TEST(MappedDeviceNode, RefusesAValueThatIsNoDevicePath) {
  const FakeEnvironment environment(lpt_test::Variables{{"PORTIO_PORT_0x378", "parport2"}});
  EXPECT_THAT([&] { portio::MappedDeviceNode(0x378, environment.Lookup()); },
              ThrowsMessage<PortError>(AllOf(HasSubstr("PORTIO_PORT_0x378='parport2'"),
                                             HasSubstr("PORTIO_PORT_0x378=/dev/parport2"))));
}

// The value is a list separated by commas, in which a blank after a comma, a comma at the end and
// either letter case are accepted.
TEST(DirectForcedBases, NamesOneOrMoreConventionalAddresses) {
  const struct {
    const char* value;
    portio::ForcedBases forced;  // 0x378, 0x278, 0x3BC
  } cases[] = {
      {nullptr, {false, false, false}},      {"", {false, false, false}},
      {"0x3bc", {false, false, true}},       {"0x3BC", {false, false, true}},
      {"0x378, 0x3bc", {true, false, true}}, {"0x278,", {false, true, false}},
  };
  for (const auto& c : cases) {
    // A null value needs an environment without the variable, since no string can be made from a
    // null pointer.
    const FakeEnvironment environment =
        c.value == nullptr ? FakeEnvironment()
                           : FakeEnvironment(lpt_test::Variables{{"PORTIO_DIRECT_FORCE", c.value}});
    EXPECT_EQ(portio::DirectForcedBases(environment.Lookup()), c.forced)
        << (c.value ? c.value : "(unset)");
  }
}

TEST(DirectForcedBases, RefusesWhatIsNotOneOfTheAddresses) {
  // A semicolon separates nothing, and the 0x is required: 888 is 0x378 in decimal and is refused
  // all the same. 0x400 is well formed but not one of the three addresses.
  for (const char* value : {"1", "yes", "0x400", "0x378;0x278", "888", "378", "0x378;0x3bc"}) {
    const FakeEnvironment environment(lpt_test::Variables{{"PORTIO_DIRECT_FORCE", value}});
    EXPECT_THAT([&] { portio::DirectForcedBases(environment.Lookup()); },
                ThrowsMessage<PortError>(AllOf(HasSubstr("0x378, 0x278, 0x3bc"),
                                               HasSubstr("PORTIO_DIRECT_FORCE=0x3bc"))))
        << value;
  }
}

}  // namespace
