// When the exclusive claim of a ppdev port is refused: a shared claim goes
// ahead only when the kernel shows nobody holding the port; otherwise the
// answer names the holder, and for the printer driver what loads it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "fake_system.hpp"
#include "message_with.hpp"
#include "ppdev_backend.hpp"

namespace {

using lpt_test::FakeSystem;
using lpt_test::MessageWith;

// Runs WhyNotShared over prepared trees, as after an exclusive claim refused with ENXIO. A tree
// shows who is registered under the port's devices directory and, through the third argument of
// Parport, who holds the port now. An empty result lets the shared claim go ahead; a refusal
// carries both the text for people and the facts for a program.
const portio::diagnostics::DeviceOrigin kParport1{"/dev/parport1", 0x378, false};
constexpr const char* kDevices = "/proc/sys/dev/parport/parport1/devices/";
constexpr const char* kCupsFilters = "/etc/modules-load.d/cups-filters.conf";

TEST(SharedClaimOnFakeSystem, GoesAheadBesideAnIdlePrinterDriver) {
  FakeSystem system;
  system.Parport("parport1", 0x378).Directory(std::string(kDevices) + "lp");
  // The boot file names lp, yet that must not matter here: being registered or loaded at boot is
  // not holding the port.
  system.File(kCupsFilters, "lp\nppdev\nparport_pc\n");
  EXPECT_EQ(portio::WhyNotShared(system.Tree(), kParport1, ENXIO), std::nullopt);
}

TEST(SharedClaimOnFakeSystem, IsRefusedAtOnceWhileAnotherHoldsThePort) {
  const struct {
    const char* name;
    void (*prepare)(FakeSystem&);
    std::vector<std::string> parts;
    std::vector<std::string> absent;
    const char* holder;  // the fact a program acts on: who has the port
  } cases[] = {
      {"the printer driver is printing",
       [](FakeSystem& s) {
         s.Parport("parport1", 0x378, "lp").Directory(std::string(kDevices) + "lp");
         s.File(kCupsFilters, "lp\nppdev\nparport_pc\n");
       },
       {"'lp' has it at this moment", "wait for the job's end", "modprobe -r lp", kCupsFilters,
        "cups-filters writes it"},
       {"fuser"},
       "lp"},
      {"another program holds it beside the idle printer driver",
       [](FakeSystem& s) {
         // Both are registered but only ppdev1 holds the port, so the advice on unloading lp must
         // stay out although the boot file lists it.
         s.Parport("parport1", 0x378, "ppdev1")
             .Directory(std::string(kDevices) + "lp")
             .Directory(std::string(kDevices) + "ppdev1");
         s.File(kCupsFilters, "lp\n");
       },
       {"'ppdev1' has it at this moment", "another program", "fuser -v /dev/parport1"},
       {"modprobe -r lp", kCupsFilters},
       "ppdev1"},
      {"the kernel shows no list for the port",
       [](FakeSystem&) {},
       {"/dev/parport1", "/proc/sys/dev/parport/parport1/devices/"},
       {"at this moment"},
       ""},
  };
  // The last case prepares an empty tree: a list that cannot be read does not show the port to be
  // free, so the claim is refused, with an empty holder.
  for (const auto& c : cases) {
    FakeSystem system;
    c.prepare(system);
    const auto refusal = portio::WhyNotShared(system.Tree(), kParport1, ENXIO);
    // Ends the test here if there is no refusal, since the lines below dereference it.
    ASSERT_TRUE(refusal.has_value()) << c.name;
    EXPECT_THAT(refusal->what(), MessageWith(c.parts, c.absent)) << c.name;
    EXPECT_EQ(refusal->Kind(), portio::ErrorKind::kBusy) << c.name;
    EXPECT_EQ(refusal->Facts().device, "/dev/parport1") << c.name;
    EXPECT_EQ(refusal->Facts().port, 0x378) << c.name;
    EXPECT_EQ(refusal->Facts().holder, c.holder) << c.name;
  }
}

}  // namespace
