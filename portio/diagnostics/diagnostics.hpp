#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device_origin.hpp"
#include "parport_inventory.hpp"
#include "pci_cards.hpp"
#include "port_settings.hpp"

// The words of every failure on the way to a port: what failed, how to fix
// it, and the system's reason where a call failed (SystemReason).
//
// The rule of this header: each sentence is built only from the facts it is
// given, and nothing here reads the system. Words that first need to read
// something (a tree, the settings) are in access_diagnostics.hpp, which reads
// the facts and says them with these sentences. Each text is written once,
// here; the other parts only put them together.
namespace portio::diagnostics {

using portio::DeviceOrigin;

// How to take ppdev instead of direct I/O, ending every message that offers it.
std::string UsePpdev();

// How to try the programs without any hardware: the simulated port, by the
// setting or the backend asked for at the open, and the virtual board only
// where lptboard is on the PATH of that environment. A program adds its own
// way of asking for it (an option, a menu) on top.
std::string TryWithoutHardware(const EnvironmentLookup& environment = ProcessEnvironment);

// How to load parport_pc and ppdev, now and at every boot.
std::string ModulesFix();
// A PCI card with a parallel port that no driver serves, and the driver to load.
std::string UnservedCard(const UnservedPciCard& card);
// A USB printer-class adapter, which a user may take for a parallel port.
std::string UsbPrinterAdapter(std::string_view node);

// The user is in the node's group in /etc/group, but this login predates it.
std::string GroupNotYetEffective(std::string_view node, std::string_view group);
// ioperm is refused to everyone, root too, while the kernel is locked down.
std::string KernelLockedDown(std::uint16_t address, std::string_view mode);
// Direct I/O asked for a port outside the three conventional addresses.
std::string DirectOnlyConventionalBases(std::uint16_t base);
// How to free a port from a driver ("lp") or a program ("ppdev0") on it, and
// keep it from coming back. lp_loaders: the files that load lp at every boot
// (FilesLoadingModule), named when the holder is lp.
std::string HolderFix(const std::string& holder, std::string_view node,
                      const std::vector<std::string>& lp_loaders);

// open() of the device node failed; for want of descriptors (EMFILE,
// ENFILE), no fault of the device, the words say what ran out.
std::string DeviceOpenFailed(const DeviceOrigin& device, int error);
// The claim was refused, or would have to wait for the one holding the port
// now. lp_loaders: the files that load lp at boot (FilesLoadingModule), for
// the fix when lp is the holder.
std::string PortBusy(const DeviceOrigin& device, int error, const ParportUse& use,
                     const std::vector<std::string>& lp_loaders);
// The device is already claimed by this process, for another address.
std::string HeldByThisProcess(const DeviceOrigin& device, const DeviceOrigin& holder);
// The node is no ppdev device, or answers no ppdev request: a USB printer
// adapter, a serial line, not a parallel port. what_it_is: "it is a regular
// file", or the system's reason (SystemReason).
std::string NotAParallelPort(const DeviceOrigin& device, std::string_view what_it_is);
// Why a node is no ppdev device: a file of another type (its st_mode), or
// the device of another driver (its major and minor).
std::string NotADevice(mode_t mode);
std::string AnotherDriversDevice(unsigned major, unsigned minor, unsigned ppdev_major);

// The ppdev requests made on a port, for the message of the one that failed.
enum class PpdevRequest {
  kClaim,
  kWriteData,
  kWriteControl,
  kReadData,
  kReadStatus,
  kReadControl,
  kGetModes,
  kDataDirection,
};
// A ppdev request failed on a port that was working (EIO, ENODEV, ...).
std::string DeviceFailed(const DeviceOrigin& device, PpdevRequest request, int error);

// No port at the address; lists the ports there are (with none at all, how
// to try the programs without hardware).
std::string NoPortAtAddress(std::uint16_t address, const std::vector<KnownPort>& ports);
// No /dev/parport* at all; mentions any USB printer adapters found instead.
std::string NoParallelPortDevices(std::uint16_t address,
                                  const std::vector<std::string>& usb_printer_nodes);

// Direct I/O: the firmware lists no parallel port at the address.
std::string NotListedByFirmware(std::uint16_t address, const std::vector<KnownPort>& ports);
// Direct I/O: ioperm refused, with what the system shows of the cause.
struct IopermFacts {
  int error = 0;            // errno of ioperm
  bool has_raw_io = false;  // the process has CAP_SYS_RAWIO
  std::string lockdown;     // KernelLockdown(): "none", "integrity", ...; empty when unknown
};
std::string IopermRefused(std::uint16_t address, const IopermFacts& facts);
// Direct I/O: both of the above at once, so that one message gives both fixes.
std::string NotListedAndRefused(std::string_view not_listed, std::string_view refused);
// Direct I/O on a machine without I/O instructions.
std::string DirectIoUnavailable(std::uint16_t address);

// A write to the status register, which the devices on the port set.
std::string StatusRegisterIsReadOnly(std::uint16_t address);
// A control byte with bits above 3: which ones, what they would do, and the
// byte of pins alone to write instead.
std::string ControlBitsRefused(std::uint16_t address, std::uint8_t value);
// A value wider than a register's eight bits.
std::string ValueDoesNotFit(std::uint16_t address, unsigned value);

// A port's name that is no address (0x378, 888), kernel name or device.
std::string NotAPortName(std::string_view name);
// A number outside the I/O addresses, 0x1 to 0xffff.
std::string NotAnIoAddress(std::string_view name);
// PORTIO_BACKEND names no backend.
std::string UnknownBackendSetting(std::string_view value);

// The simulated port asked for an address it does not have, or a device.
std::string SimHasOnlyConventional();

// The port cannot make inputs of its data lines (the reverse, bidirectional
// mode): `port` names it ("0x378", "/dev/parport0"), `why` says how that
// is known. Nothing changed: the lines are still outputs.
std::string DataLinesCannotBeInputs(std::string_view port, std::string_view why);
// Why, as the kernel tells it: the port's modes lack TRISTATE.
std::string KernelKnowsNoReverse(std::string_view modes);
// Why, as direct I/O finds it: the lines kept the values written.
std::string LinesKeptTheWrittenValues();
// The start of every note that the system has no parallel port at all.
std::string NoPortKnown();
// Where a real port was asked for: the simulated one, which the list shows
// when its file is there, is no answer to that.
std::string NoRealPortKnown();

// The kernel has a port at the address but ppdev has no device for it.
std::string PpdevNodeMissing(std::uint16_t base, std::string_view node);
// PORTIO_BACKEND=auto: neither the kernel nor the firmware has a port there.
std::string NoPortAnywhere(std::uint16_t address, const std::vector<KnownPort>& ports);
// PORTIO_BACKEND=auto found no way: each way tried, with why it was not taken.
std::string NoWayToPort(std::uint16_t address, std::string_view ppdev_reason,
                        std::string_view direct_reason);

}  // namespace portio::diagnostics
