// The kind of each failure on the way to a real port, on prepared directory
// trees: what a program of the public API gets from portio_error_kind. The
// trees are laid out so that no case reaches the machine's own ports.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "fake_system.hpp"
#include "opened_port.hpp"
#include "port_backend.hpp"
#include "port_name.hpp"
#include "portio_internal/port_error.hpp"
#include "register_rules.hpp"

namespace {

using lpt_test::FakeEnvironment;
using lpt_test::FakeSystem;
using portio::Backend;
using portio::ErrorKind;
using portio::PortRequest;

// An open of the port at that request on the prepared tree and settings.
std::function<void(const portio::SystemTree&, const FakeEnvironment&)> Opening(PortRequest request,
                                                                               Backend backend) {
  // The request and backend are captured by value, since the closure is kept in a table and called
  // after Opening has returned. The opened port is dropped: the cases expect a throw instead.
  return [request, backend](const portio::SystemTree& tree, const FakeEnvironment& env) {
    portio::OpenPort(request, backend, tree, env.Lookup());
  };
}

// Two listed ports whose device nodes are plain files: refused unopened.
void TwoPortsWithPlainFileNodes(FakeSystem& system) {
  // The address decides the node: a request for 0x378 leads to parport1, and so to /dev/parport1,
  // although it is the second port listed.
  system.Parport("parport0", 0x278).Parport("parport1", 0x378);
  system.File("/dev/parport0", "").File("/dev/parport1", "");
  // The firmware's ranges are what direct I/O is checked against. 0x3BC and 0xd100 lie in neither,
  // so the cases asking for them there must end in kNotFound.
  system.PnpDevice("00:00", "PNP0400", "io 0x278-0x27f\n")
      .PnpDevice("00:01", "PNP0400", "io 0x378-0x37f\n");
}

// An empty tree, for cases that must fail with no port listed at all or that never look at the
// tree.
void Nothing(FakeSystem&) {}

// Each row prepares a tree, sets an environment and makes one access that must throw a PortError
// of the given kind. What separates the kinds here is who can act: kSetting for a variable with an
// unusable value, kNotFound for a port that is not there, kInvalid for a call that no port would
// accept.
TEST(KindsOnFakeSystem, EachFailureHasTheKindAProgramActsOn) {
  using Access = std::function<void(const portio::SystemTree&, const FakeEnvironment&)>;
  const Access ppdev_write = Opening({0x378, ""}, Backend::kPpdev);
  const struct {
    const char* name;
    // A plain function pointer takes both the named functions above and a lambda without captures;
    // a lambda that captures would not convert.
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
       Opening({0x378, ""}, Backend::kDirect),
       ErrorKind::kSetting},
      {"direct I/O where the firmware lists no port",
       TwoPortsWithPlainFileNodes,
       {},
       Opening({0x3BC, ""}, Backend::kDirect),
       ErrorKind::kNotFound},
      {"no way to a port anywhere",
       Nothing,
       {},
       Opening({0x378, ""}, Backend::kAuto),
       ErrorKind::kNotFound},
      {"a card the kernel does not have",
       TwoPortsWithPlainFileNodes,
       {},
       Opening({0xd100, ""}, Backend::kAuto),
       ErrorKind::kNotFound},
      {"a card through direct I/O",
       TwoPortsWithPlainFileNodes,
       {},
       Opening({0xd100, ""}, Backend::kDirect),
       ErrorKind::kNotFound},
      {"a device node that is no ppdev device",
       TwoPortsWithPlainFileNodes,
       {},
       Opening({std::nullopt, "/dev/parport1"}, Backend::kPpdev),
       ErrorKind::kNotFound},
      {"a write to the status register",
       Nothing,
       {},
       [](const portio::SystemTree&, const FakeEnvironment&) {
         // The check needs only the register's offset, its address for the report (0x378 + 1) and
         // the value, so the tree and settings go unused and no port is opened.
         portio::CheckWrite(portio::kStatusOffset, 0x379, 0);
       },
       ErrorKind::kInvalid},
      {"a control byte with bit 5",
       Nothing,
       {},
       [](const portio::SystemTree&, const FakeEnvironment&) {
         // 0x20 is bit 5 alone, so nothing else in the byte can be the cause of the refusal.
         portio::CheckWrite(portio::kControlOffset, 0x37a, 0x20);
       },
       ErrorKind::kInvalid},
  };
  for (const auto& c : cases) {
    // A fresh tree for each row, so that no node or listing of one case can change the outcome of
    // the next.
    FakeSystem system;
    c.prepare(system);
    // The lookup handed out by Lookup() points back to this object, so it has to live until the
    // access is over.
    const FakeEnvironment environment(c.environment);
    try {
      c.access(system.Tree(), environment);
      // Reached only when the access did not throw. The failure is not fatal, so the remaining
      // rows still run.
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const portio::PortError& error) {
      EXPECT_EQ(error.Kind(), c.kind) << c.name << ": " << error.what();
    }
  }
}

// Where a system call failed, the error keeps its errno beside the kind.
TEST(KindsOnFakeSystem, AFailedSystemCallKeepsItsErrno) {
  // The same kind can come with or without an errno: a mapped node that is missing gives kNotFound
  // with ENOENT, while a plain file in the node's place gives kNotFound with 0, as no system call
  // failed there.
  const struct {
    const char* name;
    Backend backend;
    lpt_test::Variables environment;
    ErrorKind kind;
    int error;
  } cases[] = {
      {"a mapping to a node that is not there",
       Backend::kPpdev,
       {{"PORTIO_PORT_0x378", "/dev/parport7"}},
       ErrorKind::kNotFound,
       ENOENT},
      {"a node that is no ppdev device", Backend::kPpdev, {}, ErrorKind::kNotFound, 0},
      {"a wrong direct-I/O setting",
       Backend::kDirect,
       {{"PORTIO_DIRECT_FORCE", "378"}},
       ErrorKind::kSetting,
       0},
  };
  for (const auto& c : cases) {
    FakeSystem system;
    // Both ports are present in every row, so /dev/parport7 is missing because of the mapping and
    // not because the tree is empty.
    TwoPortsWithPlainFileNodes(system);
    const FakeEnvironment environment(c.environment);
    try {
      portio::OpenPort({0x378, ""}, c.backend, system.Tree(), environment.Lookup());
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const portio::PortError& error) {
      EXPECT_EQ(error.Kind(), c.kind) << c.name << ": " << error.what();
      EXPECT_EQ(error.Errno(), c.error) << c.name << ": " << error.what();
    }
  }
}

// Beside its kind, each failure carries the facts of its case, so that a
// program can add its own words (an option, a menu) without reading ours.
TEST(KindsOnFakeSystem, EachFailureCarriesTheFactsOfItsCase) {
  using Access = std::function<void(const portio::SystemTree&, const FakeEnvironment&)>;
  // A row names only the facts its case must carry; the fields it leaves out keep their defaults.
  // All six are compared below, so a fact too many fails the test as well as one missing.
  const struct {
    const char* name;
    lpt_test::Variables environment;
    Access access;
    portio::ErrorFacts facts;
  } cases[] = {
      {"a node that is no ppdev device",
       {},
       Opening({0x378, ""}, Backend::kPpdev),
       {.port = 0x378, .device = "/dev/parport1"}},
      {"a mapping that is no device path",
       {{"PORTIO_PORT_0x378", "parport2"}},
       Opening({0x378, ""}, Backend::kPpdev),
       {.setting = "PORTIO_PORT_0x378", .value = "parport2"}},
      {"a card the kernel does not have",
       {},
       Opening({0xd100, ""}, Backend::kAuto),
       {.port = 0xd100}},
      {"a wrong direct-I/O setting, under auto",
       {{"PORTIO_DIRECT_FORCE", "378"}},
       Opening({0x3bc, ""}, Backend::kAuto),
       {.setting = "PORTIO_DIRECT_FORCE", .value = "378"}},
      {"a backend setting that names none",
       {},
       [](const portio::SystemTree&, const FakeEnvironment&) {
         // Names the variable although none is set here: the function is given only the value and
         // adds PORTIO_BACKEND itself.
         portio::BackendOfSetting("simulated");
       },
       {.setting = "PORTIO_BACKEND", .value = "simulated"}},
      {"a name that is no port",
       {},
       [](const portio::SystemTree&, const FakeEnvironment&) { portio::ParsePortName("lpt1"); },
       {.value = "lpt1"}},
      {"a control byte with bit 5",
       {},
       [](const portio::SystemTree&, const FakeEnvironment&) {
         // The port fact is the address of the register refused, 0x37a, not the base 0x378, and
         // the value is text in hexadecimal.
         portio::CheckWrite(portio::kControlOffset, 0x37a, 0x20);
       },
       {.port = 0x37a, .value = "0x20"}},
  };
  for (const auto& c : cases) {
    FakeSystem system;
    TwoPortsWithPlainFileNodes(system);
    const FakeEnvironment environment(c.environment);
    try {
      c.access(system.Tree(), environment);
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const portio::PortError& error) {
      const portio::ErrorFacts& facts = error.Facts();
      EXPECT_EQ(facts.port, c.facts.port) << c.name;
      EXPECT_EQ(facts.device, c.facts.device) << c.name;
      EXPECT_EQ(facts.holder, c.facts.holder) << c.name;
      EXPECT_EQ(facts.path, c.facts.path) << c.name;
      EXPECT_EQ(facts.setting, c.facts.setting) << c.name;
      EXPECT_EQ(facts.value, c.facts.value) << c.name;
    }
  }
}

TEST(KindsOnFakeSystem, ErrnoOfASystemCallGivesItsKind) {
  // Two near neighbours part ways here: ENXIO is a port not found, ENODEV an I/O failure. EINVAL
  // has no kind of its own and shows the default, kFailed.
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
  // The second argument takes the place of kFailed for an errno without a kind of its own, so a
  // caller can say what an unlisted failure means to it.
  EXPECT_EQ(portio::KindOfErrno(EINVAL, ErrorKind::kIo), ErrorKind::kIo);
}

}  // namespace
