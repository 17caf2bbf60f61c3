// The ways to a real port against a prepared directory tree: which device a
// base address reaches, and which diagnostic each missing piece gives. The
// trees are laid out so that no case ever reaches the machine's own ports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "auto_backend.hpp"
#include "direct_backend.hpp"
#include "fake_system.hpp"
#include "portio/port_error.hpp"
#include "ppdev_backend.hpp"

namespace {

using lpt_test::FakeEnvironment;
using lpt_test::FakeSystem;
using portio::PortError;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::ThrowsMessage;

// Two ports numbered as the kernel finds them: 0x278 first. Their device
// nodes are plain files, so each is refused as no ppdev device, unopened.
void TwoPortsWithPlainFileNodes(FakeSystem& system) {
  system.Parport("parport0", 0x278).Parport("parport1", 0x378);
  system.File("/dev/parport0", "").File("/dev/parport1", "");
  system.PnpDevice("00:00", "PNP0400", "io 0x278-0x27f\n")
      .PnpDevice("00:01", "PNP0400", "io 0x378-0x37f\n");
}

// A message that has every one of `parts` and none of `absent`.
::testing::Matcher<std::string> MessageWith(const std::vector<std::string>& parts,
                                            const std::vector<std::string>& absent) {
  std::vector<::testing::Matcher<std::string>> matchers;
  for (const std::string& part : parts) {
    matchers.push_back(HasSubstr(part));
  }
  for (const std::string& part : absent) {
    matchers.push_back(Not(HasSubstr(part)));
  }
  return ::testing::AllOfArray(matchers);
}

TEST(PpdevOnFakeSystem, EachMissingPieceGivesItsDiagnostic) {
  const struct {
    const char* name;
    void (*prepare)(FakeSystem&);
    std::map<std::string, std::string> environment;
    std::function<void(portio::PortBackend&)> access;
    std::vector<std::string> parts;
    std::vector<std::string> absent;
  } cases[] = {
      {"no /dev/parport at all",
       [](FakeSystem&) {},
       {},
       [](portio::PortBackend& port) { port.Write(0x378, 1); },
       {"no hay ningún /dev/parport*", "modprobe parport_pc ppdev"},
       {"USB"}},
      {"only a USB printer adapter",
       [](FakeSystem& s) { s.File("/dev/usb/lp0", ""); },
       {},
       [](portio::PortBackend& port) { port.Read(0x379); },
       {"modprobe parport_pc ppdev", "/dev/usb/lp0", "adaptador USB de impresora"},
       {}},
      {"no port at 0x3bc",
       TwoPortsWithPlainFileNodes,
       {},
       [](portio::PortBackend& port) { port.Write(0x3BC, 1); },
       {"0x3bc", "0x278 (/dev/parport0)", "0x378 (/dev/parport1)"},
       {}},
      {"an address that is no register",
       TwoPortsWithPlainFileNodes,
       {},
       [](portio::PortBackend& port) { port.Read(0x400); },
       {"0x400", "0x278 (/dev/parport0)", "0x378 (/dev/parport1)"},
       {}},
      // The device is looked up by base address: 0x378 is parport1 here.
      {"0x378 reaches parport1",
       TwoPortsWithPlainFileNodes,
       {},
       [](portio::PortBackend& port) { port.Write(0x378, 1); },
       {"/dev/parport1", "no es un puerto paralelo de ppdev"},
       {"/dev/parport0"}},
      {"0x27a reaches parport0",
       TwoPortsWithPlainFileNodes,
       {},
       [](portio::PortBackend& port) { port.Read(0x27A); },
       {"/dev/parport0", "no es un puerto paralelo de ppdev"},
       {"/dev/parport1"}},
      {"listed port without its device node",
       [](FakeSystem& s) { s.Parport("parport0", 0x378).File("/dev/parport1", ""); },
       {},
       [](portio::PortBackend& port) { port.Write(0x378, 1); },
       {"/dev/parport0", "modprobe parport_pc ppdev"},
       {}},
      {"mapping to a USB printer adapter",
       [](FakeSystem& s) { s.File("/dev/usb/lp0", ""); },
       {{"PORTIO_PORT_0x378", "/dev/usb/lp0"}},
       [](portio::PortBackend& port) { port.Write(0x378, 1); },
       {"/dev/usb/lp0", "adaptador USB de impresora", "patillas sueltas"},
       {}},
      {"mapping to a missing device",
       TwoPortsWithPlainFileNodes,
       {{"PORTIO_PORT_0x3BC", "/dev/parport7"}},
       [](portio::PortBackend& port) { port.Write(0x3BC, 1); },
       {"/dev/parport7", "PORTIO_PORT_0x3bc"},
       {}},
  };
  for (const auto& c : cases) {
    FakeSystem system;
    c.prepare(system);
    const FakeEnvironment environment(c.environment);
    portio::PpdevBackend backend(system.Tree(), environment.Lookup());
    EXPECT_THAT([&] { c.access(backend); },
                ThrowsMessage<PortError>(MessageWith(c.parts, c.absent)))
        << c.name;
  }
}

// A port that is not listed is refused before any register is granted or
// touched: these cases never reach ioperm, inb or outb.
TEST(DirectOnFakeSystem, RefusesAnAddressTheFirmwareDoesNotList) {
  FakeSystem system;
  TwoPortsWithPlainFileNodes(system);
  const FakeEnvironment environment;
  portio::DirectBackend backend(system.Tree(), environment.Lookup());
  for (const std::uint16_t address :
       {std::uint16_t{0x3BC}, std::uint16_t{0x3BD}, std::uint16_t{0x3BE}}) {
    EXPECT_THAT([&] { backend.Read(address); },
                ThrowsMessage<PortError>(MessageWith(
                    {"el firmware no anuncia ninguno",
                     "0x278 (/dev/parport0) y 0x378 (/dev/parport1)", "PORTIO_DIRECT_FORCE=0x3bc"},
                    {})))
        << address;
  }
  EXPECT_THAT([&] { backend.Write(0x3BC, 0x55); },
              ThrowsMessage<PortError>(HasSubstr("no anuncia")));
  EXPECT_THAT([&] { backend.Write(0x400, 0x55); }, ThrowsMessage<PortError>(HasSubstr("0x400")));
}

TEST(DirectOnFakeSystem, AnUnusableForceSettingIsRefusedAtOnce) {
  FakeSystem system;
  const FakeEnvironment environment(lpt_test::Variables{{"PORTIO_DIRECT_FORCE", "1"}});
  EXPECT_THROW(portio::DirectBackend(system.Tree(), environment.Lookup()), PortError);
}

TEST(AutoOnFakeSystem, TakesPpdevWhereADeviceHasTheAddress) {
  FakeSystem system;
  TwoPortsWithPlainFileNodes(system);
  const FakeEnvironment environment;
  portio::AutoBackend backend(system.Tree(), environment.Lookup());
  // ppdev's own failure is the answer; direct I/O is not tried behind it.
  EXPECT_THAT([&] { backend.Write(0x378, 1); },
              ThrowsMessage<PortError>(MessageWith(
                  {"/dev/parport1", "no es un puerto paralelo de ppdev"}, {"acceso directo"})));
}

TEST(AutoOnFakeSystem, ListsWhatItTriedWhenNothingServesTheAddress) {
  FakeSystem system;
  TwoPortsWithPlainFileNodes(system);
  const FakeEnvironment environment;
  portio::AutoBackend backend(system.Tree(), environment.Lookup());
  EXPECT_THAT(
      [&] { backend.Read(0x3BD); },
      ThrowsMessage<PortError>(MessageWith(
          {"PORTIO_BACKEND=auto", "ppdev: No hay ningún puerto paralelo en la dirección 0x3bc",
           "acceso directo: No hay ningún puerto paralelo", "0x278 (/dev/parport0)",
           "0x378 (/dev/parport1)"},
          {"simulado"})));
}

// The kernel has the port but ppdev is not loaded: direct I/O is tried, and
// here the firmware lists nothing, so it is refused before any register.
TEST(AutoOnFakeSystem, APortWithoutItsDeviceNodeSaysToLoadPpdev) {
  FakeSystem system;
  system.Parport("parport0", 0x378);
  const FakeEnvironment environment;
  portio::AutoBackend backend(system.Tree(), environment.Lookup());
  EXPECT_THAT([&] { backend.Write(0x378, 1); },
              ThrowsMessage<PortError>(
                  MessageWith({"falta su dispositivo /dev/parport0", "sudo modprobe ppdev",
                               "acceso directo: No hay ningún puerto paralelo"},
                              {})));
}

}  // namespace
