/*
 * Runs an ordered series of checks on one port and turns them into a report with a verdict.
 * Diagnose resolves the target to a device and a base address through Locate, then hands both to
 * CheckPpdev, CheckDirect or both. These append to one Checks collector and return whether their
 * way works, which decides the way and the summary. The simulated port takes a separate path,
 * DiagnoseSim, which builds its whole report alone. The order of the checks matters, because a fix
 * is shown with the first failure that gives it.
 */
#include "port_checks.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "access_diagnostics.hpp"
#include "diagnostics.hpp"
#include "kernel_facts.hpp"
#include "parport_inventory.hpp"
#include "pci_cards.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/sim_port_file.hpp"
#include "portio_internal/text.hpp"
#include "portio_internal/translation.hpp"
#include "ppdev_location.hpp"

namespace portio::diagnostics {
namespace {

// The checks in order, each fix given once: a fix already given above is
// left out, so that one cause shows one fix.
class Checks {
 public:
  // Returns true, as Fail and Skip return false, so that a caller can record a check and hand back
  // its outcome in one statement.
  bool Pass(std::string text) {
    checks_.push_back({CheckResult::kPassed, std::move(text), ""});
    return true;
  }
  // Fixes are compared as whole texts, so only identical ones count as the same. Three failures
  // with the fixes A, A and B are stored with A, an empty string and B. An empty fix is not
  // remembered.
  bool Fail(std::string text, std::string fix) {
    if (std::find(fixes_.begin(), fixes_.end(), fix) != fixes_.end()) {
      fix.clear();
    } else if (!fix.empty()) {
      fixes_.push_back(fix);
    }
    checks_.push_back({CheckResult::kFailed, std::move(text), std::move(fix)});
    return false;
  }
  // The caller builds the fix before the outcome is looked at. On a pass it is dropped and not
  // remembered, so a later failure can still show it.
  bool Judge(bool passed, std::string text, std::string fix) {
    return passed ? Pass(std::move(text)) : Fail(std::move(text), std::move(fix));
  }
  bool Skip(std::string text) {
    checks_.push_back({CheckResult::kSkipped, std::move(text), ""});
    return false;
  }
  // Moves the list out, so it is called once, after the last check. Diagnose searches the moved
  // list afterwards, not the collector.
  std::vector<Check> Take() { return std::move(checks_); }

 private:
  std::vector<Check> checks_;
  std::vector<std::string> fixes_;
};

// The device and the base address the checks are about, found as the
// library's open finds them.
struct Located {
  std::optional<DeviceOrigin> device;
  std::string parport_name;  // the kernel's name of the port, "" when it has none
  std::uint16_t base = 0;    // 0 when unknown
  // The fix that CheckPpdev gives when the port is not in the kernel. It can be set together with
  // device, since a node named by the user is kept even with no port behind it.
  std::string why_none;
  std::string mapping_error;  // a PORTIO_PORT_0x... that names no device
};

// A named device wins over a base. Without one, the base is taken as given, or is the first
// conventional one when none was given. Conventional addresses go through LocatePpdevDevice, which
// takes the environment and so can refuse a mapping; other addresses are matched against the
// kernel's ports alone.
Located Locate(const DiagnosisTarget& target, const SystemView& view,
               const std::vector<ParportEntry>& ports) {
  Located located;
  if (!target.device.empty()) {
    if (const auto port = FindParportByNode(ports, target.device)) {
      located.base = port->base;
      located.parport_name = port->name;
    } else {
      located.why_none = Format(Tr("The kernel has no parallel port behind %s."), {target.device});
    }
    // Kept even when the kernel has no port there: base is then 0, and CheckPpdev names the node
    // in its failure instead of an address.
    located.device = DeviceOrigin{target.device, located.base, false};
    return located;
  }
  located.base = target.base.value_or(kConventionalBases.front());
  if (IsConventionalBase(located.base)) {
    try {
      PpdevLocation location = LocatePpdevDevice(view.tree, view.environment, located.base);
      located.device = std::move(location.device);
      located.why_none = std::move(location.why_none);
    } catch (const PortError& wrong) {
      // The base stays set on this early return: Diagnose needs it to name the wrong setting, and
      // direct I/O can still be checked with it.
      located.mapping_error = wrong.what();
      return located;
    }
  } else if (const auto port = FindParportByBase(ports, located.base)) {
    located.device = DeviceOrigin{port->node, located.base, false};
  } else {
    located.why_none = NoPortAtAddress(located.base, ListKnownPorts(view.tree));
  }
  // The node may be missing from the kernel's list, for instance when a setting chose it. The name
  // then stays empty, and CheckPpdev leaves out the use and interrupt checks that need it.
  if (located.device) {
    if (const auto port = FindParportByNode(ports, located.device->node)) {
      located.parport_name = port->name;
    }
  }
  return located;
}

std::string SettingRefused(std::string_view setting) {
  return Format(Tr("setting: %s is not valid"), {setting});
}

// Who holds the port, and which drivers have registered with it.
std::string UseText(const ParportUse& use) {
  // Registration alone does not hold a port: with lp registered and nothing active, the text is
  // "use: free (registered: lp)".
  const std::string registered = JoinList(use.registered, ", ");
  if (use.active.empty()) {
    return registered.empty() ? std::string(Tr("use: free"))
                              : Format(Tr("use: free (registered: %s)"), {registered});
  }
  return registered.empty()
             ? Format(Tr("use: held by '%s'"), {use.active})
             : Format(Tr("use: held by '%1$s' (registered: %2$s)"), {use.active, registered});
}

bool CheckPpdev(const SystemView& view, const std::vector<ParportEntry>& ports,
                const Located& located, bool claim, Checks& checks) {
  // Goes from the controller up to the claim and returns early where later steps would have
  // nothing to look at. Failures that do not end the run, such as a denied permission or a held
  // port, are gathered in ok, so that the steps after them are still reported.
  const SystemTree& tree = view.tree;
  const bool pc_loaded = ModuleLoaded(tree, "parport_pc");
  const bool ppdev_loaded = ModuleLoaded(tree, "ppdev");
  const std::vector<UnservedPciCard> cards = ListUnservedPciCards(tree);
  // A port in the list is proof enough of a controller, so one served without parport_pc passes
  // too.
  bool controller = pc_loaded || !ports.empty();
  if (ports.empty() && !cards.empty()) {
    // The kernel sees the card on its bus: its driver is the fix, not "no port".
    controller = checks.Fail(
        Format(Tr("port controller: no driver serves the PCI card %s"), {cards.front().address}),
        UnservedCard(cards.front()));
  } else {
    checks.Judge(controller,
                 pc_loaded ? Tr("port controller: parport_pc loaded")
                           : Tr("port controller: parport_pc not loaded"),
                 ModulesFix());
  }
  // Loading the controller as its fix says loads ppdev too.
  bool ok = checks.Judge(ppdev_loaded, ppdev_loaded ? Tr("ppdev: loaded") : Tr("ppdev: not loaded"),
                         controller ? ModulesFix() : "") &&
            controller;
  // A device from a setting goes on without a kernel port, as its node can be checked by itself.
  // Any other device needs the kernel's name of the port.
  if (!located.device || (located.parport_name.empty() && !located.device->from_setting)) {
    const std::string port = located.device && located.device->base == 0
                                 ? located.device->node
                                 : FormatAddress(located.base);
    // The missing controller has already failed above, so this is skipped rather than counted as a
    // second failure of the same cause.
    if (!controller) {
      return checks.Skip(
          Format(Tr("port: %s not looked for, the port controller is missing"), {port}));
    }
    return checks.Fail(Format(Tr("port: %s is not in the kernel"), {port}), located.why_none);
  }
  const DeviceOrigin& device = *located.device;
  if (!located.parport_name.empty()) {
    checks.Pass(Format(Tr("port: the kernel has %1$s as %2$s"),
                       {FormatAddress(located.base), located.parport_name}));
  }
  switch (AccessOf(tree, device.node, view.user)) {
    case NodeAccess::kMissing:
      // Without ppdev the missing node follows from a failure already reported. With ppdev loaded
      // it is a failure of its own, worded as an open that ended in ENOENT.
      if (!ppdev_loaded) {
        return checks.Skip(
            Format(Tr("device: %s not looked for, ppdev is missing"), {device.node}));
      }
      return checks.Fail(Format(Tr("device: %s does not exist"), {device.node}),
                         DeviceOpenFailed(device, ENOENT));
    case NodeAccess::kDenied: {
      checks.Pass(Format(Tr("device: %s exists"), {device.node}));
      const std::string group = GroupOfNode(tree, device.node);
      // No return here: ok turns false, which rules out the claim, but use and interrupt are still
      // worth reporting. A group membership that waits for a new login gets its own fix, since
      // adding the user to the group again would change nothing.
      ok = checks.Fail(
          Format(Tr("permission: this user cannot open %1$s (group %2$s)"), {device.node, group}),
          GroupPendingUntilLogin(tree, view.user, group) ? GroupNotYetEffective(device.node, group)
                                                         : DeviceOpenFailed(device, EACCES));
      break;
    }
    case NodeAccess::kReadWrite:
      checks.Pass(Format(Tr("device: %s exists"), {device.node}));
      checks.Pass(Format(Tr("permission: this user can read and write %s"), {device.node}));
      break;
  }
  if (!located.parport_name.empty()) {
    const ParportUse use = ReadParportUse(tree, located.parport_name);
    // Judge stands left of && so that it runs, and records its line, even when ok is already
    // false.
    ok = checks.Judge(use.active.empty(), UseText(use),
                      use.active.empty()
                          ? ""
                          : HolderFix(use.active, device.node, FilesLoadingModule(tree, "lp"))) &&
         ok;
  }
  if (!located.parport_name.empty()) {
    // Not needed to drive the port: said for the watches of pin 10 that
    // sleep until its interrupt.
    if (const std::optional<int> irq = ParportIrq(tree, located.parport_name)) {
      // Passed with or without an interrupt, and ok is left alone. An IRQ of 7 is reported as
      // such, a negative number means the port has none, and an empty optional adds no line.
      checks.Pass(*irq >= 0
                      ? Format(Tr("interrupt: IRQ %s, for lptctl watch --mode interrupt (pin 10)"),
                               {std::to_string(*irq)})
                      // irq= without io= never reaches a port the firmware announces.
                      : Format(Tr("interrupt: none, so lptctl watch --mode interrupt cannot be "
                                  "used; to give the port one, load parport_pc with its address "
                                  "and IRQ (sudo modprobe -r lp ppdev parport_pc && sudo modprobe "
                                  "parport_pc io=%s irq=7, or 'options parport_pc io=%s irq=7' in "
                                  "/etc/modprobe.d/; irq= alone leaves a port the firmware "
                                  "announces without one) and enable the port's IRQ in the "
                                  "firmware setup"),
                               {FormatAddress(located.base), FormatAddress(located.base)}));
    }
  }
  if (claim) {
    // The claim acts on the device itself, so it waits until the steps before it have passed.
    if (!ok) {
      return checks.Skip(Tr("claim: not tried, an earlier step fails"));
    }
    // The text is empty on success; otherwise it is the reason, and goes into the report as the
    // fix.
    const std::string refused = view.try_claim ? view.try_claim(device) : "";
    ok = checks.Judge(
        refused.empty(),
        Format(refused.empty() ? Tr("claim: %s was claimed and released without writing anything")
                               : Tr("claim: the system does not give up %s"),
               {device.node}),
        refused);
  }
  return ok;
}

// force_error: why PORTIO_DIRECT_FORCE cannot be used, "" when it can.
bool CheckDirect(const SystemView& view, std::uint16_t base, const ForcedBases& forced_bases,
                 const std::string& force_error, Checks& checks) {
  const SystemTree& tree = view.tree;
  const std::string address = FormatAddress(base);
  // A force setting that cannot be read leaves it unknown which bases are forced, so the check
  // ends here whatever the address.
  if (!force_error.empty()) {
    checks.Fail(SettingRefused(kDirectForceSetting), force_error);
    return checks.Skip(Tr("direct I/O: not tried, it follows from the setting"));
  }
  if (!IsConventionalBase(base)) {
    return checks.Fail(Format(Tr("direct I/O: does not reach %s"), {address}),
                       DirectOnlyConventionalBases(base));
  }
  // The firmware's listing or a forced base is enough, each without the other. A failure does not
  // return but stays in ok, so that a refusal of ioperm is reported in the same run and the user
  // sees both fixes.
  const bool listed = FirmwareListsParallelPort(tree, base);
  const auto found = FindRegister(base);
  // The register found for the address gives the index into forced_bases; testing found first
  // guards that access.
  const bool forced = found && forced_bases[found->port];
  bool ok =
      checks.Judge(listed || forced,
                   listed   ? Format(Tr("firmware: announces a parallel port at %s"), {address})
                   : forced ? Format(Tr("firmware: announces no port at %1$s (%2$s forces it)"),
                                     {address, kDirectForceSetting})
                            : Format(Tr("firmware: announces no port at %s"), {address}),
                   NotListedByFirmware(base, ListKnownPorts(tree)));
  if (!view.has_port_io) {
    return checks.Fail(Tr("direct I/O: this processor has no I/O instructions"),
                       DirectIoUnavailable(base));
  }
  const std::string lockdown = KernelLockdown(tree);
  // Comes before the test for privileges, because a locked-down kernel refuses root too, and
  // advice to become root would lead nowhere.
  if (LockdownRefusesPortIo(lockdown)) {
    return checks.Fail(
        Format(Tr("direct I/O: the kernel is locked down (lockdown=%s)"), {lockdown}),
        KernelLockedDown(base, lockdown));
  }
  // ioperm is not called here; EPERM is handed on as the error it gives a process without the
  // privilege. Uid 0 goes on to the probe even without looking at its capabilities.
  if (view.user.uid != 0 && !HasRawIoCapability(tree)) {
    return checks.Fail(Tr("direct I/O: it needs root or CAP_SYS_RAWIO"),
                       IopermRefusal(tree, base, EPERM));
  }
  // With no probe to call, the result is an error, so access is not reported as granted untested.
  const int error = view.probe_ioperm ? view.probe_ioperm(base) : ENOSYS;
  // Judge comes first so that its line is recorded in any case; ok then brings back the firmware's
  // verdict. A granted ioperm on a base neither listed nor forced still returns false.
  return checks.Judge(error == 0,
                      Format(error == 0 ? Tr("direct I/O: ioperm grants %s")
                                        : Tr("direct I/O: ioperm does not grant %s"),
                             {address}),
                      error == 0 ? "" : IopermRefusal(tree, base, error)) &&
         ok;
}

Diagnosis DiagnoseSim(const DiagnosisTarget& target, const SystemView& view) {
  Checks checks;
  Diagnosis diagnosis;
  // A device that stands for no simulated port becomes base 0, which is not conventional and so
  // fails in the same branch as a wrong address.
  const std::uint16_t base = target.device.empty()
                                 ? target.base.value_or(kConventionalBases.front())
                                 : SimulatedBaseOfDevice(target.device).value_or(0);
  bool ok = false;
  if (!IsConventionalBase(base)) {
    ok = checks.Fail(Format(Tr("simulated port: it has no %s"), {target.text}),
                     SimHasOnlyConventional());
  } else {
    const std::string problem = view.sim_problem ? view.sim_problem() : "";
    struct stat status {};
    // Chooses only between two wordings of a passed check; the outcome rests on problem. lstat
    // does not follow links, so a dangling symbolic link counts as existing.
    const bool exists = ::lstat(view.sim_file.c_str(), &status) == 0;
    ok = checks.Judge(problem.empty(),
                      Format(!problem.empty() ? Tr("simulated port: %s cannot be used")
                             : exists         ? Tr("simulated port: %s opens fine")
                                              : Tr("simulated port: %s (made at the first use)"),
                             {view.sim_file}),
                      problem);
  }
  diagnosis.checks = checks.Take();
  diagnosis.usable = ok;
  diagnosis.way = ok ? "sim" : "";
  // A failure names the target as the user gave it, because base may be 0 here.
  diagnosis.summary =
      ok ? Format(Tr("Result: this user can drive the port %s on the simulated port."),
                  {FormatAddress(base)})
         : Format(Tr("Result: the simulated port cannot serve %s; apply the fix above."),
                  {target.text});
  return diagnosis;
}

// The verdict, a whole sentence for each way (a translation cannot join
// pieces).
std::string Verdict(bool usable, std::string_view way, const std::string& port) {
  // A usable port comes with the way that worked, "ppdev" or "direct", never "auto"; an unusable
  // one comes with the way that was asked for.
  const char* sentence =
      usable ? (way == "ppdev" ? Tr("Result: this user can drive the port %s through ppdev.")
                               : Tr("Result: this user can drive the port %s through direct I/O."))
      : way == "auto"  ? Tr("Result: this user cannot drive the port %s in any way; apply the "
                             "fixes above.")
      : way == "ppdev" ? Tr("Result: this user cannot drive the port %s through ppdev; apply the "
                            "fixes above.")
                       : Tr("Result: this user cannot drive the port %s through direct I/O; apply "
                            "the fixes above.");
  return Format(sentence, {port});
}

}  // namespace

Diagnosis Diagnose(const DiagnosisTarget& target, std::string_view way, bool claim,
                   const SystemView& view) {
  // Returns before any setting is read, so a wrong mapping or force setting does not show up here,
  // and claim has no effect.
  if (way == "sim") {
    return DiagnoseSim(target, view);
  }
  Checks checks;
  ForcedBases forced{};
  std::string force_error;
  // Kept for later instead of failing at once: only CheckDirect depends on it, and a port that
  // works through ppdev stays usable despite it.
  try {
    forced = DirectForcedBases(view.environment);
  } catch (const PortError& wrong) {
    force_error = wrong.what();
  }
  const std::vector<ParportEntry> ports = ListParports(view.tree);
  const Located located = Locate(target, view, ports);
  const bool by_device = !target.device.empty();
  // False for a device even when its base is conventional, so "auto" does not turn to direct I/O
  // for a port named by its node.
  const bool conventional = !by_device && IsConventionalBase(located.base);
  const std::string name = located.base != 0 ? FormatAddress(located.base) : target.text;

  bool ppdev_ok = false;
  bool direct_ok = false;
  if (!located.mapping_error.empty() && way != "direct") {
    // The mapping decides which device serves the address: ppdev and the
    // automatic choice go no further without it; direct I/O never reads it.
    checks.Fail(SettingRefused(MappingSettingName(located.base)), located.mapping_error);
    checks.Skip(Tr("port: not looked for, it follows from the setting"));
  } else {
    const bool want_ppdev = way != "direct";
    // Auto takes ppdev for good once the address has a device; direct I/O
    // only serves the conventional addresses, by their number.
    const bool ppdev_chosen =
        way == "ppdev" || !conventional ||
        (located.device &&
         (located.device->from_setting || DeviceNodeExists(view.tree, located.device->node)));
    // With "auto" and 0x378, a mapped device or an existing node leaves direct I/O out, even if
    // ppdev then fails. With neither, both ways are checked and one success is enough. An address
    // that is not conventional gets ppdev alone.
    const bool want_direct = way == "direct" || (way == "auto" && !ppdev_chosen);
    if (want_ppdev) {
      ppdev_ok = CheckPpdev(view, ports, located, claim && way != "direct", checks);
    }
    // When direct I/O was asked for, it is checked even with an unknown base, so the report shows
    // a failure rather than no check at all.
    if (want_direct && (located.base != 0 || way == "direct")) {
      direct_ok = CheckDirect(view, located.base, forced, force_error, checks);
    } else if (way == "auto" && conventional && !ppdev_ok) {
      // Tells why the failure of ppdev did not lead on to direct I/O.
      checks.Skip(Format(Tr("direct I/O: not tried, for %s the library uses ppdev"), {name}));
    }
  }
  const bool usable = ppdev_ok || direct_ok;
  if (!usable) {
    // Added only when no way works, since a failed line about an adapter would confuse the report
    // of a usable port.
    for (const std::string& node : ListDeviceNodes(view.tree, "/dev/usb", "lp")) {
      checks.Fail(Format(Tr("USB adapter: %s cannot serve for this"), {node}),
                  UsbPrinterAdapter(node));
    }
  }
  Diagnosis diagnosis;
  diagnosis.checks = checks.Take();
  diagnosis.usable = usable;
  diagnosis.way = ppdev_ok ? "ppdev" : direct_ok ? "direct" : "";
  diagnosis.summary = Verdict(usable, usable ? diagnosis.way : way, name);
  if (!usable) {
    // With no port at all, how to do without, unless a fix above said it.
    // A fix says it with the setting that chooses the simulated port, in
    // whichever words fit the machine.
    const std::string without = TryWithoutHardware(view.environment);
    // The advice is recognised by this exact text. A fix that gave it in words without the setting
    // would make the summary repeat it.
    const bool said =
        std::any_of(diagnosis.checks.begin(), diagnosis.checks.end(), [&](const Check& check) {
          return check.fix.find("PORTIO_BACKEND=sim") != std::string::npos;
        });
    // A known port or an unserved card is something the user can act on, so going without hardware
    // is not suggested then.
    if (!said && ListKnownPorts(view.tree).empty() && ListUnservedPciCards(view.tree).empty()) {
      diagnosis.summary += " " + without;
    }
  }
  return diagnosis;
}

// Reads nothing of the system: usable and way keep their defaults, false and empty, and port_text
// goes into the summary as it was given.
Diagnosis RefusedSetting(const std::string& port_text, const std::string& setting,
                         const std::string& why) {
  Checks checks;
  checks.Fail(SettingRefused(setting), why);
  Diagnosis diagnosis;
  diagnosis.checks = checks.Take();
  diagnosis.summary =
      Format(Tr("Result: this user cannot drive the port %1$s until %2$s is put right."),
             {port_text, setting});
  return diagnosis;
}

}  // namespace portio::diagnostics
