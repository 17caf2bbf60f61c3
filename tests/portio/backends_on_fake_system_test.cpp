// The backends of a real port against a prepared directory tree: which device
// a port's name reaches, and which diagnostic each missing piece gives, all
// at the port's open. The
// trees are laid out so that no case ever reaches the machine's own ports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "direct_backend.hpp"
#include "fake_system.hpp"
#include "message_with.hpp"
#include "opened_port.hpp"
#include "port_name.hpp"
#include "portio_internal/port_error.hpp"

namespace {

using lpt_test::FakeEnvironment;
using lpt_test::FakeSystem;
using lpt_test::MessageWith;
using portio::Backend;
using portio::PortError;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Opens the port of that name on the prepared tree and settings.
portio::OpenedPort Open(std::string_view name, Backend backend, const FakeSystem& system,
                        const FakeEnvironment& environment) {
  return portio::OpenPort(portio::ParsePortName(name), backend, system.Tree(),
                          environment.Lookup());
}

// Two ports numbered as the kernel finds them: 0x278 first. Their device
// nodes are plain files, so each is refused as no ppdev device, unopened.
void TwoPortsWithPlainFileNodes(FakeSystem& system) {
  system.Parport("parport0", 0x278).Parport("parport1", 0x378);
  system.File("/dev/parport0", "").File("/dev/parport1", "");
  system.PnpDevice("00:00", "PNP0400", "io 0x278-0x27f\n")
      .PnpDevice("00:01", "PNP0400", "io 0x378-0x37f\n");
}

TEST(PpdevOnFakeSystem, EachMissingPieceGivesItsDiagnostic) {
  const struct {
    const char* name;
    void (*prepare)(FakeSystem&);
    std::map<std::string, std::string> environment;
    const char* port;
    std::vector<std::string> parts;
    std::vector<std::string> absent;
  } cases[] = {
      {"no /dev/parport at all",
       [](FakeSystem&) {},
       {},
       "0x378",
       {"there is no /dev/parport* in the system", "modprobe parport_pc ppdev"},
       {"USB"}},
      {"only a USB printer adapter",
       [](FakeSystem& s) { s.File("/dev/usb/lp0", ""); },
       {},
       "0x378",
       {"modprobe parport_pc ppdev", "/dev/usb/lp0", "/dev/usb/lp0 is a USB printer adapter"},
       {}},
      {"no port at 0x3bc",
       TwoPortsWithPlainFileNodes,
       {},
       "0x3bc",
       {"0x3bc", "0x278 (/dev/parport0)", "0x378 (/dev/parport1)"},
       {}},
      {"an address of no port",
       TwoPortsWithPlainFileNodes,
       {},
       "0x400",
       {"0x400", "0x278 (/dev/parport0)", "0x378 (/dev/parport1)"},
       {}},
      // The device is looked up by base address: 0x378 is parport1 here.
      {"0x378 reaches parport1",
       TwoPortsWithPlainFileNodes,
       {},
       "0x378",
       {"/dev/parport1", "is no ppdev parallel port"},
       {"/dev/parport0"}},
      {"0x278 reaches parport0",
       TwoPortsWithPlainFileNodes,
       {},
       "0x278",
       {"/dev/parport0", "is no ppdev parallel port"},
       {"/dev/parport1"}},
      {"listed port without its device node",
       [](FakeSystem& s) { s.Parport("parport0", 0x378).File("/dev/parport1", ""); },
       {},
       "0x378",
       {"/dev/parport0", "modprobe parport_pc ppdev"},
       {}},
      {"mapping to a USB printer adapter",
       [](FakeSystem& s) { s.File("/dev/usb/lp0", ""); },
       {{"PORTIO_PORT_0x378", "/dev/usb/lp0"}},
       "0x378",
       {"/dev/usb/lp0 is a USB printer adapter", "single pins"},
       {}},
      {"mapping to a missing device",
       TwoPortsWithPlainFileNodes,
       {{"PORTIO_PORT_0x3BC", "/dev/parport7"}},
       "0x3bc",
       {"/dev/parport7", "PORTIO_PORT_0x3bc"},
       {}},
  };
  for (const auto& c : cases) {
    FakeSystem system;
    c.prepare(system);
    const FakeEnvironment environment(c.environment);
    EXPECT_THAT([&] { Open(c.port, Backend::kPpdev, system, environment); },
                ThrowsMessage<PortError>(MessageWith(c.parts, c.absent)))
        << c.name;
  }
}

// A port that is not listed is refused at its open, before any register is
// touched: these cases never reach inb or outb. (Whether ioperm is granted to
// the test process only adds to the message.)
TEST(DirectOnFakeSystem, RefusesAnAddressTheFirmwareDoesNotList) {
  FakeSystem system;
  TwoPortsWithPlainFileNodes(system);
  const FakeEnvironment environment;
  EXPECT_THAT([&] { Open("0x3bc", Backend::kDirect, system, environment); },
              ThrowsMessage<PortError>(MessageWith(
                  {"the firmware announces none", "0x278 (/dev/parport0) and 0x378 (/dev/parport1)",
                   "PORTIO_DIRECT_FORCE=0x3bc"},
                  {})));
  EXPECT_THAT([&] { Open("0x400", Backend::kDirect, system, environment); },
              ThrowsMessage<PortError>(HasSubstr("0x400")));
}

TEST(DirectOnFakeSystem, AnIopermRefusalGivesTheFixForItsCause) {
  constexpr const char* kWithoutPrivilege = "Name:\tlptpanel\nCapEff:\t0000000000000000\n";
  constexpr const char* kWithRawIo = "Name:\tlptpanel\nCapEff:\t0000000000020000\n";
  constexpr const char* kLockedDown = "none [integrity] confidentiality\n";
  constexpr const char* kNotLockedDown = "[none] integrity confidentiality\n";
  const struct {
    const char* name;
    const char* status;    // /proc/self/status
    const char* lockdown;  // /sys/kernel/security/lockdown; nullptr: none there
    int error;
    std::vector<std::string> parts;
    std::vector<std::string> absent;
  } cases[] = {
      {"EPERM without the privilege",
       kWithoutPrivilege,
       kNotLockedDown,
       EPERM,
       {"0x378 (ioperm): operation not permitted (EPERM).", "root or the capability CAP_SYS_RAWIO",
        "does not have it", "PORTIO_BACKEND=ppdev"},
       {"locked down"}},
      {"EPERM with the privilege, kernel locked down",
       kWithRawIo,
       kLockedDown,
       EPERM,
       {"The kernel is locked down", "lockdown=integrity in /sys/kernel/security/lockdown",
        "secure boot", "root neither", "PORTIO_BACKEND=ppdev"},
       {"does not have it"}},
      // Root would not help: the lockdown is the cause to give.
      {"EPERM without the privilege, kernel locked down",
       kWithoutPrivilege,
       kLockedDown,
       EPERM,
       {"The kernel is locked down"},
       {"does not have it"}},
      {"EPERM with the privilege, no lockdown shown",
       kWithRawIo,
       nullptr,
       EPERM,
       {"has CAP_SYS_RAWIO and the kernel denies it all the same", "/sys/kernel/security/lockdown",
        "seccomp", "PORTIO_BACKEND=ppdev"},
       {"does not have it"}},
      {"ENOSYS: a kernel without ioperm",
       kWithRawIo,
       nullptr,
       ENOSYS,
       {"(ENOSYS)", "gives programs no access to the I/O ports", "PORTIO_BACKEND=ppdev"},
       {"CAP_SYS_RAWIO"}},
      {"EINVAL: an address ioperm cannot grant",
       kWithRawIo,
       nullptr,
       EINVAL,
       {"(EINVAL). ioperm cannot grant that address.", "PORTIO_BACKEND=ppdev"},
       {"CAP_SYS_RAWIO"}},
  };
  for (const auto& c : cases) {
    FakeSystem system;
    system.File("/proc/self/status", c.status);
    if (c.lockdown != nullptr) {
      system.File("/sys/kernel/security/lockdown", c.lockdown);
    }
    EXPECT_THAT(portio::IopermRefusal(system.Tree(), 0x378, c.error),
                MessageWith(c.parts, c.absent))
        << c.name;
  }
}

TEST(DirectOnFakeSystem, AnUnusableForceSettingIsRefusedAtOnce) {
  FakeSystem system;
  const FakeEnvironment environment(lpt_test::Variables{{"PORTIO_DIRECT_FORCE", "1"}});
  EXPECT_THROW(Open("0x378", Backend::kDirect, system, environment), PortError);
}

TEST(AutoOnFakeSystem, TakesPpdevWhereADeviceHasTheAddress) {
  FakeSystem system;
  TwoPortsWithPlainFileNodes(system);
  const FakeEnvironment environment;
  // ppdev's own failure is the answer; direct I/O is not tried behind it.
  EXPECT_THAT([&] { Open("0x378", Backend::kAuto, system, environment); },
              ThrowsMessage<PortError>(
                  MessageWith({"/dev/parport1", "is no ppdev parallel port"}, {"direct I/O"})));
}

// Neither way can have a port there: one short answer, the ports listed once.
TEST(AutoOnFakeSystem, AnAddressWithNoPortAtAllGetsOneShortAnswer) {
  FakeSystem system;
  TwoPortsWithPlainFileNodes(system);
  const FakeEnvironment environment;
  EXPECT_THAT([&] { Open("0x3bc", Backend::kAuto, system, environment); },
              ThrowsMessage<PortError>(::testing::StrEq(
                  "There is no parallel port at the address 0x3bc: neither the kernel nor the "
                  "firmware has one there. Choose one of those there are: 0x278 (/dev/parport0) "
                  "and 0x378 (/dev/parport1). A PCI or PCIe card at another address is mapped "
                  "with PORTIO_PORT_0x3bc=/dev/parportN; a port that the firmware does not "
                  "announce, with PORTIO_DIRECT_FORCE=0x3bc (direct I/O).")));
}

// The kernel has the port but ppdev is not loaded: direct I/O is tried, and
// here the firmware lists nothing, so it is refused before any register.
TEST(AutoOnFakeSystem, APortWithoutItsDeviceNodeSaysToLoadPpdev) {
  FakeSystem system;
  system.Parport("parport0", 0x378);
  const FakeEnvironment environment;
  EXPECT_THAT(
      [&] { Open("0x378", Backend::kAuto, system, environment); },
      ThrowsMessage<PortError>(MessageWith(
          {"(PORTIO_BACKEND=auto). By ppdev: The kernel has a port at 0x378 but its device "
           "/dev/parport0 is missing: load the module ppdev (sudo modprobe ppdev). By direct "
           "I/O: ",
           "There is no parallel port at the address 0x378: the firmware announces none"})));
}

// A wrong PORTIO_DIRECT_FORCE is direct I/O's problem alone: where the
// port has a device, ppdev answers; where it has none, the setting is
// named once, after what ppdev lacks.
TEST(AutoOnFakeSystem, AWrongDirectSettingLeavesPpdevAlone) {
  FakeSystem system;
  TwoPortsWithPlainFileNodes(system);
  const FakeEnvironment environment(lpt_test::Variables{{"PORTIO_DIRECT_FORCE", "378"}});
  EXPECT_THAT([&] { Open("0x378", Backend::kAuto, system, environment); },
              ThrowsMessage<PortError>(MessageWith({"/dev/parport1", "is no ppdev parallel port"},
                                                   {"PORTIO_DIRECT_FORCE"})));
  EXPECT_THAT([&] { Open("0x3bc", Backend::kAuto, system, environment); },
              ThrowsMessage<PortError>(MessageWith(
                  {"By ppdev: There is no parallel port at the address 0x3bc",
                   "By direct I/O: PORTIO_DIRECT_FORCE='378': '378' is none of the program's "
                   "base addresses"})));
}

// A port of the prepared tree is the same port by each of its names, through
// ppdev and auto alike: each reaches the tree's own device node (a plain file
// here, so each open is refused naming it).
TEST(OpenOnFakeSystem, EveryNameOfAPortReachesTheSameDevice) {
  FakeSystem system;
  system.Parport("parport1", 0x378).File("/dev/parport1", "");
  const FakeEnvironment environment;
  for (const Backend backend : {Backend::kPpdev, Backend::kAuto}) {
    for (const char* name : {"/dev/parport1", "parport1", "0x378", "888", "0X378", ""}) {
      EXPECT_THAT(
          [&] { Open(name, backend, system, environment); },
          ThrowsMessage<PortError>(MessageWith({"/dev/parport1", "is no ppdev parallel port"}, {})))
          << name << " through " << portio::BackendName(backend);
    }
  }
}

// An open by device takes the address from that port's own entry of the
// kernel: parport1 is not parport10, and a node outside /dev is no kernel
// port at all (no address named). Missing nodes, so each open is refused
// with the address it found.
TEST(OpenOnFakeSystem, AnOpenByDeviceNamesItsOwnPortsAddress) {
  FakeSystem system;
  system.Parport("parport0", 0x278).Parport("parport1", 0x378).Parport("parport10", 0x3BC);
  system.File("/proc/sys/dev/parport/parport2/base-addr", "not a number\n");
  const FakeEnvironment environment;
  const struct {
    const char* name;
    std::vector<std::string> named;
    std::vector<std::string> absent;
  } cases[] = {
      {"/dev/parport1", {"/dev/parport1", "0x378"}, {"0x278", "0x3bc"}},
      {"parport10", {"/dev/parport10", "0x3bc"}, {"0x278", "0x378"}},
      {"/dev/parport0", {"/dev/parport0", "0x278"}, {"0x378", "0x3bc"}},
      {"/dev/parport2", {"/dev/parport2"}, {"0x"}},
      {"/dev/lab/parport1", {"/dev/lab/parport1"}, {"0x"}},
  };
  for (const auto& row : cases) {
    for (const Backend backend : {Backend::kPpdev, Backend::kAuto}) {
      EXPECT_THAT([&] { Open(row.name, backend, system, environment); },
                  ThrowsMessage<PortError>(MessageWith(row.named, row.absent)))
          << row.name << " through " << portio::BackendName(backend);
    }
  }
}

}  // namespace
