#include "lptctl/system_commands.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define LPTCTL_HAS_PORT_IO 1
#else
#define LPTCTL_HAS_PORT_IO 0
#endif

#include <cerrno>
#include <exception>

#include "access_diagnostics.hpp"
#include "claimed_parport.hpp"
#include "direct_backend.hpp"
#include "kernel_facts.hpp"
#include "parport_inventory.hpp"
#include "port_listing.hpp"
#include "port_settings.hpp"
#include "portio/port_addresses.hpp"
#include "portio/sim_port_file.hpp"
#include "portio/text.hpp"
#include "ppdev_location.hpp"

namespace lptctl {
namespace {

using portio::ListedPort;
using portio::NodeAccess;

constexpr int kFailure = 1;

const char* KindKey(ListedPort::Kind kind) {
  switch (kind) {
    case ListedPort::Kind::kParport:
      return "parport";
    case ListedPort::Kind::kFirmwareOnly:
      return "firmware";
    case ListedPort::Kind::kUsbPrinter:
      return "usb-printer";
    default:
      return "sim";
  }
}

const char* AccessKey(NodeAccess access) {
  switch (access) {
    case NodeAccess::kReadWrite:
      return "rw";
    case NodeAccess::kDenied:
      return "denied";
    default:
      return "missing";
  }
}

std::string OrDash(const std::string& text) {
  return text.empty() ? "-" : text;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    text += (text.empty() ? "" : ",") + item;
  }
  return text;
}

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string JsonOrNull(const std::string& text) {
  return text.empty() ? "null" : JsonString(text);
}

std::string JsonArray(const std::vector<std::string>& items) {
  std::string text = "[";
  for (const std::string& item : items) {
    text += (text.size() == 1 ? "" : ",") + JsonString(item);
  }
  return text + "]";
}

std::string TsvLine(const ListedPort& port) {
  const std::vector<std::string> fields{KindKey(port.kind),
                                        OrDash(port.name),
                                        port.base ? portio::FormatAddress(*port.base) : "-",
                                        OrDash(port.node),
                                        port.node.empty() ? "-" : AccessKey(port.access),
                                        OrDash(Joined(port.modes)),
                                        OrDash(port.holder),
                                        OrDash(Joined(port.drivers)),
                                        port.firmware ? (*port.firmware ? "yes" : "no") : "-"};
  std::string line;
  for (const std::string& field : fields) {
    line += (line.empty() ? "" : "\t") + field;
  }
  return line + "\n";
}

std::string JsonObject(const ListedPort& port) {
  return std::string("{\"kind\":") + JsonString(KindKey(port.kind)) +
         ",\"name\":" + JsonOrNull(port.name) +
         ",\"base\":" + (port.base ? JsonString(portio::FormatAddress(*port.base)) : "null") +
         ",\"node\":" + JsonOrNull(port.node) +
         ",\"access\":" + (port.node.empty() ? "null" : JsonString(AccessKey(port.access))) +
         ",\"modes\":" + JsonArray(port.modes) + ",\"holder\":" + JsonOrNull(port.holder) +
         ",\"drivers\":" + JsonArray(port.drivers) +
         ",\"firmware\":" + (port.firmware ? (*port.firmware ? "true" : "false") : "null") + "}";
}

// The doctor's report: one line per check, the fix under a failure.
class Report {
 public:
  bool Check(bool passed, const std::string& what, const std::string& fix = "") {
    text_ += (passed ? "OK     " : "FALLO  ") + what + "\n";
    if (!passed && !fix.empty()) {
      text_ += "       Arreglo: " + fix + "\n";
    }
    return passed;
  }
  void Line(const std::string& line) { text_ += line + "\n"; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// The device and the base address the doctor examines, or why there is none.
struct Target {
  std::optional<portio::diagnostics::DeviceOrigin> device;
  std::string parport_name;
  std::uint16_t base = 0;
  std::string why_none;
};

Target FindTarget(const Invocation& invocation, const SystemView& system) {
  Target target;
  const auto ports = portio::ListParports(system.tree);
  if (!invocation.port.device.empty()) {
    if (const auto port = portio::FindParportByNode(ports, invocation.port.device)) {
      target.base = port->base;
      target.parport_name = port->name;
    }
    target.device = portio::diagnostics::DeviceOrigin{invocation.port.device, target.base, false};
    if (target.parport_name.empty()) {
      target.why_none =
          "el núcleo no tiene ningún puerto paralelo detrás de " + invocation.port.device + ".";
    }
    return target;
  }
  target.base = *invocation.port.base;
  if (portio::IsConventionalBase(target.base)) {
    // The library's own lookup, with its PORTIO_PORT_0x... mapping.
    portio::PpdevLocation location =
        portio::LocatePpdevDevice(system.tree, portio::ProcessEnvironment, target.base);
    target.device = location.device;
    target.why_none = location.why_none;
  } else if (const auto port = portio::FindParportByBase(ports, target.base)) {
    target.device = portio::diagnostics::DeviceOrigin{port->node, target.base, false};
  } else {
    target.why_none =
        portio::diagnostics::NoPortAtAddress(target.base, portio::ListKnownPorts(system.tree));
  }
  if (target.device) {
    if (const auto port = portio::FindParportByNode(ports, target.device->node)) {
      target.parport_name = port->name;
    }
  }
  return target;
}

bool CheckPpdev(const Invocation& invocation, const SystemView& system, const Target& target,
                Report& report) {
  const auto& tree = system.tree;
  bool ok = report.Check(
      portio::ModuleLoaded(tree, "parport_pc") || !portio::ListParports(tree).empty(),
      "controlador del puerto: parport_pc " +
          std::string(portio::ModuleLoaded(tree, "parport_pc") ? "cargado" : "no cargado"),
      portio::diagnostics::ModulesFix());
  ok = report.Check(portio::ModuleLoaded(tree, "ppdev"),
                    std::string("ppdev: ") +
                        (portio::ModuleLoaded(tree, "ppdev") ? "cargado" : "no cargado"),
                    portio::diagnostics::ModulesFix()) &&
       ok;
  if (!target.device ||
      (!target.why_none.empty() && target.parport_name.empty() && !target.device->from_setting)) {
    report.Check(false, "puerto: " + invocation.port.text + " no está en el núcleo",
                 target.why_none);
    return false;
  }
  const portio::diagnostics::DeviceOrigin& device = *target.device;
  if (!target.parport_name.empty()) {
    report.Check(true, "puerto: el núcleo tiene " + portio::FormatAddress(target.base) + " como " +
                           target.parport_name);
  }
  switch (portio::AccessOf(tree, device.node, system.user)) {
    case NodeAccess::kMissing:
      report.Check(false, "dispositivo: " + device.node + " no existe",
                   portio::diagnostics::DeviceOpenFailed(device, ENOENT));
      return false;
    case NodeAccess::kDenied: {
      report.Check(true, "dispositivo: " + device.node + " existe");
      const std::string group = portio::GroupOfNode(tree, device.node);
      report.Check(false,
                   "permiso: este usuario no puede abrir " + device.node + " (grupo " + group + ")",
                   portio::GroupPendingUntilLogin(tree, system.user, group)
                       ? portio::diagnostics::GroupNotYetEffective(device.node, group)
                       : portio::diagnostics::DeviceOpenFailed(device, EACCES));
      ok = false;
      break;
    }
    case NodeAccess::kReadWrite:
      report.Check(true, "dispositivo: " + device.node + " existe");
      report.Check(true, "permiso: este usuario puede leer y escribir " + device.node);
      break;
  }
  if (!target.parport_name.empty()) {
    const portio::ParportUse use = portio::ReadParportUse(tree, target.parport_name);
    const std::string& holder = use.active;
    const std::vector<std::string>& drivers = use.registered;
    const std::string registered =
        drivers.empty() ? "" : " (registrados: " + portio::JoinList(drivers) + ")";
    ok = report.Check(holder.empty(),
                      holder.empty() ? "ocupación: libre" + registered
                                     : "ocupación: lo tiene «" + holder + "»" + registered,
                      holder.empty()
                          ? ""
                          : portio::diagnostics::HolderFix(
                                holder, device.node, portio::FilesLoadingModule(tree, "lp"))) &&
         ok;
  }
  if (invocation.claim && ok) {
    const std::string refused = system.try_claim(device);
    ok = report.Check(
        refused.empty(),
        refused.empty() ? "reserva: " + device.node + " se ha reservado y soltado sin escribir nada"
                        : "reserva: el sistema no cede " + device.node,
        refused);
  }
  return ok;
}

bool CheckDirect(const SystemView& system, std::uint16_t base, Report& report) {
  const auto& tree = system.tree;
  const bool listed = portio::FirmwareListsParallelPort(tree, base);
  const bool forced = [&] {
    try {
      const auto found = portio::FindRegister(base);
      return found && portio::DirectForcedBases(portio::ProcessEnvironment)[found->port];
    } catch (const std::exception&) {
      return false;
    }
  }();
  bool ok =
      report.Check(listed || forced,
                   listed ? "firmware: anuncia un puerto paralelo en " + portio::FormatAddress(base)
                          : "firmware: no anuncia ningún puerto en " + portio::FormatAddress(base) +
                                (forced ? " (PORTIO_DIRECT_FORCE lo fuerza)" : ""),
                   portio::diagnostics::NotListedByFirmware(base, portio::ListKnownPorts(tree)));
  if (!portio::IsConventionalBase(base)) {
    report.Check(false, "acceso directo: no llega a " + portio::FormatAddress(base),
                 portio::diagnostics::DirectOnlyConventionalBases(base));
    return false;
  }
  if (!system.has_port_io) {
    report.Check(false, "acceso directo: este procesador no tiene instrucciones de E/S",
                 portio::diagnostics::DirectIoUnavailable(base));
    return false;
  }
  const std::string lockdown = portio::KernelLockdown(tree);
  if (portio::LockdownRefusesPortIo(lockdown)) {
    report.Check(false, "acceso directo: el núcleo está bloqueado (lockdown=" + lockdown + ")",
                 portio::diagnostics::KernelLockedDown(base, lockdown));
    return false;
  }
  if (system.user.uid != 0 && !portio::HasRawIoCapability(tree)) {
    report.Check(false, "acceso directo: hace falta ser root o tener CAP_SYS_RAWIO",
                 portio::IopermRefusal(tree, base, EPERM));
    return false;
  }
  const int error = system.probe_ioperm(base);
  return report.Check(error == 0,
                      error == 0
                          ? "acceso directo: ioperm concede " + portio::FormatAddress(base)
                          : "acceso directo: ioperm no concede " + portio::FormatAddress(base),
                      error == 0 ? "" : portio::IopermRefusal(tree, base, error)) &&
         ok;
}

}  // namespace

SystemView MachineView() {
  SystemView view;
  view.user = portio::ProcessUser(view.tree);
  view.sim_file = portio::SimPortFile::ConfiguredPath();
  view.has_port_io = LPTCTL_HAS_PORT_IO != 0;
  view.probe_ioperm = [](std::uint16_t base) {
#if LPTCTL_HAS_PORT_IO
    if (::ioperm(base, portio::kRegisterCount, 1) != 0) {
      return errno;
    }
    ::ioperm(base, portio::kRegisterCount, 0);
    return 0;
#else
    static_cast<void>(base);
    return ENOSYS;
#endif
  };
  view.try_claim = [tree = view.tree](const portio::diagnostics::DeviceOrigin& device) {
    try {
      const portio::ClaimedParport claimed(tree, device);
      return std::string();
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
  };
  return view;
}

CommandOutput RunList(const Invocation& invocation, const SystemView& system) {
  CommandOutput output;
  const auto ports = portio::ListAllPorts(system.tree, system.user, system.sim_file);
  if (invocation.json) {
    output.out = "[";
    for (const ListedPort& port : ports) {
      output.out += (output.out.size() == 1 ? "" : ",") + JsonObject(port);
    }
    output.out += "]\n";
  } else {
    for (const ListedPort& port : ports) {
      output.out += TsvLine(port);
    }
  }
  bool any_parport = false;
  for (const ListedPort& port : ports) {
    if (port.kind == ListedPort::Kind::kUsbPrinter) {
      output.err += "lptctl: " + portio::diagnostics::UsbPrinterAdapter(port.node) + "\n";
    }
    any_parport = any_parport || port.kind == ListedPort::Kind::kParport ||
                  port.kind == ListedPort::Kind::kFirmwareOnly;
  }
  if (!any_parport) {
    output.err += "lptctl: el sistema no conoce ningún puerto paralelo.\n";
  }
  return output;
}

CommandOutput RunDoctor(const Invocation& invocation, const SystemView& system) {
  CommandOutput output;
  Report report;
  if (invocation.backend == "sim") {
    report.Check(true,
                 "puerto simulado: " + system.sim_file + " (se crea al primer uso si no existe)");
    output.out = report.Text();
    return output;
  }
  const Target target = FindTarget(invocation, system);
  const bool want_ppdev = invocation.backend != "direct";
  const bool want_direct = invocation.backend != "ppdev";
  report.Line("Puerto " + invocation.port.text + ":");
  const bool ppdev_ok = want_ppdev && CheckPpdev(invocation, system, target, report);
  const bool direct_ok =
      want_direct && target.base != 0 && CheckDirect(system, target.base, report);
  const auto usb = portio::ListDeviceNodes(system.tree, "/dev/usb", "lp");
  for (const std::string& node : usb) {
    report.Check(ppdev_ok || direct_ok, "adaptador USB: " + node + " no sirve para esto",
                 portio::diagnostics::UsbPrinterAdapter(node));
  }
  const std::string name =
      target.base != 0 ? portio::FormatAddress(target.base) : invocation.port.text;
  if (ppdev_ok || direct_ok) {
    report.Line(std::string("Resultado: este usuario puede manejar el puerto ") + name + " por " +
                (ppdev_ok ? "ppdev" : "acceso directo") + ".");
  } else {
    report.Line("Resultado: este usuario no puede manejar el puerto " + name +
                " de ninguna forma; aplique los arreglos de arriba.");
    output.status = kFailure;
  }
  output.out = report.Text();
  return output;
}

}  // namespace lptctl
