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
  bool Pass(std::string text) {
    checks_.push_back({CheckResult::kPassed, std::move(text), ""});
    return true;
  }
  bool Fail(std::string text, std::string fix) {
    if (std::find(fixes_.begin(), fixes_.end(), fix) != fixes_.end()) {
      fix.clear();
    } else if (!fix.empty()) {
      fixes_.push_back(fix);
    }
    checks_.push_back({CheckResult::kFailed, std::move(text), std::move(fix)});
    return false;
  }
  bool Judge(bool passed, std::string text, std::string fix) {
    return passed ? Pass(std::move(text)) : Fail(std::move(text), std::move(fix));
  }
  bool Skip(std::string text) {
    checks_.push_back({CheckResult::kSkipped, std::move(text), ""});
    return false;
  }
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
  std::string why_none;
  std::string mapping_error;  // a PORTIO_PORT_0x... that names no device
};

Located Locate(const DiagnosisTarget& target, const SystemView& view,
               const std::vector<ParportEntry>& ports) {
  Located located;
  if (!target.device.empty()) {
    if (const auto port = FindParportByNode(ports, target.device)) {
      located.base = port->base;
      located.parport_name = port->name;
    } else {
      located.why_none =
          "El núcleo no tiene ningún puerto paralelo detrás de " + target.device + ".";
    }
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
      located.mapping_error = wrong.what();
      return located;
    }
  } else if (const auto port = FindParportByBase(ports, located.base)) {
    located.device = DeviceOrigin{port->node, located.base, false};
  } else {
    located.why_none = NoPortAtAddress(located.base, ListKnownPorts(view.tree));
  }
  if (located.device) {
    if (const auto port = FindParportByNode(ports, located.device->node)) {
      located.parport_name = port->name;
    }
  }
  return located;
}

std::string Loaded(bool loaded) {
  return loaded ? "cargado" : "no cargado";
}

bool CheckPpdev(const SystemView& view, const std::vector<ParportEntry>& ports,
                const Located& located, bool claim, Checks& checks) {
  const SystemTree& tree = view.tree;
  const bool pc_loaded = ModuleLoaded(tree, "parport_pc");
  const bool ppdev_loaded = ModuleLoaded(tree, "ppdev");
  const std::vector<UnservedPciCard> cards = ListUnservedPciCards(tree);
  bool controller = pc_loaded || !ports.empty();
  if (ports.empty() && !cards.empty()) {
    // The kernel sees the card on its bus: its driver is the fix, not "no port".
    controller = checks.Fail("controlador del puerto: ningún controlador atiende la tarjeta PCI " +
                                 cards.front().address,
                             UnservedCard(cards.front()));
  } else {
    checks.Judge(controller, "controlador del puerto: parport_pc " + Loaded(pc_loaded),
                 ModulesFix());
  }
  // Loading the controller as its fix says loads ppdev too.
  bool ok = checks.Judge(ppdev_loaded, "ppdev: " + Loaded(ppdev_loaded),
                         controller ? ModulesFix() : "") &&
            controller;
  if (!located.device || (located.parport_name.empty() && !located.device->from_setting)) {
    const std::string port = located.device && located.device->base == 0
                                 ? located.device->node
                                 : FormatAddress(located.base);
    if (!controller) {
      return checks.Skip("puerto: " + port + " sin buscar, falta el controlador del puerto");
    }
    return checks.Fail("puerto: " + port + " no está en el núcleo", located.why_none);
  }
  const DeviceOrigin& device = *located.device;
  if (!located.parport_name.empty()) {
    checks.Pass("puerto: el núcleo tiene " + FormatAddress(located.base) + " como " +
                located.parport_name);
  }
  switch (AccessOf(tree, device.node, view.user)) {
    case NodeAccess::kMissing:
      if (!ppdev_loaded) {
        return checks.Skip("dispositivo: " + device.node + " sin buscar, falta ppdev");
      }
      return checks.Fail("dispositivo: " + device.node + " no existe",
                         DeviceOpenFailed(device, ENOENT));
    case NodeAccess::kDenied: {
      checks.Pass("dispositivo: " + device.node + " existe");
      const std::string group = GroupOfNode(tree, device.node);
      ok = checks.Fail(
          "permiso: este usuario no puede abrir " + device.node + " (grupo " + group + ")",
          GroupPendingUntilLogin(tree, view.user, group) ? GroupNotYetEffective(device.node, group)
                                                         : DeviceOpenFailed(device, EACCES));
      break;
    }
    case NodeAccess::kReadWrite:
      checks.Pass("dispositivo: " + device.node + " existe");
      checks.Pass("permiso: este usuario puede leer y escribir " + device.node);
      break;
  }
  if (!located.parport_name.empty()) {
    const ParportUse use = ReadParportUse(tree, located.parport_name);
    const std::string registered =
        use.registered.empty() ? "" : " (registrados: " + JoinList(use.registered) + ")";
    ok = checks.Judge(use.active.empty(),
                      use.active.empty() ? "ocupación: libre" + registered
                                         : "ocupación: lo tiene «" + use.active + "»" + registered,
                      use.active.empty()
                          ? ""
                          : HolderFix(use.active, device.node, FilesLoadingModule(tree, "lp"))) &&
         ok;
  }
  if (!located.parport_name.empty()) {
    // Not needed to drive the port: said for the watches of pin 10 that
    // sleep until its interrupt.
    if (const std::optional<int> irq = ParportIrq(tree, located.parport_name)) {
      checks.Pass(*irq >= 0
                      ? Format(Tr("interrupt: IRQ %s, for lptctl watch --mode interrupt (pin 10)"),
                               {std::to_string(*irq)})
                      : std::string(Tr(
                            "interrupt: none, so lptctl watch --mode interrupt cannot be used; "
                            "to give the port one, load parport_pc with it (sudo modprobe -r lp "
                            "ppdev parport_pc && sudo modprobe parport_pc irq=7, or 'options "
                            "parport_pc irq=7' in /etc/modprobe.d/) and enable the port's IRQ in "
                            "the firmware setup")));
    }
  }
  if (claim) {
    if (!ok) {
      return checks.Skip("reserva: sin probar, falla un paso anterior");
    }
    const std::string refused = view.try_claim ? view.try_claim(device) : "";
    ok = checks.Judge(
        refused.empty(),
        refused.empty() ? "reserva: " + device.node + " se ha reservado y soltado sin escribir nada"
                        : "reserva: el sistema no cede " + device.node,
        refused);
  }
  return ok;
}

// force_error: why PORTIO_DIRECT_FORCE cannot be used, "" when it can.
bool CheckDirect(const SystemView& view, std::uint16_t base, const ForcedBases& forced_bases,
                 const std::string& force_error, Checks& checks) {
  const SystemTree& tree = view.tree;
  const std::string address = FormatAddress(base);
  if (!force_error.empty()) {
    checks.Fail(std::string("ajuste: ") + kDirectForceSetting + " no vale", force_error);
    return checks.Skip("acceso directo: sin probar, sigue del ajuste");
  }
  if (!IsConventionalBase(base)) {
    return checks.Fail("acceso directo: no llega a " + address, DirectOnlyConventionalBases(base));
  }
  const bool listed = FirmwareListsParallelPort(tree, base);
  const auto found = FindRegister(base);
  const bool forced = found && forced_bases[found->port];
  bool ok = checks.Judge(
      listed || forced,
      listed ? "firmware: anuncia un puerto paralelo en " + address
             : "firmware: no anuncia ningún puerto en " + address +
                   (forced ? std::string(" (") + kDirectForceSetting + " lo fuerza)" : ""),
      NotListedByFirmware(base, ListKnownPorts(tree)));
  if (!view.has_port_io) {
    return checks.Fail("acceso directo: este procesador no tiene instrucciones de E/S",
                       DirectIoUnavailable(base));
  }
  const std::string lockdown = KernelLockdown(tree);
  if (LockdownRefusesPortIo(lockdown)) {
    return checks.Fail("acceso directo: el núcleo está bloqueado (lockdown=" + lockdown + ")",
                       KernelLockedDown(base, lockdown));
  }
  if (view.user.uid != 0 && !HasRawIoCapability(tree)) {
    return checks.Fail("acceso directo: hace falta ser root o tener CAP_SYS_RAWIO",
                       IopermRefusal(tree, base, EPERM));
  }
  const int error = view.probe_ioperm ? view.probe_ioperm(base) : ENOSYS;
  return checks.Judge(error == 0,
                      (error == 0 ? "acceso directo: ioperm concede "
                                  : "acceso directo: ioperm no concede ") +
                          address,
                      error == 0 ? "" : IopermRefusal(tree, base, error)) &&
         ok;
}

Diagnosis DiagnoseSim(const DiagnosisTarget& target, const SystemView& view) {
  Checks checks;
  Diagnosis diagnosis;
  const std::uint16_t base = target.device.empty()
                                 ? target.base.value_or(kConventionalBases.front())
                                 : SimulatedBaseOfDevice(target.device).value_or(0);
  bool ok = false;
  if (!IsConventionalBase(base)) {
    ok = checks.Fail("puerto simulado: no tiene " + target.text, SimHasOnlyConventional());
  } else {
    const std::string problem = view.sim_problem ? view.sim_problem() : "";
    struct stat status {};
    const bool exists = ::lstat(view.sim_file.c_str(), &status) == 0;
    ok = checks.Judge(problem.empty(),
                      problem.empty() ? "puerto simulado: " + view.sim_file +
                                            (exists ? " se abre bien" : " (se crea al primer uso)")
                                      : "puerto simulado: " + view.sim_file + " no se puede usar",
                      problem);
  }
  diagnosis.checks = checks.Take();
  diagnosis.usable = ok;
  diagnosis.way = ok ? "sim" : "";
  diagnosis.summary = ok ? "Resultado: este usuario puede manejar el puerto " +
                               FormatAddress(base) + " en el puerto simulado."
                         : "Resultado: el puerto simulado no puede servir " + target.text +
                               "; aplique el arreglo de arriba.";
  return diagnosis;
}

std::string WayWords(std::string_view way) {
  return way == "ppdev" ? "ppdev" : "acceso directo";
}

}  // namespace

Diagnosis Diagnose(const DiagnosisTarget& target, std::string_view way, bool claim,
                   const SystemView& view) {
  if (way == "sim") {
    return DiagnoseSim(target, view);
  }
  Checks checks;
  ForcedBases forced{};
  std::string force_error;
  try {
    forced = DirectForcedBases(view.environment);
  } catch (const PortError& wrong) {
    force_error = wrong.what();
  }
  const std::vector<ParportEntry> ports = ListParports(view.tree);
  const Located located = Locate(target, view, ports);
  const bool by_device = !target.device.empty();
  const bool conventional = !by_device && IsConventionalBase(located.base);
  const std::string name = located.base != 0 ? FormatAddress(located.base) : target.text;

  bool ppdev_ok = false;
  bool direct_ok = false;
  if (!located.mapping_error.empty() && way != "direct") {
    // The mapping decides which device serves the address: ppdev and the
    // automatic choice go no further without it; direct I/O never reads it.
    checks.Fail("ajuste: " + MappingSettingName(located.base) + " no vale", located.mapping_error);
    checks.Skip("puerto: sin buscar, sigue del ajuste");
  } else {
    const bool want_ppdev = way != "direct";
    // Auto takes ppdev for good once the address has a device; direct I/O
    // only serves the conventional addresses, by their number.
    const bool ppdev_chosen =
        way == "ppdev" || !conventional ||
        (located.device &&
         (located.device->from_setting || DeviceNodeExists(view.tree, located.device->node)));
    const bool want_direct = way == "direct" || (way == "auto" && !ppdev_chosen);
    if (want_ppdev) {
      ppdev_ok = CheckPpdev(view, ports, located, claim && way != "direct", checks);
    }
    if (want_direct && (located.base != 0 || way == "direct")) {
      direct_ok = CheckDirect(view, located.base, forced, force_error, checks);
    } else if (way == "auto" && conventional && !ppdev_ok) {
      checks.Skip("acceso directo: sin probar, para " + name + " la biblioteca usa ppdev");
    }
  }
  const bool usable = ppdev_ok || direct_ok;
  if (!usable) {
    for (const std::string& node : ListDeviceNodes(view.tree, "/dev/usb", "lp")) {
      checks.Fail("adaptador USB: " + node + " no sirve para esto", UsbPrinterAdapter(node));
    }
  }
  Diagnosis diagnosis;
  diagnosis.checks = checks.Take();
  diagnosis.usable = usable;
  diagnosis.way = ppdev_ok ? "ppdev" : direct_ok ? "direct" : "";
  if (usable) {
    diagnosis.summary = "Resultado: este usuario puede manejar el puerto " + name + " por " +
                        WayWords(diagnosis.way) + ".";
  } else {
    diagnosis.summary = "Resultado: este usuario no puede manejar el puerto " + name +
                        (way == "auto" ? " de ninguna forma" : " por " + WayWords(way)) +
                        "; aplique los arreglos de arriba.";
    // With no port at all, how to do without, unless a fix above said it.
    // A fix says it with the setting that chooses the simulated port, in
    // whichever words fit the machine.
    const std::string without = TryWithoutHardware(view.environment);
    const bool said =
        std::any_of(diagnosis.checks.begin(), diagnosis.checks.end(), [&](const Check& check) {
          return check.fix.find("PORTIO_BACKEND=sim") != std::string::npos;
        });
    if (!said && ListKnownPorts(view.tree).empty() && ListUnservedPciCards(view.tree).empty()) {
      diagnosis.summary += " " + without;
    }
  }
  return diagnosis;
}

Diagnosis RefusedSetting(const std::string& port_text, const std::string& setting,
                         const std::string& why) {
  Checks checks;
  checks.Fail("ajuste: " + setting + " no vale", why);
  Diagnosis diagnosis;
  diagnosis.checks = checks.Take();
  diagnosis.summary = "Resultado: este usuario no puede manejar el puerto " + port_text +
                      " hasta que se corrija " + setting + ".";
  return diagnosis;
}

}  // namespace portio::diagnostics
