// What the port library reads of the system: the kernel's parports by base
// address, and whether the firmware lists a parallel port at an address.
#include "parport_inventory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "fake_system.hpp"
#include "inventory.hpp"
#include "message_with.hpp"
#include "pci_cards.hpp"
#include "temp_dir.hpp"

namespace {

using lpt_test::FakeSystem;
using portio::FindParportByBase;
using portio::ListParports;

// The first field counts and what follows a blank is dropped: "888\t0" gives 888, which is 0x378.
// Leading blanks are skipped, and a missing second field does no harm. There is no result for text
// without a leading number, for the hexadecimal form, for 0, or for 70000, which is above the
// 65535 that 16 bits hold.
TEST(ParseBaseAddr, TakesTheFirstDecimalField) {
  const struct {
    const char* text;
    std::optional<std::uint16_t> base;
  } cases[] = {
      {"888\t0\n", 0x378},       {"632\t0\n", 0x278},        {"956\n", 0x3BC},
      {"  888  1912\n", 0x378},  {"53504\t53512\n", 0xD100}, {"", std::nullopt},
      {"0x378\n", std::nullopt}, {"0\t0\n", std::nullopt},   {"70000\n", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const auto& c : cases) {
    // The quotation marks around the text make an empty case, blanks and the line break visible in
    // a failure message.
    EXPECT_EQ(portio::ParseBaseAddr(c.text), c.base) << "«" << c.text << "»";
  }
}

// The kernel numbers ports as it finds them: 0x278 can be parport0.
TEST(ListParports, MatchesDevicesByBaseAddressNotByPosition) {
  FakeSystem system;
  // The lower number gets 0x278, so code that took parport0 for 0x378 would fail. The directory
  // "default" lies beside the ports but has no base address, and the count of two below shows that
  // it is not listed.
  system.Parport("parport0", 0x278)
      .Parport("parport1", 0x378)
      .Directory("/proc/sys/dev/parport/default");
  const auto ports = ListParports(system.Tree());
  ASSERT_EQ(ports.size(), 2u);

  const struct {
    std::uint16_t base;
    // A null node marks a base that no port has; the lookup must then come back empty and not with
    // the nearest port.
    const char* node;
  } cases[] = {{0x278, "/dev/parport0"}, {0x378, "/dev/parport1"}, {0x3BC, nullptr}};
  for (const auto& c : cases) {
    const auto found = FindParportByBase(ports, c.base);
    if (c.node == nullptr) {
      EXPECT_FALSE(found.has_value()) << c.base;
    } else {
      // This has to stop the test, since the next line reads through the optional, which is
      // undefined when it is empty.
      ASSERT_TRUE(found.has_value()) << c.base;
      EXPECT_EQ(found->node, c.node);
    }
  }
}

TEST(ListParports, OrdersTenAfterNineAndSkipsUnreadableEntries) {
  FakeSystem system;
  // The entries are added in the wrong order on purpose, and as plain text "parport10" also sorts
  // before "parport9". Only a comparison of the number at the end gives 9 before 10. The third
  // entry, parport3, has a base address that does not parse.
  system.Parport("parport10", 0xD100)
      .Parport("parport9", 0xD000)
      .File("/proc/sys/dev/parport/parport3/base-addr", "garbage\n");
  const auto ports = ListParports(system.Tree());
  // Two and not three: the entry with the unreadable address is left out, and it does not spoil
  // the others.
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].name, "parport9");
  EXPECT_EQ(ports[1].name, "parport10");
}

TEST(ListParports, NoParportDriverMeansNoPorts) {
  FakeSystem system;
  // The fake tree has no parport directory at all. That gives an empty list, not an exception,
  // which would fail the test here.
  EXPECT_TRUE(ListParports(system.Tree()).empty());
}

TEST(ReadParportUse, TellsWhoHoldsThePortNowFromWhoIsRegistered) {
  FakeSystem system;
  // The third argument is the holder that comes back as `active`; the directories under devices
  // are the registered drivers. Here lp and ppdev1 are both registered, but ppdev1 alone holds the
  // port.
  system.Parport("parport1", 0x378, "ppdev1")
      .Directory("/proc/sys/dev/parport/parport1/devices/lp")
      .Directory("/proc/sys/dev/parport/parport1/devices/ppdev1");
  // A driver can be registered without holding the port: lp is listed, and `active` stays empty.
  system.Parport("parport0", 0x278).Directory("/proc/sys/dev/parport/parport0/devices/lp");
  system.Parport("parport2", 0x3BC);
  const struct {
    const char* name;
    // Tells a port with nobody on it (parport2) from one that does not exist (parport7): the other
    // two fields are empty for both. The empty name must count as unknown too, and not as the
    // directory that holds the ports.
    bool known;
    const char* active;
    std::vector<std::string> registered;
  } cases[] = {
      {"parport1", true, "ppdev1", {"lp", "ppdev1"}},
      {"parport0", true, "", {"lp"}},
      {"parport2", true, "", {}},
      {"parport7", false, "", {}},
      {"", false, "", {}},
  };
  for (const auto& c : cases) {
    const portio::ParportUse use = portio::ReadParportUse(system.Tree(), c.name);
    EXPECT_EQ(use.known, c.known) << c.name;
    EXPECT_EQ(use.active, c.active) << c.name;
    // The vectors are compared in order, so lp has to come before ppdev1.
    EXPECT_EQ(use.registered, c.registered) << c.name;
  }
}

TEST(FilesLoadingModule, FindsEveryBootListThatNamesTheModule) {
  FakeSystem system;
  // The near misses are the point here. A line counts when its first word is the module, so "lp
  // io=0x378" and "  lp  " match, while "#lp", the indented "# lp" and the longer name "lpx" do
  // not. In the directories only names ending in .conf are read, which leaves out notes.txt.
  system.File("/etc/modules", "# /etc/modules\n#lp\nlp io=0x378\nparport_pc\n")
      .File("/etc/modules-load.d/cups-filters.conf",
            "# Parallel printer driver modules loading for cups\nlp\nppdev\nparport_pc\n")
      .File("/etc/modules-load.d/other.conf", "lpx\n  # lp\n")
      .File("/etc/modules-load.d/notes.txt", "lp\n")
      // Hidden by the file of the same name in /etc.
      .File("/usr/lib/modules-load.d/cups-filters.conf", "lp\n")
      .File("/usr/lib/modules-load.d/printer.conf", "  lp  \n");
  // The order is part of the result: /etc/modules, then the directory in /etc, then the one in
  // /usr/lib. The hidden cups-filters.conf would show up as a fourth entry.
  EXPECT_EQ(portio::FilesLoadingModule(system.Tree(), "lp"),
            (std::vector<std::string>{"/etc/modules", "/etc/modules-load.d/cups-filters.conf",
                                      "/usr/lib/modules-load.d/printer.conf"}));
  // The name is also compared whole the other way round: a line "ppdev" is no match for a module
  // whose name merely begins with it.
  EXPECT_TRUE(portio::FilesLoadingModule(system.Tree(), "ppdev_x").empty());
}

// An id has to fill its line, in upper or lower case and with or without a line break at the end.
// "PNP04000" begins with a valid id but is longer, so it is refused. A device may carry several
// ids, and a match on the second line is enough.
TEST(IsParallelPortPnpId, AcceptsBothParallelIdsOnAnyLine) {
  const struct {
    const char* ids;
    bool parallel;
  } cases[] = {{"PNP0400\n", true},  {"PNP0401\n", true},          {"pnp0401", true},
               {"PNP0501\n", false}, {"PNP0c02\nPNP0400\n", true}, {"PNP04000\n", false},
               {"", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(portio::IsParallelPortPnpId(c.ids), c.parallel) << "«" << c.ids << "»";
  }
}

TEST(FirmwareListsParallelPort, FromPnpDevicesOrTheKernelsIoports) {
  const struct {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so each row can fill the
    // system it is given but cannot keep anything between rows.
    void (*prepare)(FakeSystem&);
    std::uint16_t base;
    bool listed;
  } cases[] = {
      {"PNP0400 io range",
       [](FakeSystem& s) {
         s.PnpDevice("00:00", "PNP0400", "state = active\nio 0x278-0x27f\nirq 5\n");
       },
       0x278, true},
      {"PNP0401 (ECP) io range",
       [](FakeSystem& s) {
         // A port with two ranges: 0x378 must be found even though the device lists 0x778 as well.
         s.PnpDevice("00:01", "PNP0401", "state = active\nio 0x378-0x37f\nio 0x778-0x77b\n");
       },
       0x378, true},
      {"another address than the one listed",
       [](FakeSystem& s) { s.PnpDevice("00:00", "PNP0400", "io 0x278-0x27f\n"); }, 0x3BC, false},
      {"a serial port's range is not a parallel port",
       [](FakeSystem& s) { s.PnpDevice("00:05", "PNP0501", "io 0x378-0x37f\n"); }, 0x378, false},
      {"a disabled range",
       [](FakeSystem& s) { s.PnpDevice("00:00", "PNP0400", "io 0x378-0x37f disabled\n"); }, 0x378,
       false},
      {"/proc/ioports entry of parport_pc",
       [](FakeSystem& s) {
         // The kernel writes these addresses in hexadecimal without 0x and with a leading zero, so
         // 0x378 has to match "0378". The owner's name decides as well: the later row with vga+ at
         // 03bc is no parallel port. Readers without the right to see addresses get zeros, which
         // match no port.
         s.File("/proc/ioports",
                "  0278-027a : parport0\n  0378-037a : parport1\n"
                "  03f8-03ff : serial\n");
       },
       0x378, true},
      {"/proc/ioports seen without the right to addresses",
       [](FakeSystem& s) { s.File("/proc/ioports", "  0000-0000 : parport0\n"); }, 0x378, false},
      {"/proc/ioports with only other drivers",
       [](FakeSystem& s) { s.File("/proc/ioports", "  03bc-03be : vga+\n"); }, 0x3BC, false},
      {"nothing at all", [](FakeSystem&) {}, 0x378, false},
  };
  for (const auto& c : cases) {
    // Each row has a system of its own; a shared one would let the devices of earlier rows answer
    // for later ones.
    FakeSystem system;
    c.prepare(system);
    EXPECT_EQ(portio::FirmwareListsParallelPort(system.Tree(), c.base), c.listed) << c.name;
  }
}

TEST(ListKnownPorts, GivesEachPortOnceWithItsDeviceWhenItHasOne) {
  FakeSystem system;
  system.Parport("parport0", 0x278).Parport("parport1", 0x378);
  // The first two addresses repeat those of the kernel's ports, and the third, 0x3bc, is known
  // from the firmware alone.
  system.PnpDevice("00:00", "PNP0400", "io 0x278-0x27f\n")
      .PnpDevice("00:01", "PNP0400", "io 0x378-0x37f\n")
      .PnpDevice("00:02", "PNP0400", "io 0x3bc-0x3be\n");
  const auto ports = portio::ListKnownPorts(system.Tree());
  // Five descriptions, two from the kernel and three from the firmware, come down to three ports,
  // because entries with the same base are merged.
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0].base, 0x278);
  EXPECT_EQ(ports[0].node, "/dev/parport0");
  EXPECT_EQ(ports[1].base, 0x378);
  EXPECT_EQ(ports[1].node, "/dev/parport1");
  EXPECT_EQ(ports[2].base, 0x3BC);
  // An empty node says that the port is known but has no kernel device to open it by.
  EXPECT_EQ(ports[2].node, "");
}

// A card is found by its class or, for the serial and parallel cards, by
// its ids; one that parport_pc or parport_serial serves is no news.
TEST(ListUnservedPciCards, FindsParallelCardsThatNoParportDriverServes) {
  FakeSystem system;
  // The arguments are address, class, vendor, device and, where one is bound, the driver. Class
  // 0x0701 is parallel, whatever the last two digits say; the cards of other classes can be found
  // only by their ids.
  system
      .PciDevice("0000:00:02.0", "0x030000", "0x8086", "0x1234")  // graphics
      .PciDevice("0000:03:00.0", "0x070100", "0x1415", "0xc118")  // parallel, no driver
      .PciDevice("0000:04:00.0", "0x070002", "0x9710", "0x9835", "serial")
      .PciDevice("0000:05:00.0", "0x070101", "0x1415", "0xc118", "parport_pc")
      .PciDevice("0000:06:00.0", "0x070002", "0x1415", "0xc158", "serial")  // serial only
      .PciDevice("0000:07:00.0", "0x078000", "0x9710", "0x9845", "parport_serial");
  const auto cards = portio::ListUnservedPciCards(system.Tree());
  // The card at 04 stays although it has a driver, as serial does not serve its parallel port. The
  // one at 06 has the same class and driver, but its ids are not those of a card with a parallel
  // port. The cards at 05 and 07 are served already.
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].address, "0000:03:00.0");
  // Vendor and device are joined with a colon and lose their 0x.
  EXPECT_EQ(cards[0].id, "1415:c118");
  EXPECT_EQ(cards[0].driver, "");
  EXPECT_FALSE(cards[0].combined);
  // The driver follows from the card and not from what is bound to it: a purely parallel card
  // needs parport_pc, and the one with serial ports too needs parport_serial.
  EXPECT_STREQ(portio::DriverForCard(cards[0]), "parport_pc");
  EXPECT_EQ(cards[1].address, "0000:04:00.0");
  EXPECT_EQ(cards[1].driver, "serial");
  EXPECT_STREQ(portio::DriverForCard(cards[1]), "parport_serial");
}

// Joins the fake files and the fake variables into the view that TakeInventory reads. The path of
// the simulated port is left at its default, so a test that wants one has to set `sim_file`
// itself. The callers keep both fakes alive for as long as they use the view.
portio::SystemView ViewOf(const FakeSystem& system, const lpt_test::FakeEnvironment& environment) {
  portio::SystemView view;
  view.tree = system.Tree();
  view.environment = environment.Lookup();
  return view;
}

TEST(TakeInventory, ListsAnUnservedCardAndSaysWhichDriverItNeeds) {
  FakeSystem system;
  system.PciDevice("0000:03:00.0", "0x070100", "0x1415", "0xc118");
  const lpt_test::FakeEnvironment environment;
  const auto inventory = portio::diagnostics::TakeInventory(ViewOf(system, environment));
  ASSERT_EQ(inventory.ports.size(), 1u);
  // The card is listed by its PCI address, as without a driver there is no kernel name to show.
  EXPECT_EQ(inventory.ports[0].kind, portio::ListedPort::Kind::kUnboundCard);
  EXPECT_EQ(inventory.ports[0].name, "0000:03:00.0");
  ASSERT_EQ(inventory.notes.size(), 1u);
  // The advice has to name ppdev besides the card's own driver.
  EXPECT_THAT(inventory.notes[0], ::testing::HasSubstr("sudo modprobe parport_pc ppdev"));
}

// The way without hardware names the panel's menu and the virtual board
// only where lptboard can be started.
TEST(TakeInventory, NamesTheVirtualBoardOnlyWhereItIsInstalled) {
  FakeSystem system;
  const lpt_test::TempDir bin;
  // The file starts out without the right to be executed, which the third row depends on.
  lpt_test::WriteFile(bin.File("lptboard"), "#!/bin/sh\n");
  // The order of the rows matters: the last one makes the file executable and nothing takes that
  // back. Its PATH also holds a missing folder and an empty element, and the search has to go on
  // past both.
  const struct {
    const char* name;
    std::string path;
    bool lptboard;
  } cases[] = {
      {"no PATH", "", false},
      {"lptboard not on it", "/nonexistent:" + bin.File("none"), false},
      {"not executable", bin.Path().string(), false},
      {"installed", "/nonexistent::" + bin.Path().string(), true},
  };
  for (const auto& c : cases) {
    if (c.lptboard) {
      std::filesystem::permissions(bin.File("lptboard"), std::filesystem::perms::owner_exec,
                                   std::filesystem::perm_options::add);
    }
    // An empty path stands for a PATH that is not set at all, not for one set to nothing.
    const lpt_test::FakeEnvironment environment(
        c.path.empty() ? lpt_test::Variables{} : lpt_test::Variables{{"PATH", c.path}});
    const auto inventory = portio::diagnostics::TakeInventory(ViewOf(system, environment));
    // The fake system has no ports in any row, so there is one note each time and only its words
    // can differ.
    ASSERT_EQ(inventory.notes.size(), 1u) << c.name;
    EXPECT_EQ(inventory.notes[0].find("lptboard") != std::string::npos, c.lptboard) << c.name;
    // A program adds its own way of asking for the simulated port (an
    // option, a menu): the library names the setting alone.
    EXPECT_THAT(inventory.notes[0],
                lpt_test::MessageWith({"PORTIO_BACKEND=sim"}, {"--backend", "menu"}))
        << c.name;
  }
}

// "No port at all" only when nothing is listed: not beside the simulated
// port, nor beside a port of the kernel.
TEST(TakeInventory, SaysThereIsNoPortOnlyWhenNothingIsListed) {
  FakeSystem system;
  const lpt_test::FakeEnvironment environment;
  portio::SystemView view = ViewOf(system, environment);
  const auto empty = portio::diagnostics::TakeInventory(view);
  EXPECT_TRUE(empty.ports.empty());
  ASSERT_EQ(empty.notes.size(), 1u);
  EXPECT_THAT(empty.notes[0], ::testing::StartsWith("The system knows no parallel port. Without "
                                                    "hardware, the programs work on the "
                                                    "simulated port"));

  // The file appears after the view was made, so the second inventory has to look at the tree
  // again and not repeat the first answer.
  system.File("/run/portio-sim", "");
  view.sim_file = system.Tree().Path("/run/portio-sim");
  const auto with_sim = portio::diagnostics::TakeInventory(view);
  // One simulated file stands for three ports, at the three classic addresses.
  ASSERT_EQ(with_sim.ports.size(), 3u);
  EXPECT_EQ(with_sim.ports[0].kind, portio::ListedPort::Kind::kSimulated);
  EXPECT_EQ(with_sim.ports[2].base, 0x3BC);
  EXPECT_TRUE(with_sim.notes.empty());
}

// A wrong setting is named in the list as the library refuses it, and a
// USB adapter is said to be no parallel port, once each.
TEST(TakeInventory, NamesWrongSettingsAndUsbAdaptersOnce) {
  FakeSystem system;
  system.Parport("parport0", 0x378).File("/dev/parport0", "").File("/dev/usb/lp0", "");
  const lpt_test::FakeEnvironment environment(
      lpt_test::Variables{{"PORTIO_DIRECT_FORCE", "378"}, {"PORTIO_PORT_0x278", "parport1"}});
  const auto inventory = portio::diagnostics::TakeInventory(ViewOf(system, environment));
  ASSERT_EQ(inventory.ports.size(), 2u);
  // Exactly three, one for the adapter and one for each wrong setting: a repeated note would raise
  // the count. The check also stops the test before the indexes below could run past the end.
  ASSERT_EQ(inventory.notes.size(), 3u);
  EXPECT_THAT(inventory.notes[0], ::testing::StartsWith("/dev/usb/lp0 is a USB printer adapter"));
  EXPECT_THAT(inventory.notes[1], ::testing::StartsWith("PORTIO_PORT_0x278='parport1'"));
  EXPECT_THAT(inventory.notes[2], ::testing::StartsWith("PORTIO_DIRECT_FORCE='378'"));
}

}  // namespace
