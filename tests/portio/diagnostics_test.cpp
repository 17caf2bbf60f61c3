// Every failure on the way to a real port says what failed, how to fix it,
// and, where a system call failed, the system's reason in words of our own.
#include "diagnostics.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "message_with.hpp"
#include "portio_internal/system_reason.hpp"
#include "runtime_failures.hpp"

namespace {

namespace diagnostics = portio::diagnostics;
using ::testing::HasSubstr;

// Calls the message builders directly with hand-made facts, so no device, kernel list or prepared
// tree is needed. One large table pairs a call with the pieces its text must and must not contain;
// the smaller tests pin how ports are listed, that a shared sentence stays identical, and how an
// errno is put into words. The origins and the port list below are shared by the cases and
// constant, so a change to one shifts the expected text of several rows.
const diagnostics::DeviceOrigin kFound{"/dev/parport1", 0x378, false};
// The last field says that the device came from a PORTIO_PORT_ setting. With it set, a failed open
// also names that setting, here PORTIO_PORT_0x378, as the place to correct.
const diagnostics::DeviceOrigin kFromSetting{"/dev/parport2", 0x378, true};
// Differs from kFromSetting in the path alone, and both are refused with ENOTTY below: the path is
// what turns the general advice into the one on USB printer adapters.
const diagnostics::DeviceOrigin kUsbPrinter{"/dev/usb/lp0", 0x378, true};
// Messages list these in this order, joined as "0x278 (/dev/parport0) and 0x378 (/dev/parport1)".
const std::vector<portio::KnownPort> kQemuPorts{{0x278, "/dev/parport0"}, {0x378, "/dev/parport1"}};

TEST(Diagnostics, EachNamesWhatFailedAndTheFix) {
  // The first rows keep one device and change only the error, because the fix depends on it:
  // EACCES leads to the group lp, ENOENT to loading parport_pc and ppdev, ENXIO to parport_pc.
  const struct {
    const char* name;
    // A callable, so that rows can use builders with different parameters; the text is built only
    // when the loop reaches the row.
    std::function<std::string()> message;
    std::vector<std::string> parts;
    // The default lets a row leave this out when no text is forbidden.
    std::vector<std::string> absent = {};
  } cases[] = {
      {"no permission on the device",
       [] { return diagnostics::DeviceOpenFailed(kFound, EACCES); },
       {"Cannot open /dev/parport1 (port 0x378): permission denied (EACCES).", "group lp",
        "usermod -aG lp", "no need to be root", "Debian gives the devices to the group lp",
        "50-udev-default.rules", "only a system without that rule", "GROUP=\"lp\""}},
      {"device node missing",
       [] { return diagnostics::DeviceOpenFailed(kFound, ENOENT); },
       {"/dev/parport1", "no such file or device (ENOENT)", "modprobe parport_pc ppdev"}},
      {"a device node of no known port",
       [] {
         // Address 0 stands for an unknown port: the "(port 0x...)" after the device name is then
         // left out, rather than printed as 0x0.
         return diagnostics::DeviceOpenFailed({"/dev/parport0", 0, false}, ENOENT);
       },
       {"Cannot open /dev/parport0: no such file or device (ENOENT)."}},
      {"mapped device missing",
       [] { return diagnostics::DeviceOpenFailed(kFromSetting, ENOENT); },
       {"/dev/parport2", "(ENOENT)", "The device is named by PORTIO_PORT_0x378"}},
      {"no port behind the device",
       [] { return diagnostics::DeviceOpenFailed(kFound, ENXIO); },
       {"/dev/parport1", "no device behind it (ENXIO)", "modprobe parport_pc"}},
      {"the printer driver is printing, loaded at boot by cups-filters",
       [] {
         // The third argument is what the kernel shows: whether its list could be read, who holds
         // the port now, and who is registered. The fourth gives the files that load lp at boot,
         // which the text joins with "and".
         return diagnostics::PortBusy(kFound, ENXIO, {true, "lp", {"lp"}},
                                      {"/etc/modules", "/etc/modules-load.d/cups-filters.conf"});
       },
       {"/dev/parport1 (port 0x378): it is busy, 'lp' has it at this moment", "lpstat -o",
        "modprobe -r lp", "/etc/modules and /etc/modules-load.d/cups-filters.conf load it",
        "the line 'lp'", "cups-filters writes it"}},
      {"the printer driver is printing, loaded by hand",
       [] {
         // With no file found that loads lp, there is no line to remove, so the lasting fix
         // becomes a blacklist entry.
         return diagnostics::PortBusy(kFound, ENXIO, {true, "lp", {"lp"}}, {});
       },
       {"'lp'", "modprobe -r lp", "blacklist lp"}},
      {"another program holds it",
       [] {
         // lp is registered too, but the holder decides the advice: look for the other program
         // with fuser.
         return diagnostics::PortBusy(kFound, ENXIO, {true, "ppdev1", {"lp", "ppdev1"}}, {});
       },
       {"'ppdev1' has it at this moment", "another program", "fuser -v /dev/parport1"}},
      {"nobody holds it, one keeps it for itself",
       [] {
         // A readable list with an empty holder: nobody can be named for certain, so the
         // registered ones are offered as candidates, joined with "or". The row with {} differs,
         // as there the list itself was not readable.
         return diagnostics::PortBusy(kFound, ENXIO, {true, "", {"lp", "ppdev1"}}, {});
       },
       {"(ENXIO)", "'lp' or 'ppdev1' keeps it for itself", "fuser -v /dev/parport1"}},
      {"the kernel's list cannot be read",
       [] { return diagnostics::PortBusy(kFound, EBUSY, {}, {}); },
       {"the device is busy (EBUSY)", "/proc/sys/dev/parport/parport1/devices/"}},
      {"the device is this process's own, through a mapping",
       [] {
         // The first origin is the one wanted now, the second the one already in use; the text
         // gives the address of the second, 0x3bc.
         return diagnostics::HeldByThisProcess({"/dev/parport1", 0x378, false},
                                               {"/dev/parport1", 0x3BC, true});
       },
       {"This same program uses /dev/parport1 already, for the address 0x3bc",
        "PORTIO_PORT_0x3bc=/dev/parport1", "0x3bc and 0x378 are the same port"}},
      {"the mapping is the second address",
       [] {
         // The roles are swapped, so the address in use is now 0x378. The setting to name is still
         // the one for 0x3bc: it follows the origin marked as mapped, not the argument's position.
         return diagnostics::HeldByThisProcess({"/dev/parport1", 0x3BC, true},
                                               {"/dev/parport1", 0x378, false});
       },
       {"for the address 0x378", "PORTIO_PORT_0x3bc=/dev/parport1"}},
      {"a USB printer adapter",
       [] { return diagnostics::NotAParallelPort(kUsbPrinter, "ENOTTY"); },
       {"/dev/usb/lp0 is no ppdev parallel port (ENOTTY).", "USB printer adapter", "single pins",
        "PCI or PCIe", "PORTIO_PORT_0x378=/dev/parportN"}},
      {"a device that is no ppdev port",
       [] { return diagnostics::NotAParallelPort(kFromSetting, "ENOTTY"); },
       {"/dev/parport2 is no ppdev parallel port (ENOTTY). Name a /dev/parportN in "
        "PORTIO_PORT_0x378."}},
      {"the device fails while in use",
       [] { return diagnostics::DeviceFailed(kFound, diagnostics::PpdevRequest::kWriteData, EIO); },
       {"On /dev/parport1 (port 0x378), the write of the data register (PPWDATA) failed: "
        "input/output error (EIO).",
        "connected", "lsmod"}},
      {"no port at the address",
       [] { return diagnostics::NoPortAtAddress(0x3BC, kQemuPorts); },
       {"0x3bc", "0x278 (/dev/parport0)", "0x378 (/dev/parport1)",
        "PORTIO_PORT_0x3bc=/dev/parportN"}},
      {"no /dev/parport at all",
       [] { return diagnostics::NoParallelPortDevices(0x378, {}); },
       {"/dev/parport*", "modprobe parport_pc ppdev", "/etc/modules", "a PCI or PCIe card",
        "PORTIO_BACKEND=sim"},
       {"--backend"}},
      {"no /dev/parport, only a USB printer adapter",
       [] { return diagnostics::NoParallelPortDevices(0x378, {"/dev/usb/lp0"}); },
       {"modprobe parport_pc ppdev", "/dev/usb/lp0 is a USB printer adapter"}},
      {"direct I/O where the firmware lists no port",
       [] { return diagnostics::NotListedByFirmware(0x3BC, kQemuPorts); },
       {"0x3bc", "PNP0400", "0xff", "0x278 (/dev/parport0)", "0x378 (/dev/parport1)",
        "PORTIO_DIRECT_FORCE=0x3bc"}},
      {"direct I/O refused to a process without the privilege",
       [] {
         // The facts are the errno, whether the process has the privilege, and the lockdown state.
         // Missing privilege with no lockdown leads to the advice on root or CAP_SYS_RAWIO.
         return diagnostics::IopermRefused(0x378, {EPERM, false, "none"});
       },
       {"0x378 (ioperm): operation not permitted (EPERM).", "root", "CAP_SYS_RAWIO",
        "does not have it", "PORTIO_BACKEND=ppdev", "group lp"}},
      {"direct I/O refused, both problems at once",
       [] { return diagnostics::NotListedAndRefused("First.", "Second."); },
       {"two problems here. 1) First. 2) Second."}},
      {"direct I/O on another architecture",
       [] { return diagnostics::DirectIoUnavailable(0x378); },
       {"x86", "PORTIO_BACKEND=ppdev"}},
      {"status register written",
       [] { return diagnostics::StatusRegisterIsReadOnly(0x379); },
       {"The status register 0x379 is read-only"}},
      {"no way at all",
       [] { return diagnostics::NoWayToPort(0x378, "ppdev's reason.", "direct reason."); },
       {"0x378 (PORTIO_BACKEND=auto). By ppdev: ppdev's reason. By direct I/O: direct "
        "reason."}},
      {"no port at the address for any way",
       [] { return diagnostics::NoPortAnywhere(0x3BC, kQemuPorts); },
       {"0x3bc: neither the kernel nor the firmware",
        "Choose one of those there are: 0x278 (/dev/parport0) and 0x378 (/dev/parport1).",
        "PORTIO_PORT_0x3bc=/dev/parportN", "PORTIO_DIRECT_FORCE=0x3bc"}},
      {"no port anywhere on the system",
       [] { return diagnostics::NoPortAnywhere(0x378, {}); },
       {"The system has no real parallel port.", "modprobe parport_pc ppdev", "PORTIO_BACKEND=sim"},
       {"--backend"}},
      {"a parallel card no driver serves",
       [] {
         // An empty driver name leaves out the "(the driver ... has it)" part, and the false flag
         // selects parport_pc.
         return diagnostics::UnservedCard({"0000:03:00.0", "1415:c118", "", false});
       },
       {"The PCI card 0000:03:00.0 (1415:c118)", "sudo modprobe parport_pc ppdev"},
       {"parport_serial"}},
      {"a serial and parallel card with the serial driver on it",
       [] {
         // The true flag marks a card with serial ports as well, for which the module to load is
         // parport_serial instead.
         return diagnostics::UnservedCard({"0000:04:00.0", "9710:9835", "serial", true});
       },
       {"(the driver 'serial' has it)", "sudo modprobe parport_serial ppdev",
        "serial and parallel"}},
      {"the kernel's port without its ppdev device",
       [] { return diagnostics::PpdevNodeMissing(0x378, "/dev/parport0"); },
       {"0x378", "its device /dev/parport0 is missing", "sudo modprobe ppdev"}},
      {"a port whose interrupt line was never given",
       [] { return diagnostics::NoInterruptLine("parport0", "0x378"); },
       {"The port parport0 has no interrupt line", "modprobe parport_pc io=0x378 irq=7",
        "'options parport_pc io=0x378 irq=7' in /etc/modprobe.d/",
        "portio_diagnose() checks every way to the port."},
       {"lptctl"}},
  };
  for (const auto& c : cases) {
    // The row's name is printed on failure, as the loop gives every row the same source line.
    // EXPECT lets the remaining rows run.
    EXPECT_THAT(c.message(), lpt_test::MessageWith(c.parts, c.absent)) << c.name;
  }
}

TEST(Diagnostics, NoPortListsAddressesOfAnAddInCardThatHasNoDevice) {
  // An empty device name is a port without a ppdev node. It is still listed, with words in place
  // of the path, and 0xD100 is printed in lower case.
  const std::string message =
      diagnostics::NoPortAtAddress(0x3BC, {{0x378, "/dev/parport0"}, {0xD100, ""}});
  EXPECT_THAT(message, HasSubstr("0x378 (/dev/parport0) and 0xd100 (no ppdev device)"));
  // An empty list gets a sentence of its own instead of an enumeration with nothing in it.
  EXPECT_THAT(diagnostics::NoPortAtAddress(0x378, {}),
              HasSubstr("The system has no real parallel port."));
}

// A sentence said in several messages is the same words in each.
TEST(Diagnostics, TheUsbAdapterSentenceIsOneText) {
  // Taken from its builder rather than written out, so rewording it there keeps this test valid,
  // while a differing copy in either message fails it.
  const std::string sentence = diagnostics::UsbPrinterAdapter("/dev/usb/lp0");
  EXPECT_THAT(diagnostics::NoParallelPortDevices(0x378, {"/dev/usb/lp0"}), HasSubstr(sentence));
  const std::string refused = diagnostics::NotAParallelPort(kUsbPrinter, "ENOTTY");
  EXPECT_THAT(refused, HasSubstr(sentence));
}

// The system's reason is our own words with the errno's name, or the name
// alone, never the C library's English inside a translated sentence.
TEST(Diagnostics, SaysTheSystemsReasonInWordsOfItsOwn) {
  // The rows cover three levels: an errno with a wording of its own, one known by name only
  // (EHWPOISON), and a number without a name, given as "errno 100000".
  const struct {
    int error;
    const char* reason;
  } cases[] = {
      {EACCES, "permission denied (EACCES)"},
      {ENOTTY, "it does not answer that request (ENOTTY)"},
      {EMFILE, "this process has too many open files (EMFILE)"},
      {EHWPOISON, "EHWPOISON"},
      {100000, "errno 100000"},
  };
  for (const auto& c : cases) {
    // Compares the whole text, not a part, so any extra words around the reason fail too.
    EXPECT_EQ(portio::SystemReason(c.error), c.reason) << c.error;
  }
}

}  // namespace
