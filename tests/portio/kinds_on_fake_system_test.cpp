// The kind of each failure on the way to a real port, on prepared directory
// trees: what a program of the public API gets from portio_error_kind. The
// trees are laid out so that no case reaches the machine's own ports.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "auto_backend.hpp"
#include "direct_backend.hpp"
#include "fake_system.hpp"
#include "opened_port.hpp"
#include "portio_internal/port_error.hpp"
#include "ppdev_backend.hpp"
#include "register_rules.hpp"

namespace {

using lpt_test::FakeEnvironment;
using lpt_test::FakeSystem;
using portio::ErrorKind;

// Two listed ports whose device nodes are plain files: refused unopened.
void TwoPortsWithPlainFileNodes(FakeSystem& system) {
  system.Parport("parport0", 0x278).Parport("parport1", 0x378);
  system.File("/dev/parport0", "").File("/dev/parport1", "");
  system.PnpDevice("00:00", "PNP0400", "io 0x278-0x27f\n")
      .PnpDevice("00:01", "PNP0400", "io 0x378-0x37f\n");
}

void Nothing(FakeSystem&) {}

TEST(KindsOnFakeSystem, EachFailureHasTheKindAProgramActsOn) {
  using Access = std::function<void(const portio::SystemTree&, const FakeEnvironment&)>;
  const Access ppdev_write = [](const portio::SystemTree& tree, const FakeEnvironment& env) {
    portio::PpdevBackend(tree, env.Lookup()).Write(0x378, 1);
  };
  const struct {
    const char* name;
    void (*prepare)(FakeSystem&);
    lpt_test::Variables environment;
    Access access;
    ErrorKind kind;
  } cases[] = {
      {"no /dev/parport at all", Nothing, {}, ppdev_write, ErrorKind::kNotFound},
      {"a node that is no ppdev device",
       TwoPortsWithPlainFileNodes,
       {},
       ppdev_write,
       ErrorKind::kNotFound},
      {"a listed port without its node",
       [](FakeSystem& s) { s.Parport("parport0", 0x378).File("/dev/parport1", ""); },
       {},
       ppdev_write,
       ErrorKind::kNotFound},
      {"a mapping that is no device path",
       TwoPortsWithPlainFileNodes,
       {{"PORTIO_PORT_0x378", "parport2"}},
       ppdev_write,
       ErrorKind::kSetting},
      {"a forced direct address that is none",
       Nothing,
       {{"PORTIO_DIRECT_FORCE", "0x999"}},
       [](const portio::SystemTree& tree, const FakeEnvironment& env) {
         portio::DirectBackend backend(tree, env.Lookup());
       },
       ErrorKind::kSetting},
      {"direct I/O where the firmware lists no port",
       TwoPortsWithPlainFileNodes,
       {},
       [](const portio::SystemTree& tree, const FakeEnvironment& env) {
         portio::DirectBackend(tree, env.Lookup()).Read(0x3BD);
       },
       ErrorKind::kNotFound},
      {"no way to a port anywhere",
       Nothing,
       {},
       [](const portio::SystemTree& tree, const FakeEnvironment& env) {
         portio::AutoBackend(tree, env.Lookup()).Write(0x378, 1);
       },
       ErrorKind::kNotFound},
      {"a card the kernel does not have",
       TwoPortsWithPlainFileNodes,
       {},
       [](const portio::SystemTree& tree, const FakeEnvironment&) {
         portio::OpenPort(portio::PortRequest{0xd100, ""}, "auto", tree);
       },
       ErrorKind::kNotFound},
      {"a card through direct I/O",
       TwoPortsWithPlainFileNodes,
       {},
       [](const portio::SystemTree& tree, const FakeEnvironment&) {
         portio::OpenPort(portio::PortRequest{0xd100, ""}, "direct", tree);
       },
       ErrorKind::kInvalid},
      {"a device node that is no ppdev device",
       TwoPortsWithPlainFileNodes,
       {},
       [](const portio::SystemTree& tree, const FakeEnvironment&) {
         portio::OpenPort(portio::PortRequest{std::nullopt, "/dev/parport1"}, "ppdev", tree);
       },
       ErrorKind::kNotFound},
      {"a write to the status register",
       Nothing,
       {},
       [](const portio::SystemTree&, const FakeEnvironment&) {
         portio::CheckWrite(portio::kStatusOffset, 0x379, 0);
       },
       ErrorKind::kInvalid},
      {"a control byte with bit 5",
       Nothing,
       {},
       [](const portio::SystemTree&, const FakeEnvironment&) {
         portio::CheckWrite(portio::kControlOffset, 0x37a, 0x20);
       },
       ErrorKind::kInvalid},
  };
  for (const auto& c : cases) {
    FakeSystem system;
    c.prepare(system);
    const FakeEnvironment environment(c.environment);
    try {
      c.access(system.Tree(), environment);
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const portio::PortError& error) {
      EXPECT_EQ(error.Kind(), c.kind) << c.name << ": " << error.what();
    }
  }
}

TEST(KindsOnFakeSystem, ErrnoOfASystemCallGivesItsKind) {
  const struct {
    int error;
    ErrorKind kind;
  } cases[] = {
      {EACCES, ErrorKind::kPermission},
      {EPERM, ErrorKind::kPermission},
      {EROFS, ErrorKind::kPermission},
      {EBUSY, ErrorKind::kBusy},
      {ENOENT, ErrorKind::kNotFound},
      {ENXIO, ErrorKind::kNotFound},
      {EIO, ErrorKind::kIo},
      {ENODEV, ErrorKind::kIo},
      {EINVAL, ErrorKind::kFailed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(portio::KindOfErrno(c.error), c.kind) << c.error;
  }
  EXPECT_EQ(portio::KindOfErrno(EINVAL, ErrorKind::kIo), ErrorKind::kIo);
}

}  // namespace
