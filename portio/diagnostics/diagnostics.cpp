/*
 * Builds the translated messages for a port that cannot be opened, claimed, reached or written,
 * each naming the failure and, where one is known, a way out. Callers hand in the facts they have
 * gathered, such as an errno, the port's users or the ports known, and get back finished text;
 * nothing here touches a port. Small sentence builders such as UsePpdev, ModulesFix, HolderFix and
 * TryWithoutHardware are appended to the larger messages, so an edit to one shows in several. Some
 * functions return only a clause, which another message sets in parentheses or after a colon.
 */
#include "diagnostics.hpp"

#include <algorithm>
#include <cerrno>

#include "installed_programs.hpp"
#include "kernel_facts.hpp"
#include "port_settings.hpp"
#include "portio_internal/file_failures.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/system_reason.hpp"
#include "portio_internal/text.hpp"
#include "portio_internal/translation.hpp"

namespace portio::diagnostics {

// Takes the node as given and does not check it. NotAParallelPort calls it for nodes under
// /dev/usb/lp, and NoParallelPortDevices once for each USB printer node in its list.
std::string UsbPrinterAdapter(std::string_view node) {
  return Format(Tr("%s is a USB printer adapter: it can only send data to a printer, and can "
                   "neither move single pins nor read the status lines. A real parallel port "
                   "is needed, the motherboard's or a PCI or PCIe card."),
                {node});
}

namespace {

// The node, with the port's base address when it is known.
std::string PortName(const DeviceOrigin& device) {
  // A base of 0 means the address is not known, so the node stands alone and the message shows no
  // made-up address.
  return device.base == 0
             ? device.node
             // TRANSLATORS: a device node and its port's base address.
             : Format(Tr("%1$s (port %2$s)"), {device.node, FormatAddress(device.base)});
}

// "/proc/sys/dev/parport/parport1/devices/" for "/dev/parport1".
std::string DevicesDirectory(const DeviceOrigin& device) {
  const std::string name = ParportNameOfNode(device.node);
  // When no kernel name can be taken from the node, the letter N stands in for the number. The
  // path is then a pattern for the reader to complete, not a directory to open.
  return "/proc/sys/dev/parport/" + (name.empty() ? "parportN" : name) + "/devices/";
}

// Lists the ports in the order given, joined by JoinList. Both callers test for an empty vector
// first, so the sentence around the list is not left without ports.
std::string PortList(const std::vector<KnownPort>& ports) {
  std::vector<std::string> items;
  for (const KnownPort& port : ports) {
    items.push_back(port.node.empty()
                        ? Format(Tr("%s (no ppdev device)"), {FormatAddress(port.base)})
                        // TRANSLATORS: a port's base address and its device node.
                        : Format(Tr("%1$s (%2$s)"), {FormatAddress(port.base), port.node}));
  }
  return JoinList(items);
}

// Starts with a space, so callers append it straight after a full stop. With no ports it gives the
// advice for a machine without hardware instead of a list; callers test ports.empty() again before
// adding "Choose one of those addresses."
std::string PortsThereAre(const std::vector<KnownPort>& ports) {
  if (ports.empty()) {
    return " " + NoRealPortKnown() + " " + TryWithoutHardware();
  }
  return " " + Format(Tr("Ports there are: %s."), {PortList(ports)});
}

// The base address whose mapping setting a fix should name.
std::uint16_t SettingBase(std::uint16_t address) {
  // An address that FindRegister cannot place, such as that of a card elsewhere, falls back to the
  // first conventional base. A mapping setting belongs to a base, so the advice needs one to name
  // even then.
  const auto found = FindRegister(address);
  return found ? found->base : kConventionalBases.front();
}

// Puts each name in single quotes and leaves the joining to the caller, since PortBusy wants " or
// " between them and not JoinList's default.
std::vector<std::string> Quoted(const std::vector<std::string>& names) {
  std::vector<std::string> quoted;
  for (const std::string& name : names) {
    quoted.push_back("'" + name + "'");
  }
  return quoted;
}

}  // namespace

// Closes the refusals of direct I/O: KernelLockedDown, IopermRefused and DirectIoUnavailable
// append it after a space, so it has to stay a whole sentence that reads well after any of them.
std::string UsePpdev() {
  return Tr(
      "Use ppdev, which needs no root: PORTIO_BACKEND=ppdev, with the modules parport_pc "
      "and ppdev loaded and your user in the group lp.");
}

std::string NoPortKnown() {
  return Tr("The system knows no parallel port.");
}

// Says "real" because the advice on the simulated port can follow it, as it does in PortsThereAre;
// NoPortKnown makes the wider statement.
std::string NoRealPortKnown() {
  return Tr("The system has no real parallel port.");
}

// Mentions lptboard only when ProgramOnPath finds it with the given environment, so nobody is sent
// to a program they cannot start. Both texts name PORTIO_BACKEND=sim, which works without it.
std::string TryWithoutHardware(const EnvironmentLookup& environment) {
  // The package that has lptboard has the panel and its menu entry too.
  if (!ProgramOnPath("lptboard", environment)) {
    return Tr("Without hardware, the programs work on the simulated port: PORTIO_BACKEND=sim.");
  }
  return Tr(
      "Without hardware, the programs work on the simulated port: PORTIO_BACKEND=sim in their "
      "environment, or the backend sim when the port is opened; lptboard, the virtual board, "
      "shows and moves its pins.");
}

// The module to load comes from DriverForCard; card.driver is the driver that holds the card
// already and may be empty. It is passed last, as %4$s, so that the first three arguments keep
// their numbers in both texts.
std::string UnservedCard(const UnservedPciCard& card) {
  const std::string driver = DriverForCard(card);
  std::string message =
      card.driver.empty()
          ? Format(Tr("The PCI card %1$s (%2$s) has a parallel port that the kernel sees but no "
                      "driver serves: load %3$s with sudo modprobe %3$s ppdev (for every boot, "
                      "add %3$s and ppdev to /etc/modules)."),
                   {card.address, card.id, driver})
          : Format(Tr("The PCI card %1$s (%2$s) has a parallel port that the kernel sees but no "
                      "driver serves (the driver '%4$s' has it): load %3$s with sudo modprobe "
                      "%3$s ppdev (for every boot, add %3$s and ppdev to /etc/modules)."),
                   {card.address, card.id, driver, card.driver});
  if (card.combined) {
    // The space is appended on its own because " " + Tr(...) would add two character pointers,
    // which does not compile. The same pattern returns further down.
    message += " ";
    message += Tr("It is a card of serial and parallel ports, which parport_serial serves.");
  }
  return message;
}

// Meant for a user who is in the group's list while the running session lacks it, since a process
// gets its groups at login. The arguments are numbered with the group first, the reverse of the
// parameters, and newgrp uses the group again.
std::string GroupNotYetEffective(std::string_view node, std::string_view group) {
  return Format(Tr("Your user is in the group %1$s, owner of %2$s, but this session began "
                   "before and does not have it yet: log out and back in (or, in this terminal "
                   "alone, run newgrp %1$s)."),
                {group, node});
}

// The mode is shown as the kernel's file gives it, for example "integrity". The text says that
// root is refused too, so that the reader does not try sudo next.
std::string KernelLockedDown(std::uint16_t address, std::string_view mode) {
  return Format(Tr("The kernel is locked down (lockdown=%1$s in /sys/kernel/security/lockdown, "
                   "usually by UEFI secure boot) and grants direct access to %2$s (ioperm) to "
                   "nobody, root neither."),
                {mode, FormatAddress(address)}) +
         " " + UsePpdev();
}

// ioperm covers ports up to 0x3ff only, so a PCI card at a base such as 0xd000 is beyond it
// whatever the privileges; ppdev is the one way offered.
std::string DirectOnlyConventionalBases(std::uint16_t base) {
  return Format(Tr("Direct I/O does not reach the port %s: it serves only the base addresses "
                   "0x378, 0x278 and 0x3bc, within what ioperm can grant (up to 0x3ff). Cards "
                   "at other addresses are used with ppdev."),
                {FormatAddress(base)});
}

std::string ModulesFix() {
  return Tr(
      "Load the parallel port's modules: sudo modprobe parport_pc ppdev (to load them at "
      "every boot, add parport_pc and ppdev to /etc/modules).");
}

// What makes a holder let go of the port, and keeps it from coming back.
std::string HolderFix(const std::string& holder, std::string_view node,
                      const std::vector<std::string>& lp_loaders) {
  // The holder's name decides the advice: exactly "lp" is the printer driver, a name beginning
  // with "ppdev" is a program that has the node open, and any other is taken for a module to
  // unload. The "lp" advice covers both a job in progress, to wait for or cancel, and a driver
  // that is not needed, to unload.
  if (holder == "lp") {
    const std::string printing =
        Tr("'lp', the kernel's printer driver, is using the port (it prints): wait for the "
           "job's end or cancel it (lpstat -o shows it, cancel takes it away).");
    // Without a file that loads lp there is no line to delete, so the advice is to blacklist the
    // module. With such files the advice names them instead.
    if (lp_loaders.empty()) {
      return printing + " " +
             Tr("If it does not print on this port, unload lp with sudo modprobe -r lp and, "
                "to keep it from coming back at the next boot, write 'blacklist lp' in a file "
                "of /etc/modprobe.d/.");
    }
    // One matching file is enough to add the note on cups-filters to the whole sentence. The slash
    // in the suffix makes the full file name count: /etc/modules-load.d/cups-filters.conf matches,
    // my-cups-filters.conf does not.
    const bool cups = std::any_of(lp_loaders.begin(), lp_loaders.end(), [](const std::string& f) {
      return f.ends_with("/cups-filters.conf");
    });
    const std::string loaders = JoinList(lp_loaders);
    // The number of files picks the singular or plural text. With /etc/modules and a
    // cups-filters.conf the count is 2, so the plural with the cups-filters note is used and both
    // files fill its single %s.
    const unsigned long count = lp_loaders.size();
    return printing + " " +
           Format(cups ? TrPlural("If it does not print on this port, unload lp with sudo modprobe "
                                  "-r lp; %s loads it at every boot: to keep it from coming "
                                  "back, delete the line 'lp' there or put a # before it "
                                  "(cups-filters writes it for parallel printers).",
                                  "If it does not print on this port, unload lp with sudo modprobe "
                                  "-r lp; %s load it at every boot: to keep it from coming back, "
                                  "delete the line 'lp' there or put a # before it (cups-filters "
                                  "writes it for parallel printers).",
                                  count)
                       : TrPlural("If it does not print on this port, unload lp with sudo modprobe "
                                  "-r lp; %s loads it at every boot: to keep it from coming "
                                  "back, delete the line 'lp' there or put a # before it.",
                                  "If it does not print on this port, unload lp with sudo modprobe "
                                  "-r lp; %s load it at every boot: to keep it from coming back, "
                                  "delete the line 'lp' there or put a # before it.",
                                  count),
                  {loaders});
  }
  // A prefix test, because the name may carry a suffix, as in "ppdev0". The node goes into the
  // fuser command, which finds the process; the holder's name alone does not tell which program it
  // is.
  if (holder.starts_with("ppdev")) {
    return Format(Tr("'%1$s' is another program that has %2$s open: close it (sudo fuser -v "
                     "%2$s tells which one it is)."),
                  {holder, node});
  }
  return Format(Tr("Free the port by closing the program that uses '%1$s' or by unloading its "
                   "module (sudo modprobe -r %1$s)."),
                {holder});
}

// Combines the system's reason with advice chosen by errno. device.from_setting matters as much as
// the error: when the user's own setting named the node, the advice says to correct that setting,
// and otherwise it speaks only of modules or the device.
std::string DeviceOpenFailed(const DeviceOrigin& device, int error) {
  // Running out of descriptors says nothing about the device, so this comes before the switch and
  // returns without any advice on permissions or modules. The format adds no full stop after the
  // shortage text, unlike the message below.
  if (const auto shortage = file_failures::DescriptorShortage(error)) {
    return Format(Tr("Cannot open %1$s: %2$s"), {device.node, *shortage});
  }
  const std::string message =
      Format(Tr("Cannot open %1$s: %2$s."), {PortName(device), SystemReason(error)});
  // Only the branches for a device named by a setting use this. It is the setting of the device's
  // base, or of the fallback base when SettingBase cannot place it.
  const std::string setting = MappingSettingName(SettingBase(device.base));
  switch (error) {
    case EACCES:
    case EPERM:
      return message + " " +
             Tr("Your user has no permission on the device; there is no need to be root: add "
                "your user to the group lp (sudo usermod -aG lp $USER) and log in again. Debian "
                "gives the devices to the group lp already (udev rule of "
                "50-udev-default.rules); only a system without that rule needs one of its own, "
                "for example SUBSYSTEM==\"ppdev\", GROUP=\"lp\", MODE=\"0660\" in "
                "/etc/udev/rules.d/60-parport.rules.");
    case ENOENT:
      return message + " " +
             (device.from_setting
                  ? Format(Tr("The device is named by %s: correct it with a /dev/parportN that "
                              "exists, or load the modules that make it (sudo modprobe "
                              "parport_pc ppdev)."),
                           {setting})
                  : ModulesFix());
    // The node exists but no port answers behind it, unlike ENOENT, where the node itself is
    // missing. Hence the advice is to load the port's driver and not ppdev.
    case ENXIO:
    case ENODEV:
      return message + " " +
             (device.from_setting
                  ? Format(Tr("There is no port behind that device: load the port's driver "
                              "(sudo modprobe parport_pc; cards with serial and parallel ports "
                              "use parport_serial) or correct %s."),
                           {setting})
                  : std::string(Tr("There is no port behind that device: load the port's "
                                   "driver (sudo modprobe parport_pc; cards with serial and "
                                   "parallel ports use parport_serial).")));
    default:
      return message + " " +
             (device.from_setting
                  ? Format(Tr("Check that %1$s is a parallel port (ppdev) or correct %2$s."),
                           {device.node, setting})
                  : Format(Tr("Check that %s is a parallel port (ppdev)."), {device.node}));
  }
}

std::string PortBusy(const DeviceOrigin& device, int error, const ParportUse& use,
                     const std::vector<std::string>& lp_loaders) {
  // An active holder is the surest answer, so it is named first, with its own fix, and the errno
  // is left out. The branches below apply only when no holder was seen at that moment.
  if (!use.active.empty()) {
    return Format(Tr("The system does not give up %1$s: it is busy, '%2$s' has it at this "
                     "moment."),
                  {PortName(device), use.active}) +
           " " + HolderFix(use.active, device.node, lp_loaders);
  }
  // With no reading of the port's users, or nobody registered, there is no name to give. The
  // reader gets the system's reason and the directory where the kernel lists the port's devices.
  if (!use.known || use.registered.empty()) {
    return Format(Tr("The system does not give up %1$s: %2$s. Another driver or program has "
                     "it: see which in %3$s and close it or unload its module."),
                  {PortName(device), SystemReason(error), DevicesDirectory(device)});
  }
  // Nobody holds it, yet even a shared claim is refused: one of those
  // registered keeps it for itself alone.
  std::string message =
      Format(Tr("The system does not give up %1$s: %2$s. %3$s keeps it for itself."),
             {PortName(device), SystemReason(error), JoinList(Quoted(use.registered), Tr(" or "))});
  // Any of those registered may be the one, so each gets its own advice after the list. With "foo"
  // and "ppdev0" registered, the message reads "'foo' or 'ppdev0' keeps it for itself", then how
  // to unload foo and how to close the ppdev program.
  for (const std::string& holder : use.registered) {
    if (holder != "lp") {  // lp never keeps a port for itself
      message += " " + HolderFix(holder, device.node, lp_loaders);
    }
  }
  return message;
}

// Explains two addresses that lead to one node. If /dev/parport0 is in use for 0x378 and a setting
// maps 0x278 to it as well, the text names 0x378 as the address in use, shows the setting with its
// node, and says that 0x378 and 0x278 are the same port.
std::string HeldByThisProcess(const DeviceOrigin& device, const DeviceOrigin& holder) {
  // The mapping to blame is the new device's if a setting named it, otherwise the holder's. The
  // text always shows a setting, so callers need at least one of the two to come from one.
  const DeviceOrigin& mapped = device.from_setting ? device : holder;
  const std::string setting = MappingSettingName(SettingBase(mapped.base));
  return Format(
      Tr("This same program uses %1$s already, for the address %2$s: with "
         "%3$s=%4$s, %2$s and %5$s are the same port. Use only one of the two "
         "addresses, or remove or correct %3$s."),
      {device.node, FormatAddress(holder.base), setting, mapped.node, FormatAddress(device.base)});
}

// what_it_is goes inside parentheses, so it has to be a clause without a capital or a full stop,
// as NotADevice and AnotherDriversDevice return.
std::string NotAParallelPort(const DeviceOrigin& device, std::string_view what_it_is) {
  const std::string setting = MappingSettingName(SettingBase(device.base));
  const std::string refused =
      Format(Tr("%1$s is no ppdev parallel port (%2$s)."), {device.node, what_it_is});
  // A node such as /dev/usb/lp0 gets the explanation of printer adapters, since naming another
  // node of that kind would not help. The setting is named here even if the node did not come from
  // one, because mapping a parallel port is the way forward.
  if (device.node.starts_with("/dev/usb/lp")) {
    return refused + " " + UsbPrinterAdapter(device.node) + " " +
           Format(Tr("Map a parallel port with %s=/dev/parportN."), {setting});
  }
  return refused + " " +
         (device.from_setting ? Format(Tr("Name a /dev/parportN in %s."), {setting})
                              : std::string(Tr("Name a /dev/parportN.")));
}

std::string NotADevice(mode_t mode) {
  return Format(Tr("it is %s, not a device"), {file_failures::FileTypeName(mode)});
}

std::string AnotherDriversDevice(unsigned major, unsigned minor, unsigned ppdev_major) {
  return Format(Tr("it is the device %1$s:%2$s of another driver; those of ppdev are %3$s:N"),
                {std::to_string(major), std::to_string(minor), std::to_string(ppdev_major)});
}

namespace {

// Names the request in words that fit the middle of a sentence, with the ppdev ioctl in
// parentheses. There is no default case, so compilers that check switches over enums can warn when
// an enumerator is added without its words.
const char* RequestWords(PpdevRequest request) {
  switch (request) {
    case PpdevRequest::kClaim:
      return Tr("the port's claim (PPCLAIM)");
    case PpdevRequest::kWriteData:
      return Tr("the write of the data register (PPWDATA)");
    case PpdevRequest::kWriteControl:
      return Tr("the write of the control register (PPWCONTROL)");
    case PpdevRequest::kReadData:
      return Tr("the read of the data register (PPRDATA)");
    case PpdevRequest::kReadStatus:
      return Tr("the read of the status register (PPRSTATUS)");
    case PpdevRequest::kReadControl:
      return Tr("the read of the control register (PPRCONTROL)");
    case PpdevRequest::kGetModes:
      return Tr("the query of the port's modes (PPGETMODES)");
    case PpdevRequest::kDataDirection:
      return Tr("the change of the data lines' direction (PPDATADIR)");
  }
  // Reached only by a value that is none of the enumerators; the empty text leaves a gap in the
  // sentence of DeviceFailed but keeps the result a valid string.
  return "";
}

}  // namespace

// For a request that fails on a device already open. The numbered placeholders put the port before
// the operation in English, and a translation may order them otherwise.
std::string DeviceFailed(const DeviceOrigin& device, PpdevRequest request, int error) {
  const std::string_view operation = RequestWords(request);
  return Format(Tr("On %2$s, %1$s failed: %3$s. The device stopped answering while in use: check "
                   "that the card is still connected and its modules still loaded (lsmod | "
                   "grep parport), and start the program again."),
                {operation, PortName(device), SystemReason(error)});
}

// Ends with the mapping setting whether or not ports are known, because a card at another address
// may be missing from the list.
std::string NoPortAtAddress(std::uint16_t address, const std::vector<KnownPort>& ports) {
  std::string message =
      Format(Tr("There is no parallel port at the address %s."), {FormatAddress(address)}) +
      PortsThereAre(ports);
  if (!ports.empty()) {
    message += " ";
    message += Tr("Choose one of those addresses.");
  }
  return message + " " +
         Format(Tr("If your port is a PCI or PCIe card at another address, map it with "
                   "%s=/dev/parportN."),
                {MappingSettingName(SettingBase(address))});
}

// The parts go from the likeliest cure to the last resort: load the modules, fit a card, explain
// each USB adapter found, and then the simulated port. The adapters come after the advice to buy a
// card because they cannot take its place.
std::string NoParallelPortDevices(std::uint16_t address,
                                  const std::vector<std::string>& usb_printer_nodes) {
  std::string message =
      Format(Tr("Cannot reach the port %s: there is no /dev/parport* in the system."),
             {FormatAddress(address)}) +
      " " + ModulesFix() + " " +
      Tr("If the computer has no parallel port, a PCI or PCIe card with one is needed.");
  for (const std::string& node : usb_printer_nodes) {
    message += " " + UsbPrinterAdapter(node);
  }
  return message + " " + TryWithoutHardware();
}

std::string NotListedByFirmware(std::uint16_t address, const std::vector<KnownPort>& ports) {
  // The force setting takes a port's base, not the address of one register. A caller that asked
  // for 0x37a, the control register of the port at 0x378, is therefore told to force 0x378, while
  // the first sentence keeps the address asked for.
  const std::string base = FormatAddress(SettingBase(address));
  std::string message =
      Format(Tr("There is no parallel port at the address %s: the firmware announces none "
                "there (neither a PnP device PNP0400/PNP0401 nor an entry in /proc/ioports). At "
                "an empty address writes are lost and reads give 0xff, so no pin would move."),
             {FormatAddress(address)}) +
      PortsThereAre(ports);
  if (!ports.empty()) {
    message += " ";
    message += Tr("Choose one of those addresses.");
  }
  return message + " " +
         Format(Tr("If you are sure there is a port at %1$s, force direct I/O with %2$s=%1$s."),
                {base, kDirectForceSetting});
}

// Picks the explanation by errno, and for EPERM also by the lockdown mode and the capability. Each
// branch ends by recommending ppdev, which does not depend on ioperm.
std::string IopermRefused(std::uint16_t address, const IopermFacts& facts) {
  const std::string refused =
      Format(Tr("The system does not allow direct access to the register %1$s (ioperm): %2$s."),
             {FormatAddress(address), SystemReason(facts.error)}) +
      " ";
  const std::string use_ppdev = UsePpdev();
  switch (facts.error) {
    case EPERM:
      // Tested before the capability, because under lockdown neither root nor CAP_SYS_RAWIO helps,
      // and advice to become root would mislead. KernelLockedDown brings its own opening and its
      // own ppdev sentence, so the text in refused is not used.
      if (LockdownRefusesPortIo(facts.lockdown)) {
        return KernelLockedDown(address, facts.lockdown);
      }
      if (!facts.has_raw_io) {
        return refused +
               Tr("Direct I/O needs root or the capability CAP_SYS_RAWIO, and this process "
                  "does not have it.") +
               " " + use_ppdev;
      }
      // The capability is there and no lockdown mode explained the refusal, so the text names both
      // remaining suspects without choosing between them.
      return refused +
             Tr("The process has CAP_SYS_RAWIO and the kernel denies it all the same: the "
                "kernel's lockdown (/sys/kernel/security/lockdown, usually by secure boot) or a "
                "security policy such as a seccomp filter prevents it.") +
             " " + use_ppdev;
    case ENOSYS:
      return refused +
             Tr("This kernel gives programs no access to the I/O ports (it is built without "
                "ioperm).") +
             " " + use_ppdev;
    case EINVAL:
      return refused + Tr("ioperm cannot grant that address.") + " " + use_ppdev;
    default:
      return refused + use_ppdev;
  }
}

// Both arguments are complete messages with their own full stops; the format adds only the
// numbering.
std::string NotListedAndRefused(std::string_view not_listed, std::string_view refused) {
  return Format(Tr("Direct I/O has two problems here. 1) %1$s 2) %2$s"), {not_listed, refused});
}

std::string DirectIoUnavailable(std::uint16_t address) {
  return Format(Tr("Cannot access the register %s directly: direct port access (ioperm, inb, "
                   "outb) exists only on x86 PCs."),
                {FormatAddress(address)}) +
         " " + UsePpdev();
}

std::string StatusRegisterIsReadOnly(std::uint16_t address) {
  return Format(Tr("The status register %s is read-only: on a parallel port the devices "
                   "connected set it, not the program."),
                {FormatAddress(address)});
}

// The value comes as unsigned so that the message can show what was asked for: cut to a byte, 256
// would appear as 0.
std::string ValueDoesNotFit(std::uint16_t address, unsigned value) {
  return Format(Tr("The value %s does not fit in the register %s: a register takes one byte, 0 "
                   "to 255 (0x00 to 0xff). Nothing was written."),
                {std::to_string(value), FormatAddress(address)});
}

// Expects a value with at least one of the bits 4 to 7 set; otherwise the list of refused bits
// would be empty. The warnings on bits 5 and 4 are added separately, so a value with both gets
// both.
std::string ControlBitsRefused(std::uint16_t address, std::uint8_t value) {
  std::vector<std::string> bits;
  // Collects the refused bits in rising order. For 0x34 the shifts by 4 and 5 leave a 1 and those
  // by 6 and 7 a 0, so the list is 4 and 5 and the plural text is chosen.
  for (int bit = 4; bit < 8; ++bit) {
    if ((value >> bit & 1) != 0) {
      bits.push_back(std::to_string(bit));
    }
  }
  std::string message =
      Format(TrPlural("The byte %1$s is not written to the control register %2$s: it has the bit "
                      "%3$s, and the program writes only the bits 0 to 3, those of the pins 1, "
                      "14, 16 and 17.",
                      "The byte %1$s is not written to the control register %2$s: it has the "
                      "bits %3$s, and the program writes only the bits 0 to 3, those of the pins "
                      "1, 14, 16 and 17.",
                      bits.size()),
             {FormatByte(value), FormatAddress(address), JoinList(bits)});
  if ((value & 0x20) != 0) {
    message += " ";
    message +=
        Tr("The bit 5 turns the port's direction: the data lines would become inputs and "
           "stop moving their pins.");
  }
  if ((value & 0x10) != 0) {
    message += " ";
    message += Tr("The bit 4 enables the port's interrupt, which is the system's business.");
  }
  // Offers the same byte with everything but the pin bits cleared, so the caller can keep the pin
  // levels that were meant. The cast is needed because the & yields an int.
  return message + " " +
         Format(Tr("Write %s for the four pins."),
                {FormatByte(static_cast<std::uint8_t>(value & kControlPinBits))});
}

// The reason goes between a colon and a full stop, so it has to be a clause without its own full
// stop. KernelKnowsNoReverse and LinesKeptTheWrittenValues supply such clauses, one from the
// kernel's list of modes and one from a trial.
std::string DataLinesCannotBeInputs(std::string_view port, std::string_view why) {
  return Format(Tr("The port %1$s cannot make inputs of its data lines: %2$s. The lines are "
                   "still outputs. Put the port in a bidirectional mode (PS/2, EPP or ECP) in the "
                   "firmware's setup (BIOS/UEFI), or use a card that has one."),
                {port, why});
}

// Empty modes mean that they could not be learnt, which the text says outright instead of showing
// an empty list.
std::string KernelKnowsNoReverse(std::string_view modes) {
  return modes.empty()
             ? std::string(Tr("the kernel knows no bidirectional mode of it (its modes are "
                              "unknown, without TRISTATE)"))
             : Format(Tr("the kernel knows no bidirectional mode of it (its modes are %s, "
                         "without TRISTATE)"),
                      {modes});
}

std::string LinesKeptTheWrittenValues() {
  return Tr(
      "when tried, the data lines kept giving the values written, so the port does not "
      "let them go");
}

std::string NotAPortName(std::string_view name) {
  return Format(Tr("The port '%s' is no address (0x378, 888), kernel name (parport1) or device "
                   "(/dev/parport1)."),
                {name});
}

std::string NotAnIoAddress(std::string_view name) {
  return Format(Tr("The address '%s' is no I/O address: they go from 0x1 to 0xffff."), {name});
}

std::string UnknownBackendSetting(std::string_view value) {
  return Format(Tr("PORTIO_BACKEND='%s' is not a valid value. The values are: auto (the "
                   "default: ppdev if a /dev/parportN has the address, direct I/O if not), "
                   "ppdev, direct, sim."),
                {value});
}

// The addresses come from the shared list of conventional bases, but the names parport0 to
// parport2 are written in the text, so a change to that list needs a change here too.
std::string SimHasOnlyConventional() {
  return Format(Tr("The simulated port has only the addresses %s (parport0, parport1 and "
                   "parport2): give one of them, or choose another backend (PORTIO_BACKEND, or "
                   "the backend asked for when the port is opened)."),
                {JoinList(FormattedConventionalBases())});
}

std::string PpdevNodeMissing(std::uint16_t base, std::string_view node) {
  return Format(Tr("The kernel has a port at %1$s but its device %2$s is missing: load the "
                   "module ppdev (sudo modprobe ppdev)."),
                {FormatAddress(base), node});
}

// For an address where neither source has a port. It always gives both settings, the mapping for a
// card elsewhere and the force for a port not announced; the rest depends on whether other ports
// exist.
std::string NoPortAnywhere(std::uint16_t address, const std::vector<KnownPort>& ports) {
  const std::string base = FormatAddress(SettingBase(address));
  std::string message = Format(Tr("There is no parallel port at the address %s: neither the "
                                  "kernel nor the firmware has one there."),
                               {FormatAddress(address)});
  message += " ";
  // With no ports the advice is to load the modules, since they may be all that is missing. With
  // some, the list replaces it, as the modules would not add a port at this address.
  message += ports.empty() ? NoRealPortKnown() + " " + ModulesFix()
                           : Format(Tr("Choose one of those there are: %s."), {PortList(ports)});
  message += " ";
  message += Format(Tr("A PCI or PCIe card at another address is mapped with %1$s=/dev/parportN; "
                       "a port that the firmware does not announce, with %2$s=%3$s (direct "
                       "I/O)."),
                    {MappingSettingName(SettingBase(address)), kDirectForceSetting, base});
  // The simulated port is offered only when there is no port at all, and comes last, after the
  // ways to reach real hardware.
  return ports.empty() ? message + " " + TryWithoutHardware() : message;
}

// Used when the automatic choice has failed both ways. Each reason is a complete message with its
// own full stop, so the format puts none after them.
std::string NoWayToPort(std::uint16_t address, std::string_view ppdev_reason,
                        std::string_view direct_reason) {
  return Format(Tr("Cannot reach the port %1$s (PORTIO_BACKEND=auto). By ppdev: %2$s By direct "
                   "I/O: %3$s"),
                {FormatAddress(address), ppdev_reason, direct_reason});
}

}  // namespace portio::diagnostics
