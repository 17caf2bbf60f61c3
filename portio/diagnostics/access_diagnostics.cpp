#include "access_diagnostics.hpp"

#include "portio/port_addresses.hpp"

namespace portio::diagnostics {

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
         FormatAddress(address) +
         " (ioperm) a nadie, tampoco a root. Use ppdev, que sigue funcionando: " +
         std::string(kPpdevWay);
}

std::string DirectOnlyConventionalBases(std::uint16_t base) {
  return "El acceso directo no llega al puerto " + FormatAddress(base) +
         ": solo sirve las direcciones base 0x378, 0x278 y 0x3bc, dentro de lo que ioperm "
         "puede conceder (hasta 0x3ff). Las tarjetas en otras direcciones se usan con ppdev.";
}

std::string UsbPrinterAdapter(std::string_view node) {
  return std::string(node) +
         " es un adaptador USB de impresora: solo sabe enviar datos a una impresora y no puede "
         "mover patillas sueltas ni leer las líneas de estado. Hace falta un puerto paralelo de "
         "verdad, el de la placa base o una tarjeta PCI o PCIe.";
}

}  // namespace portio::diagnostics
