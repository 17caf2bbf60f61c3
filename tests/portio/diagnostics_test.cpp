// Every failure on the way to a real port says what failed, how to fix it,
// and, where a system call failed, the system's own words.
#include "diagnostics.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "message_with.hpp"

namespace {

namespace diagnostics = portio::diagnostics;
using ::testing::HasSubstr;

const diagnostics::DeviceOrigin kFound{"/dev/parport1", 0x378, false};
const diagnostics::DeviceOrigin kFromSetting{"/dev/parport2", 0x378, true};
const diagnostics::DeviceOrigin kUsbPrinter{"/dev/usb/lp0", 0x378, true};
const std::vector<portio::KnownPort> kQemuPorts{{0x278, "/dev/parport0"}, {0x378, "/dev/parport1"}};

TEST(Diagnostics, EachNamesWhatFailedAndTheFix) {
  const struct {
    const char* name;
    std::function<std::string()> message;
    std::vector<std::string> parts;
    std::vector<std::string> absent = {};
  } cases[] = {
      {"no permission on the device",
       [] { return diagnostics::DeviceOpenFailed(kFound, EACCES); },
       {"/dev/parport1", "0x378", std::strerror(EACCES), "grupo lp", "usermod -aG lp",
        "no hace falta ser root", "Debian ya da los dispositivos al grupo lp",
        "50-udev-default.rules", "solo un sistema sin esa regla", "GROUP=\"lp\""}},
      {"device node missing",
       [] { return diagnostics::DeviceOpenFailed(kFound, ENOENT); },
       {"/dev/parport1", std::strerror(ENOENT), "modprobe parport_pc ppdev"}},
      {"a device node of no known port",
       [] {
         return diagnostics::DeviceOpenFailed({"/dev/parport0", 0, false}, ENOENT);
       },
       {"No se puede abrir /dev/parport0: ", std::strerror(ENOENT)}},
      {"mapped device missing",
       [] { return diagnostics::DeviceOpenFailed(kFromSetting, ENOENT); },
       {"/dev/parport2", std::strerror(ENOENT), "PORTIO_PORT_0x378"}},
      {"no port behind the device",
       [] { return diagnostics::DeviceOpenFailed(kFound, ENXIO); },
       {"/dev/parport1", std::strerror(ENXIO), "modprobe parport_pc"}},
      {"the printer driver is printing, loaded at boot by cups-filters",
       [] {
         return diagnostics::PortBusy(kFound, ENXIO, {true, "lp", {"lp"}},
                                      {"/etc/modules", "/etc/modules-load.d/cups-filters.conf"});
       },
       {"/dev/parport1 (puerto 0x378): está ocupado, lo tiene «lp» en este momento", "lpstat -o",
        "modprobe -r lp", "/etc/modules y /etc/modules-load.d/cups-filters.conf", "la línea «lp»",
        "cups-filters la pone"}},
      {"the printer driver is printing, loaded by hand",
       [] {
         return diagnostics::PortBusy(kFound, ENXIO, {true, "lp", {"lp"}}, {});
       },
       {"«lp»", "modprobe -r lp", "blacklist lp"}},
      {"another program holds it",
       [] {
         return diagnostics::PortBusy(kFound, ENXIO, {true, "ppdev1", {"lp", "ppdev1"}}, {});
       },
       {"lo tiene «ppdev1» en este momento", "otro programa", "fuser -v /dev/parport1"}},
      {"nobody holds it, one keeps it for itself",
       [] {
         return diagnostics::PortBusy(kFound, ENXIO, {true, "", {"lp", "ppdev1"}}, {});
       },
       {std::strerror(ENXIO), "reservado «lp» o «ppdev1»", "fuser -v /dev/parport1"}},
      {"the kernel's list cannot be read",
       [] { return diagnostics::PortBusy(kFound, EBUSY, {}, {}); },
       {std::strerror(EBUSY), "/proc/sys/dev/parport/parport1/devices/"}},
      {"the device is this process's own, through a mapping",
       [] {
         return diagnostics::HeldByThisProcess({"/dev/parport1", 0x378, false},
                                               {"/dev/parport1", 0x3BC, true});
       },
       {"/dev/parport1 ya lo usa este mismo programa, para la dirección 0x3bc",
        "PORTIO_PORT_0x3bc=/dev/parport1", "0x3bc y 0x378 son el mismo puerto"}},
      {"the mapping is the second address",
       [] {
         return diagnostics::HeldByThisProcess({"/dev/parport1", 0x3BC, true},
                                               {"/dev/parport1", 0x378, false});
       },
       {"para la dirección 0x378", "PORTIO_PORT_0x3bc=/dev/parport1"}},
      {"a USB printer adapter",
       [] { return diagnostics::NotAParallelPort(kUsbPrinter, std::strerror(ENOTTY)); },
       {"/dev/usb/lp0", "adaptador USB de impresora", "patillas sueltas", std::strerror(ENOTTY),
        "PCI o PCIe"}},
      {"a device that is no ppdev port",
       [] { return diagnostics::NotAParallelPort(kFromSetting, std::strerror(ENOTTY)); },
       {"/dev/parport2", "no es un puerto paralelo de ppdev", "PORTIO_PORT_0x378"}},
      {"the device fails while in use",
       [] {
         return diagnostics::DeviceFailed(kFound, "la escritura del registro de datos (PPWDATA)",
                                          EIO);
       },
       {"PPWDATA", "/dev/parport1", std::strerror(EIO), "conectada", "lsmod"}},
      {"no port at the address",
       [] { return diagnostics::NoPortAtAddress(0x3BC, kQemuPorts); },
       {"0x3bc", "0x278 (/dev/parport0)", "0x378 (/dev/parport1)",
        "PORTIO_PORT_0x3bc=/dev/parportN"}},
      {"no /dev/parport at all",
       [] { return diagnostics::NoParallelPortDevices(0x378, {}); },
       {"/dev/parport*", "modprobe parport_pc ppdev", "/etc/modules", "tarjeta PCI o PCIe",
        "lptctl --backend sim"}},
      {"no /dev/parport, only a USB printer adapter",
       [] { return diagnostics::NoParallelPortDevices(0x378, {"/dev/usb/lp0"}); },
       {"modprobe parport_pc ppdev", "/dev/usb/lp0", "adaptador USB de impresora"}},
      {"direct I/O where the firmware lists no port",
       [] { return diagnostics::NotListedByFirmware(0x3BC, kQemuPorts); },
       {"0x3bc", "PNP0400", "0xff", "0x278 (/dev/parport0)", "0x378 (/dev/parport1)",
        "PORTIO_DIRECT_FORCE=0x3bc"}},
      {"direct I/O refused to a process without the privilege",
       [] {
         return diagnostics::IopermRefused(0x378, {EPERM, false, "none"});
       },
       {"0x378", std::strerror(EPERM), "root", "CAP_SYS_RAWIO", "no la tiene",
        "PORTIO_BACKEND=ppdev", "grupo lp"}},
      {"direct I/O refused, both problems at once",
       [] { return diagnostics::NotListedAndRefused("Primero.", "Segundo."); },
       {"dos problemas. 1) Primero. 2) Segundo."}},
      {"direct I/O on another architecture",
       [] { return diagnostics::DirectIoUnavailable(0x378); },
       {"x86", "PORTIO_BACKEND=ppdev"}},
      {"status register written",
       [] { return diagnostics::StatusRegisterIsReadOnly(0x379); },
       {"0x379", "solo lectura"}},
      {"no way at all",
       [] { return diagnostics::NoWayToPort(0x378, "razón de ppdev.", "razón directa."); },
       {"0x378 (PORTIO_BACKEND=auto). Por ppdev: razón de ppdev. Por acceso directo: razón "
        "directa."}},
      {"no port at the address for any way",
       [] { return diagnostics::NoPortAnywhere(0x3BC, kQemuPorts); },
       {"0x3bc: ni el núcleo ni el firmware",
        "Elija uno de los que hay: 0x278 (/dev/parport0) y 0x378 (/dev/parport1).",
        "PORTIO_PORT_0x3bc=/dev/parportN", "PORTIO_DIRECT_FORCE=0x3bc"}},
      {"no port anywhere on the system",
       [] { return diagnostics::NoPortAnywhere(0x378, {}); },
       {"The system has no real parallel port.", "modprobe parport_pc ppdev",
        "lptctl --backend sim"}},
      {"a parallel card no driver serves",
       [] {
         return diagnostics::UnservedCard({"0000:03:00.0", "1415:c118", "", false});
       },
       {"La tarjeta PCI 0000:03:00.0 (1415:c118)", "sudo modprobe parport_pc ppdev"},
       {"parport_serial"}},
      {"a serial and parallel card with the serial driver on it",
       [] {
         return diagnostics::UnservedCard({"0000:04:00.0", "9710:9835", "serial", true});
       },
       {"(la tiene «serial»)", "sudo modprobe parport_serial ppdev", "serie y paralelo"}},
      {"the kernel's port without its ppdev device",
       [] { return diagnostics::PpdevNodeMissing(0x378, "/dev/parport0"); },
       {"0x378", "falta su dispositivo /dev/parport0", "sudo modprobe ppdev"}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(c.message(), lpt_test::MessageWith(c.parts, c.absent)) << c.name;
  }
}

TEST(Diagnostics, NoPortListsAddressesOfAnAddInCardThatHasNoDevice) {
  const std::string message =
      diagnostics::NoPortAtAddress(0x3BC, {{0x378, "/dev/parport0"}, {0xD100, ""}});
  EXPECT_THAT(message, HasSubstr("0x378 (/dev/parport0) y 0xd100 (sin dispositivo ppdev)"));
  EXPECT_THAT(diagnostics::NoPortAtAddress(0x378, {}),
              HasSubstr("The system has no real parallel port."));
}

// A sentence said in several messages is the same words in each.
TEST(Diagnostics, TheUsbAdapterSentenceIsOneText) {
  const std::string sentence = diagnostics::UsbPrinterAdapter("/dev/usb/lp0");
  EXPECT_THAT(diagnostics::NoParallelPortDevices(0x378, {"/dev/usb/lp0"}), HasSubstr(sentence));
  const std::string refused = diagnostics::NotAParallelPort(kUsbPrinter, "ENOTTY");
  EXPECT_THAT(refused, HasSubstr("/dev/usb/lp0 es un adaptador USB de impresora (ENOTTY): solo "
                                 "sabe enviar datos a una impresora"));
}

}  // namespace
