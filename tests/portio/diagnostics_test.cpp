// Every failure on the way to a real port says what failed, how to fix it,
// and, where a system call failed, the system's own words.
#include "diagnostics.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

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
  } cases[] = {
      {"no permission on the device",
       [] { return diagnostics::DeviceOpenFailed(kFound, EACCES); },
       {"/dev/parport1", "0x378", std::strerror(EACCES), "grupo lp", "usermod -aG lp", "udev",
        "GROUP=\"lp\"", "no hace falta ser root"}},
      {"device node missing",
       [] { return diagnostics::DeviceOpenFailed(kFound, ENOENT); },
       {"/dev/parport1", std::strerror(ENOENT), "modprobe parport_pc ppdev"}},
      {"mapped device missing",
       [] { return diagnostics::DeviceOpenFailed(kFromSetting, ENOENT); },
       {"/dev/parport2", std::strerror(ENOENT), "PORTIO_PORT_0x378"}},
      {"no port behind the device",
       [] { return diagnostics::DeviceOpenFailed(kFound, ENXIO); },
       {"/dev/parport1", std::strerror(ENXIO), "modprobe parport_pc"}},
      {"claim refused, the printer driver holds it",
       [] { return diagnostics::ClaimRefused(kFound, ENXIO, {"lp"}, "parport1"); },
       {"/dev/parport1", std::strerror(ENXIO), "«lp»", "modprobe -r lp", "blacklist lp"}},
      {"claim refused, another program holds it",
       [] { return diagnostics::ClaimRefused(kFound, EBUSY, {"ppdev1"}, "parport1"); },
       {std::strerror(EBUSY), "«ppdev1»", "otro programa", "fuser -v /dev/parport1"}},
      {"claim refused, holder unknown",
       [] { return diagnostics::ClaimRefused(kFound, EBUSY, {}, "parport1"); },
       {std::strerror(EBUSY), "/proc/sys/dev/parport/parport1/devices/"}},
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
       {"/dev/parport*", "modprobe parport_pc ppdev", "/etc/modules", "tarjeta PCI o PCIe"}},
      {"no /dev/parport, only a USB printer adapter",
       [] { return diagnostics::NoParallelPortDevices(0x378, {"/dev/usb/lp0"}); },
       {"modprobe parport_pc ppdev", "/dev/usb/lp0", "adaptador USB de impresora"}},
      {"direct I/O where the firmware lists no port",
       [] { return diagnostics::NotListedByFirmware(0x3BC, kQemuPorts); },
       {"0x3bc", "PNP0400", "0xff", "0x278 (/dev/parport0)", "0x378 (/dev/parport1)",
        "PORTIO_DIRECT_FORCE=0x3bc"}},
      {"direct I/O refused",
       [] { return diagnostics::IopermRefused(0x378, EPERM); },
       {"0x378", std::strerror(EPERM), "root", "CAP_SYS_RAWIO", "PORTIO_BACKEND=ppdev",
        "grupo lp"}},
      {"direct I/O on another architecture",
       [] { return diagnostics::DirectIoUnavailable(0x378); },
       {"x86", "PORTIO_BACKEND=ppdev"}},
      {"status register written",
       [] { return diagnostics::StatusRegisterIsReadOnly(0x379); },
       {"0x379", "solo lectura"}},
      {"no way at all",
       [] { return diagnostics::NoWayToPort(0x3BC, "razón de ppdev.", "razón directa."); },
       {"0x3bc", "PORTIO_BACKEND=auto", "ppdev: razón de ppdev.",
        "acceso directo: razón directa."}},
  };
  for (const auto& c : cases) {
    const std::string message = c.message();
    for (const std::string& part : c.parts) {
      EXPECT_THAT(message, HasSubstr(part)) << c.name;
    }
  }
}

TEST(Diagnostics, NoPortListsAddressesOfAnAddInCardThatHasNoDevice) {
  const std::string message =
      diagnostics::NoPortAtAddress(0x3BC, {{0x378, "/dev/parport0"}, {0xD100, ""}});
  EXPECT_THAT(message, HasSubstr("0x378 (/dev/parport0) y 0xd100 (sin dispositivo ppdev)"));
  EXPECT_THAT(diagnostics::NoPortAtAddress(0x378, {}), HasSubstr("no conoce ningún puerto"));
}

}  // namespace
