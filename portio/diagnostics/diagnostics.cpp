#include "diagnostics.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "installed_programs.hpp"
#include "kernel_facts.hpp"
#include "port_settings.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/text.hpp"
#include "portio_internal/translation.hpp"

namespace portio::diagnostics {
namespace {

std::string SystemError(int error) {
  return std::strerror(error);
}

// The node, with the port's base address when it is known.
std::string PortName(const DeviceOrigin& device) {
  return device.base == 0 ? device.node
                          : device.node + " (puerto " + FormatAddress(device.base) + ")";
}

std::string NoPortAt(std::uint16_t address) {
  return "No hay ningún puerto paralelo en la dirección " + FormatAddress(address);
}

constexpr std::string_view kUsbAdapterLimits =
    ": solo sabe enviar datos a una impresora y no puede mover patillas sueltas ni leer las "
    "líneas de estado. Hace falta un puerto paralelo de verdad, el de la placa base o una "
    "tarjeta PCI o PCIe.";

std::string UsbAdapterIs(std::string_view node) {
  return std::string(node) + " es un adaptador USB de impresora";
}

// "/proc/sys/dev/parport/parport1/devices/" for "/dev/parport1".
std::string DevicesDirectory(const DeviceOrigin& device) {
  const std::string name = ParportNameOfNode(device.node);
  return "/proc/sys/dev/parport/" + (name.empty() ? "parportN" : name) + "/devices/";
}

std::string PortList(const std::vector<KnownPort>& ports) {
  std::vector<std::string> items;
  for (const KnownPort& port : ports) {
    items.push_back(FormatAddress(port.base) +
                    (port.node.empty() ? " (sin dispositivo ppdev)" : " (" + port.node + ")"));
  }
  return JoinList(items);
}

std::string PortsThereAre(const std::vector<KnownPort>& ports) {
  if (ports.empty()) {
    return " " + NoRealPortKnown() + " " + TryWithoutHardware();
  }
  return " Puertos que hay: " + PortList(ports) + ".";
}

// The base address whose mapping setting a fix should name.
std::uint16_t SettingBase(std::uint16_t address) {
  const auto found = FindRegister(address);
  return found ? found->base : kConventionalBases.front();
}

std::vector<std::string> Quoted(const std::vector<std::string>& names) {
  std::vector<std::string> quoted;
  for (const std::string& name : names) {
    quoted.push_back("«" + name + "»");
  }
  return quoted;
}

}  // namespace

std::string UsePpdev() {
  return "Use ppdev, que no necesita root: " + std::string(kPpdevWay);
}

std::string NoRealPortKnown() {
  return Tr("The system has no real parallel port.");
}

std::string TryWithoutHardware(const EnvironmentLookup& environment) {
  // The package that has lptboard has the panel and its menu entry too.
  if (!ProgramOnPath("lptboard", environment)) {
    return Tr(
        "Without hardware, the programs work on the simulated port: PORTIO_BACKEND=sim "
        "(lptctl --backend sim in the terminal).");
  }
  return "Sin hardware, el programa funciona en el puerto simulado: PORTIO_BACKEND=sim en su "
         "entorno, o la forma de acceso «sim» al abrir el puerto (lptctl --backend sim; en "
         "lptpanel, la entrada «En el puerto simulado» del menú); lptboard, la placa virtual, "
         "muestra y mueve sus patillas.";
}

std::string UnservedCard(const UnservedPciCard& card) {
  const std::string driver = DriverForCard(card);
  return "La tarjeta PCI " + card.address + " (" + card.id + ") tiene un puerto paralelo que " +
         "el núcleo ve pero que ningún controlador atiende" +
         (card.driver.empty() ? std::string() : " (la tiene «" + card.driver + "»)") + ": cargue " +
         driver + " con sudo modprobe " + driver + " ppdev (para cada arranque, " + "añada " +
         driver + " y ppdev a /etc/modules)" +
         (card.combined ? "; es una tarjeta de puertos serie y paralelo, que sirve parport_serial"
                        : "") +
         ".";
}

std::string UsbPrinterAdapter(std::string_view node) {
  return UsbAdapterIs(node) + std::string(kUsbAdapterLimits);
}

std::string GroupNotYetEffective(std::string_view node, std::string_view group) {
  const std::string name(group);
  return "Su usuario ya está en el grupo " + name + ", dueño de " + std::string(node) +
         ", pero esta sesión empezó antes y todavía no lo tiene: cierre la sesión y vuelva a "
         "entrar (o, solo en este terminal, ejecute newgrp " +
         name + ").";
}

std::string KernelLockedDown(std::uint16_t address, std::string_view mode) {
  return "El núcleo está bloqueado (lockdown=" + std::string(mode) +
         " en /sys/kernel/security/lockdown, normalmente por el arranque seguro UEFI) y no "
         "concede el acceso directo a " +
         FormatAddress(address) + " (ioperm) a nadie, tampoco a root. " + UsePpdev();
}

std::string DirectOnlyConventionalBases(std::uint16_t base) {
  return "El acceso directo no llega al puerto " + FormatAddress(base) +
         ": solo sirve las direcciones base 0x378, 0x278 y 0x3bc, dentro de lo que ioperm "
         "puede conceder (hasta 0x3ff). Las tarjetas en otras direcciones se usan con ppdev.";
}

std::string ModulesFix() {
  return "Cargue los módulos del puerto paralelo: sudo modprobe parport_pc ppdev (para que se "
         "carguen en cada arranque, añada parport_pc y ppdev a /etc/modules).";
}

// What makes a holder let go of the port, and keeps it from coming back.
std::string HolderFix(const std::string& holder, std::string_view node,
                      const std::vector<std::string>& lp_loaders) {
  if (holder == "lp") {
    std::string fix =
        "«lp», el controlador de impresora del núcleo, está usando el puerto (imprime): espere "
        "a que acabe el trabajo o cancélelo (lpstat -o lo muestra, cancel lo quita). Si no "
        "imprime por este puerto, descargue lp con sudo modprobe -r lp";
    if (lp_loaders.empty()) {
      return fix +
             " y, para que no vuelva en el próximo arranque, escriba «blacklist lp» en un "
             "archivo de /etc/modprobe.d/.";
    }
    fix += "; lo carga en cada arranque " + JoinList(lp_loaders) +
           ": para que no vuelva, borre allí la línea «lp» o póngale delante un #";
    const bool cups = std::any_of(lp_loaders.begin(), lp_loaders.end(), [](const std::string& f) {
      return f.ends_with("/cups-filters.conf");
    });
    return fix + (cups ? " (cups-filters la pone para las impresoras paralelas)." : ".");
  }
  if (holder.starts_with("ppdev")) {
    return "«" + holder + "» es otro programa que tiene abierto " + std::string(node) +
           ": ciérrelo (sudo fuser -v " + std::string(node) + " dice cuál es).";
  }
  return "Libere el puerto cerrando el programa que usa «" + holder +
         "» o descargando su módulo (sudo modprobe -r " + holder + ").";
}

std::string DeviceOpenFailed(const DeviceOrigin& device, int error) {
  std::string message = "No se puede abrir " + PortName(device) + ": " + SystemError(error) + ".";
  const std::string setting = MappingSettingName(SettingBase(device.base));
  switch (error) {
    case EACCES:
    case EPERM:
      return message +
             " Su usuario no tiene permiso sobre el dispositivo; no hace falta ser root: añada su "
             "usuario al grupo lp (sudo usermod -aG lp $USER) y vuelva a iniciar la sesión. "
             "Debian ya da los dispositivos al grupo lp (regla de udev de "
             "50-udev-default.rules); solo un sistema sin esa regla necesita una propia, por "
             "ejemplo SUBSYSTEM==\"ppdev\", GROUP=\"lp\", MODE=\"0660\" en "
             "/etc/udev/rules.d/60-parport.rules.";
    case ENOENT:
      return message + (device.from_setting
                            ? " El dispositivo lo indica " + setting +
                                  ": corríjalo con un /dev/parportN que exista, o cargue los "
                                  "módulos que lo crean (sudo modprobe parport_pc ppdev)."
                            : " " + ModulesFix());
    case ENXIO:
    case ENODEV:
      return message +
             " No hay ningún puerto detrás de ese dispositivo: cargue el controlador del puerto "
             "(sudo modprobe parport_pc; las tarjetas con puerto serie y paralelo usan "
             "parport_serial)" +
             (device.from_setting ? " o corrija " + setting : std::string()) + ".";
    default:
      return message + " Compruebe que " + device.node + " es un puerto paralelo (ppdev)" +
             (device.from_setting ? " o corrija " + setting : std::string()) + ".";
  }
}

std::string PortBusy(const DeviceOrigin& device, int error, const ParportUse& use,
                     const std::vector<std::string>& lp_loaders) {
  const std::string refused = "El sistema no cede " + PortName(device);
  if (!use.active.empty()) {
    return refused + ": está ocupado, lo tiene «" + use.active + "» en este momento. " +
           HolderFix(use.active, device.node, lp_loaders);
  }
  if (!use.known || use.registered.empty()) {
    return refused + ": " + SystemError(error) +
           ". Otro controlador o programa lo tiene: vea cuál en " + DevicesDirectory(device) +
           " y ciérrelo o descargue su módulo.";
  }
  // Nobody holds it, yet even a shared claim is refused: one of those
  // registered keeps it for itself alone.
  std::string message = refused + ": " + SystemError(error) + ". Lo tiene reservado " +
                        JoinList(Quoted(use.registered), " o ") + ".";
  for (const std::string& holder : use.registered) {
    if (holder != "lp") {  // lp never keeps a port for itself
      message += " " + HolderFix(holder, device.node, lp_loaders);
    }
  }
  return message;
}

std::string HeldByThisProcess(const DeviceOrigin& device, const DeviceOrigin& holder) {
  const DeviceOrigin& mapped = device.from_setting ? device : holder;
  const std::string setting = MappingSettingName(SettingBase(mapped.base));
  return device.node + " ya lo usa este mismo programa, para la dirección " +
         FormatAddress(holder.base) + ": con " + setting + "=" + mapped.node + ", " +
         FormatAddress(holder.base) + " y " + FormatAddress(device.base) +
         " son el mismo puerto. Use solo una de las dos direcciones, o quite o corrija " + setting +
         ".";
}

std::string NotAParallelPort(const DeviceOrigin& device, std::string_view what_it_is) {
  const std::string reply = " (" + std::string(what_it_is) + ")";
  if (device.node.starts_with("/dev/usb/lp")) {
    return UsbAdapterIs(device.node) + reply + std::string(kUsbAdapterLimits) + " Asígnelo con " +
           MappingSettingName(SettingBase(device.base)) + "=/dev/parportN.";
  }
  return device.node + " no es un puerto paralelo de ppdev" + reply + ". Indique un /dev/parportN" +
         (device.from_setting ? " en " + MappingSettingName(SettingBase(device.base)) : "") + ".";
}

std::string DeviceFailed(const DeviceOrigin& device, std::string_view operation, int error) {
  return "Ha fallado " + std::string(operation) + " en " + PortName(device) + ": " +
         SystemError(error) +
         ". El dispositivo ha dejado de responder mientras se usaba: compruebe que la tarjeta "
         "sigue conectada y que sus módulos siguen cargados (lsmod | grep parport), y vuelva a "
         "iniciar el programa.";
}

std::string NoPortAtAddress(std::uint16_t address, const std::vector<KnownPort>& ports) {
  std::string message = NoPortAt(address) + "." + PortsThereAre(ports);
  if (!ports.empty()) {
    message += " Elija una de esas direcciones.";
  }
  return message + " Si su puerto es una tarjeta PCI o PCIe con otra dirección, asígnela con " +
         MappingSettingName(SettingBase(address)) + "=/dev/parportN.";
}

std::string NoParallelPortDevices(std::uint16_t address,
                                  const std::vector<std::string>& usb_printer_nodes) {
  std::string message = "No se puede llegar al puerto " + FormatAddress(address) +
                        ": no hay ningún /dev/parport* en el sistema. " + ModulesFix() +
                        " Si el equipo no tiene puerto paralelo, hace falta una tarjeta PCI o "
                        "PCIe con uno.";
  for (const std::string& node : usb_printer_nodes) {
    message += " " + UsbPrinterAdapter(node);
  }
  return message + " " + TryWithoutHardware();
}

std::string NotListedByFirmware(std::uint16_t address, const std::vector<KnownPort>& ports) {
  const std::string base = FormatAddress(SettingBase(address));
  std::string message =
      NoPortAt(address) +
      ": el firmware no anuncia ninguno ahí (ni un dispositivo PnP PNP0400/PNP0401 ni una "
      "entrada en /proc/ioports). En una dirección vacía las escrituras se pierden y las "
      "lecturas dan 0xff, así que ninguna patilla se movería." +
      PortsThereAre(ports);
  if (!ports.empty()) {
    message += " Elija una de esas direcciones.";
  }
  return message + " Si está seguro de que hay un puerto en " + base +
         ", fuerce el acceso directo con " + kDirectForceSetting + "=" + base + ".";
}

std::string IopermRefused(std::uint16_t address, const IopermFacts& facts) {
  const std::string refused = "El sistema no permite el acceso directo al registro " +
                              FormatAddress(address) + " (ioperm): " + SystemError(facts.error) +
                              ". ";
  const std::string use_ppdev = UsePpdev();
  switch (facts.error) {
    case EPERM:
      if (LockdownRefusesPortIo(facts.lockdown)) {
        return KernelLockedDown(address, facts.lockdown);
      }
      if (!facts.has_raw_io) {
        return refused +
               "El acceso directo necesita ser root o tener la capacidad CAP_SYS_RAWIO, y este "
               "proceso no la tiene. " +
               use_ppdev;
      }
      return refused +
             "El proceso tiene CAP_SYS_RAWIO y aun así el núcleo lo niega: lo impide el bloqueo "
             "del núcleo (/sys/kernel/security/lockdown, normalmente por el arranque seguro) o "
             "una política de seguridad como un filtro seccomp. " +
             use_ppdev;
    case ENOSYS:
      return refused +
             "Este núcleo no da a los programas acceso a los puertos de E/S (está compilado sin "
             "ioperm). " +
             use_ppdev;
    case EINVAL:
      return refused + "ioperm no puede conceder esa dirección. " + use_ppdev;
    default:
      return refused + use_ppdev;
  }
}

std::string NotListedAndRefused(std::string_view not_listed, std::string_view refused) {
  return "El acceso directo tiene aquí dos problemas. 1) " + std::string(not_listed) + " 2) " +
         std::string(refused);
}

std::string DirectIoUnavailable(std::uint16_t address) {
  return "No se puede acceder directamente al registro " + FormatAddress(address) +
         ": el acceso directo a puertos (ioperm, inb, outb) solo existe en los PC x86. " +
         UsePpdev();
}

std::string StatusRegisterIsReadOnly(std::uint16_t address) {
  return "El registro de estado " + FormatAddress(address) +
         " es de solo lectura: en un puerto paralelo lo fijan los dispositivos conectados, no el "
         "programa.";
}

std::string ValueDoesNotFit(std::uint16_t address, unsigned value) {
  return Format(Tr("The value %s does not fit in the register %s: a register takes one byte, 0 "
                   "to 255 (0x00 to 0xff). Nothing was written."),
                {std::to_string(value), FormatAddress(address)});
}

std::string ControlBitsRefused(std::uint16_t address, std::uint8_t value) {
  std::vector<std::string> bits;
  for (int bit = 4; bit < 8; ++bit) {
    if ((value >> bit & 1) != 0) {
      bits.push_back(std::to_string(bit));
    }
  }
  std::string message = "El byte " + FormatByte(value) +
                        " no se escribe en el registro de control " + FormatAddress(address) +
                        ": lleva " + (bits.size() == 1 ? "el bit " : "los bits ") + JoinList(bits) +
                        ", y el programa solo escribe los bits 0 a 3, los de las patillas 1, 14, "
                        "16 y 17.";
  if ((value & 0x20) != 0) {
    message +=
        " El bit 5 cambia el sentido del puerto: las líneas de datos pasarían a ser "
        "entradas y dejarían de mover sus patillas.";
  }
  if ((value & 0x10) != 0) {
    message += " El bit 4 activa la interrupción del puerto, que es cosa del sistema.";
  }
  return message + " Escriba " + FormatByte(static_cast<std::uint8_t>(value & kControlPinBits)) +
         " para las cuatro patillas.";
}

std::string DataLinesCannotBeInputs(std::string_view port, std::string_view why) {
  return "El puerto " + std::string(port) +
         " no puede hacer entradas de sus líneas de datos: " + std::string(why) +
         ". Las líneas siguen siendo salidas. Ponga el puerto en modo bidireccional (PS/2, EPP o "
         "ECP) en la configuración del firmware (BIOS/UEFI), o use una tarjeta que lo tenga.";
}

std::string KernelKnowsNoReverse(std::string_view modes) {
  return "el núcleo no le conoce el modo bidireccional (sus modos son " +
         (modes.empty() ? std::string("desconocidos") : std::string(modes)) + ", sin TRISTATE)";
}

std::string LinesKeptTheWrittenValues() {
  return "al probarlas, las líneas de datos siguieron dando los valores escritos, así que el "
         "puerto no las suelta";
}

std::string SimHasOnlyConventional() {
  std::vector<std::string> bases;
  for (const std::uint16_t base : kConventionalBases) {
    bases.push_back(FormatAddress(base));
  }
  return "El puerto simulado solo tiene las direcciones " + JoinList(bases) +
         " (parport0, parport1 y parport2): indique una de ellas, o elija otra forma de acceso "
         "(PORTIO_BACKEND, o la forma pedida al abrir el puerto).";
}

std::string PpdevNodeMissing(std::uint16_t base, std::string_view node) {
  return "El núcleo tiene un puerto en " + FormatAddress(base) + " pero falta su dispositivo " +
         std::string(node) + ": cargue el módulo ppdev (sudo modprobe ppdev).";
}

std::string NoPortAnywhere(std::uint16_t address, const std::vector<KnownPort>& ports) {
  const std::string base = FormatAddress(SettingBase(address));
  std::string message = NoPortAt(address) + ": ni el núcleo ni el firmware tienen uno ahí.";
  message += ports.empty() ? " " + NoRealPortKnown() + " " + ModulesFix()
                           : " Elija uno de los que hay: " + PortList(ports) + ".";
  message += " Una tarjeta PCI o PCIe con otra dirección se asigna con " +
             MappingSettingName(SettingBase(address)) + "=/dev/parportN; un puerto que el " +
             "firmware no anuncia, con " + kDirectForceSetting + "=" + base + " (acceso directo).";
  return ports.empty() ? message + " " + TryWithoutHardware() : message;
}

std::string NoWayToPort(std::uint16_t address, std::string_view ppdev_reason,
                        std::string_view direct_reason) {
  return "No se puede llegar al puerto " + FormatAddress(address) +
         " (PORTIO_BACKEND=auto). Por ppdev: " + std::string(ppdev_reason) +
         " Por acceso directo: " + std::string(direct_reason);
}

}  // namespace portio::diagnostics
