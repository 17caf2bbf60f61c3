// list and doctor on prepared system trees: every fact they report comes
// from the port library's inventory, every fix from its diagnostics.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fake_system.hpp"
#include "lptctl/system_commands.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The user the checks are about. The prepared files belong to the test's
// own user and group (root, often): a member shares the group, a stranger
// shares nothing.
portio::UserIdentity Member() {
  return {::getuid() + 1000, ::getgid(), {}, "ana"};
}
portio::UserIdentity Stranger() {
  return {::getuid() + 1000, ::getgid() + 1000, {}, "ana"};
}
portio::UserIdentity Root() {
  return {0, 0, {}, "root"};
}

std::string GroupLine(const std::vector<std::string>& members) {
  std::string line = "lp:x:" + std::to_string(::getgid()) + ":";
  for (std::size_t index = 0; index < members.size(); ++index) {
    line += (index == 0 ? "" : ",") + members[index];
  }
  return line + "\n";
}

// A machine where 0x378 works through ppdev for a member of lp.
class Machine {
 public:
  Machine() {
    system_.Directory("/sys/module/parport_pc").Directory("/sys/module/ppdev");
    system_.Parport("parport0", 0x378)
        .File("/proc/sys/dev/parport/parport0/modes", "PCSPP,TRISTATE\n");
    system_.PnpDevice("00:05", "PNP0400", "state = active\nio 0x378-0x37f\n");
    Node("/dev/parport0", 0660);
    system_.File("/etc/group", GroupLine({"ana"}));
  }
  lpt_test::FakeSystem& System() { return system_; }
  void Node(const std::string& node, mode_t mode) {
    system_.File(node, "");
    ::chmod((system_.Tree().Path(node)).c_str(), mode);
  }
  void Remove(const std::string& path) { std::filesystem::remove_all(system_.Tree().Path(path)); }

  lptctl::SystemView View(portio::UserIdentity user, int ioperm_error = 0,
                          std::string claim_refusal = "") const {
    lptctl::SystemView view;
    view.tree = system_.Tree();
    view.user = std::move(user);
    view.has_port_io = true;
    view.probe_ioperm = [ioperm_error](std::uint16_t) { return ioperm_error; };
    view.try_claim = [claim_refusal](const portio::diagnostics::DeviceOrigin&) {
      return claim_refusal;
    };
    return view;
  }

 private:
  lpt_test::FakeSystem system_;
};

lptctl::Invocation Doctor(bool claim = false) {
  lptctl::Invocation invocation;
  invocation.command = lptctl::Command::kDoctor;
  invocation.claim = claim;
  return invocation;
}

TEST(Doctor, EachProblemFailsItsCheckWithTheFix) {
  const struct {
    const char* name;
    std::function<void(Machine&)> prepare;
    portio::UserIdentity user;
    int ioperm_error;
    int status;
    std::vector<std::string> lines;
  } cases[] = {
      {"works through ppdev for a member of lp",
       [](Machine&) {},
       Member(),
       EPERM,
       0,
       {"OK     ppdev: cargado", "OK     puerto: el núcleo tiene 0x378 como parport0",
        "OK     permiso: este usuario puede leer y escribir /dev/parport0",
        "OK     ocupación: libre",
        "Resultado: este usuario puede manejar el puerto 0x378 por ppdev."}},
      {"modules missing",
       [](Machine& m) {
         m.Remove("/sys/module");
         m.Remove("/proc/sys/dev/parport");
         m.Remove("/dev/parport0");
       },
       Member(),
       EPERM,
       1,
       {"FALLO  controlador del puerto: parport_pc no cargado", "FALLO  ppdev: no cargado",
        "sudo modprobe parport_pc ppdev", "no hay ningún /dev/parport*",
        "Resultado: este usuario no puede manejar el puerto 0x378 de ninguna forma"}},
      {"no device node",
       [](Machine& m) { m.Remove("/dev/parport0"); },
       Member(),
       EPERM,
       1,
       {"FALLO  dispositivo: /dev/parport0 no existe", "sudo modprobe parport_pc ppdev"}},
      {"no permission",
       [](Machine& m) { m.System().File("/etc/group", GroupLine({})); },
       Stranger(),
       EPERM,
       1,
       {"FALLO  permiso: este usuario no puede abrir /dev/parport0 (grupo lp)",
        "sudo usermod -aG lp $USER"}},
      {"in lp but not logged in again",
       [](Machine&) {},
       Stranger(),
       EPERM,
       1,
       {"FALLO  permiso: este usuario no puede abrir /dev/parport0", "ya está en el grupo lp",
        "vuelva a entrar", "newgrp lp"}},
      {"held by the printer driver, loaded at boot",
       [](Machine& m) {
         m.System()
             .Parport("parport0", 0x378, "lp")
             .File("/proc/sys/dev/parport/parport0/devices/lp", "")
             .File("/etc/modules-load.d/cups-filters.conf", "lp\nppdev\n");
       },
       Member(),
       EPERM,
       1,
       {"FALLO  ocupación: lo tiene «lp» (registrados: lp)", "modprobe -r lp",
        "/etc/modules-load.d/cups-filters.conf"}},
      {"the printer driver registered but idle",
       [](Machine& m) { m.System().File("/proc/sys/dev/parport/parport0/devices/lp", ""); },
       Member(),
       EPERM,
       0,
       {"OK     ocupación: libre (registrados: lp)"}},
      {"held by another program",
       [](Machine& m) { m.System().Parport("parport0", 0x378, "ppdev0"); },
       Member(),
       EPERM,
       1,
       {"FALLO  ocupación: lo tiene «ppdev0»", "fuser -v /dev/parport0"}},
      {"a USB adapter only",
       [](Machine& m) {
         m.Remove("/proc/sys/dev/parport");
         m.Remove("/dev/parport0");
         m.Node("/dev/usb/lp0", 0660);
       },
       Member(),
       EPERM,
       1,
       {"FALLO  adaptador USB: /dev/usb/lp0 no sirve para esto",
        "no puede mover patillas sueltas"}},
      {"firmware silent, root",
       [](Machine& m) {
         m.Remove("/sys/bus/pnp");
         m.Remove("/dev/parport0");
       },
       Root(),
       0,
       1,
       {"FALLO  firmware: no anuncia ningún puerto en 0x378", "PORTIO_DIRECT_FORCE=0x378"}},
      {"direct I/O as root",
       [](Machine& m) { m.Remove("/dev/parport0"); },
       Root(),
       0,
       0,
       {"OK     firmware: anuncia un puerto paralelo en 0x378",
        "OK     acceso directo: ioperm concede 0x378",
        "Resultado: este usuario puede manejar el puerto 0x378 por acceso directo."}},
      {"kernel lockdown",
       [](Machine& m) {
         m.Remove("/dev/parport0");
         m.System().File("/sys/kernel/security/lockdown", "none [integrity] confidentiality\n");
       },
       Root(),
       0,
       1,
       {"FALLO  acceso directo: el núcleo está bloqueado (lockdown=integrity)", "tampoco a root"}},
      {"a kernel without I/O-port access",
       [](Machine& m) { m.Remove("/dev/parport0"); },
       Root(),
       ENOSYS,
       1,
       {"FALLO  acceso directo: ioperm no concede 0x378", std::strerror(ENOSYS),
        "compilado sin ioperm"}},
      {"no privilege for direct I/O",
       [](Machine& m) { m.Remove("/dev/parport0"); },
       Member(),
       EPERM,
       1,
       {"FALLO  acceso directo: hace falta ser root o tener CAP_SYS_RAWIO"}},
  };
  for (const auto& c : cases) {
    Machine machine;
    c.prepare(machine);
    const lptctl::CommandOutput output =
        lptctl::RunDoctor(Doctor(), machine.View(c.user, c.ioperm_error));
    EXPECT_EQ(output.status, c.status) << c.name << "\n" << output.out;
    for (const std::string& line : c.lines) {
      EXPECT_THAT(output.out, HasSubstr(line)) << c.name;
    }
  }
}

// The kernel numbers ports as it finds them; a card is found by its base.
TEST(Doctor, FindsAnAddInCardByItsBaseAddress) {
  Machine machine;
  machine.System().Parport("parport1", 0xD100);
  machine.Node("/dev/parport1", 0660);
  lptctl::Invocation doctor = Doctor();
  doctor.port = {0xD100, "", "0xd100"};
  const lptctl::CommandOutput output = lptctl::RunDoctor(doctor, machine.View(Member()));
  EXPECT_EQ(output.status, 0) << output.out;
  EXPECT_THAT(output.out, HasSubstr("OK     puerto: el núcleo tiene 0xd100 como parport1\n"));
  EXPECT_THAT(output.out, HasSubstr("OK     permiso: este usuario puede leer y escribir "
                                    "/dev/parport1\n"));
  EXPECT_THAT(output.out, HasSubstr("FALLO  acceso directo: no llega a 0xd100\n"));
}

TEST(Doctor, ClaimsOnlyWhenAskedAndSaysWhetherItWorked) {
  Machine machine;
  int claims = 0;
  lptctl::SystemView view = machine.View(Member());
  view.try_claim = [&](const portio::diagnostics::DeviceOrigin& device) {
    ++claims;
    EXPECT_EQ(device.node, "/dev/parport0");
    return std::string("El sistema no cede /dev/parport0: ocupado.");
  };
  EXPECT_THAT(lptctl::RunDoctor(Doctor(), view).out, Not(HasSubstr("reserva")));
  EXPECT_EQ(claims, 0);

  const lptctl::CommandOutput claimed = lptctl::RunDoctor(Doctor(true), view);
  EXPECT_EQ(claims, 1);
  EXPECT_THAT(claimed.out, HasSubstr("FALLO  reserva: el sistema no cede /dev/parport0\n"
                                     "       Arreglo: El sistema no cede /dev/parport0: ocupado."));
}

TEST(List, OneTabSeparatedLinePerPortInStableColumns) {
  Machine machine;
  machine.System()
      .Parport("parport1", 0xD100, "ppdev0")
      .File("/proc/sys/dev/parport/parport1/devices/lp", "")
      .File("/proc/sys/dev/parport/parport1/devices/ppdev0", "")
      .File("/proc/ioports", "0278-027a : parport9\n");
  machine.Node("/dev/usb/lp0", 0600);
  lptctl::SystemView view = machine.View(Stranger());
  view.sim_file = machine.System().Tree().Path("/run/portio-sim");
  machine.System().File("/run/portio-sim", "");
  lptctl::Invocation list;
  list.command = lptctl::Command::kList;

  const lptctl::CommandOutput output = lptctl::RunList(list, view);
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(output.out,
            "parport\tparport0\t0x378\t/dev/parport0\tdenied\tPCSPP,TRISTATE\t-\t-\tyes\n"
            "parport\tparport1\t0xd100\t/dev/parport1\tmissing\t-\tppdev0\tlp,ppdev0\tno\n"
            "firmware\t-\t0x278\t-\t-\t-\t-\t-\tyes\n"
            "usb-printer\tlp0\t-\t/dev/usb/lp0\tdenied\t-\t-\t-\t-\n"
            "sim\tsim\t-\t" +
                view.sim_file + "\tdenied\t-\t-\t-\t-\n");
  EXPECT_EQ(output.err,
            "lptctl: /dev/usb/lp0 es un adaptador USB de impresora: solo sabe enviar "
            "datos a una impresora y no puede mover patillas sueltas ni leer las "
            "líneas de estado. Hace falta un puerto paralelo de verdad, el de la "
            "placa base o una tarjeta PCI o PCIe.\n");

  list.json = true;
  const std::string json = lptctl::RunList(list, view).out;
  EXPECT_THAT(json, HasSubstr("{\"kind\":\"parport\",\"name\":\"parport0\",\"base\":\"0x378\","
                              "\"node\":\"/dev/parport0\",\"access\":\"denied\",\"modes\":["
                              "\"PCSPP\",\"TRISTATE\"],\"holder\":null,\"drivers\":[],"
                              "\"firmware\":true}"));
  EXPECT_THAT(json, HasSubstr("{\"kind\":\"firmware\",\"name\":null,\"base\":\"0x278\","
                              "\"node\":null,\"access\":null,"));
  EXPECT_EQ(json.front(), '[');
  EXPECT_EQ(json.substr(json.size() - 2), "]\n");
}

TEST(List, SaysSoWhenThereIsNoPortAndStillSucceeds) {
  lpt_test::FakeSystem empty;
  lptctl::SystemView view;
  view.tree = empty.Tree();
  lptctl::Invocation list;
  list.command = lptctl::Command::kList;
  for (const bool json : {false, true}) {
    list.json = json;
    const lptctl::CommandOutput output = lptctl::RunList(list, view);
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.out, json ? "[]\n" : "");
    EXPECT_EQ(output.err, "lptctl: el sistema no conoce ningún puerto paralelo.\n");
  }
}

}  // namespace
