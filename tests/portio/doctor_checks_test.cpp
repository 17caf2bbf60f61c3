// The doctor's checks on prepared system trees: each problem fails its own
// check with its fix, given once; what follows from a failure is skipped;
// and the verdict is what the library's own access finds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fake_system.hpp"
#include "inventory.hpp"
#include "message_with.hpp"
#include "opened_port.hpp"
#include "port_checks.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/sim_port_file.hpp"
#include "ppdev_backend.hpp"

namespace {

namespace diagnostics = portio::diagnostics;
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

// The report as lines, for the assertions: "OK     ...", "FAIL   ...",
// "--     ..." for a check not made, the fix under its failure, the result.
std::string Report(const diagnostics::Diagnosis& diagnosis) {
  std::string text;
  for (const diagnostics::Check& check : diagnosis.checks) {
    text += (check.result == diagnostics::CheckResult::kPassed   ? "OK     "
             : check.result == diagnostics::CheckResult::kFailed ? "FAIL   "
                                                                 : "--     ") +
            check.text + "\n";
    if (!check.fix.empty()) {
      text += "       Fix: " + check.fix + "\n";
    }
  }
  return text + diagnosis.summary + "\n";
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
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
  void Set(lpt_test::Variables variables) { environment_ = lpt_test::FakeEnvironment(variables); }

  portio::SystemView View(portio::UserIdentity user, int ioperm_error = 0,
                          std::string claim_refusal = "") const {
    portio::SystemView view;
    view.tree = system_.Tree();
    view.environment = environment_.Lookup();
    view.user = std::move(user);
    view.has_port_io = true;
    view.probe_ioperm = [ioperm_error](std::uint16_t) { return ioperm_error; };
    view.try_claim = [claim_refusal](const portio::DeviceOrigin&) { return claim_refusal; };
    return view;
  }

 private:
  lpt_test::FakeSystem system_;
  lpt_test::FakeEnvironment environment_;
};

diagnostics::Diagnosis Doctor(const portio::SystemView& view, std::string_view way = "auto",
                              bool claim = false) {
  return diagnostics::Diagnose({0x378, "", "0x378"}, way, claim, view);
}

TEST(Doctor, SaysWhetherThePortHasAnInterruptAndHowToGiveItOne) {
  const struct {
    const char* irq;
    const char* line;
  } cases[] = {
      {"7\n", "OK     interrupt: IRQ 7, for lptctl watch --mode interrupt (pin 10)\n"},
      {"-1\n",
       "OK     interrupt: none, so lptctl watch --mode interrupt cannot be used; to give "
       "the port one, load parport_pc with its address and IRQ (sudo modprobe -r lp ppdev "
       "parport_pc && sudo modprobe parport_pc io=0x378 irq=7"},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.irq);
    Machine machine;
    machine.System().File("/proc/sys/dev/parport/parport0/irq", test_case.irq);
    const std::string report = Report(Doctor(machine.View(Member(), EPERM)));
    EXPECT_NE(report.find(test_case.line), std::string::npos) << report;
  }
}

TEST(Doctor, EachProblemFailsItsCheckWithTheFix) {
  const struct {
    const char* name;
    std::function<void(Machine&)> prepare;
    portio::UserIdentity user;
    int ioperm_error;
    bool usable;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  } cases[] = {
      {"works through ppdev for a member of lp",
       [](Machine&) {},
       Member(),
       EPERM,
       true,
       {"OK     ppdev: loaded\n", "OK     port: the kernel has 0x378 as parport0\n",
        "OK     permission: this user can read and write /dev/parport0\n", "OK     use: free\n",
        "Result: this user can drive the port 0x378 through ppdev.\n"},
       {"direct I/O", "FAIL"}},
      {"modules missing: one fix, and the port is not looked for",
       [](Machine& m) {
         m.Remove("/sys/module");
         m.Remove("/proc/sys/dev/parport");
         m.Remove("/dev/parport0");
       },
       Member(),
       EPERM,
       false,
       {"FAIL   port controller: parport_pc not loaded\n"
        "       Fix: Load the parallel port's modules: sudo modprobe parport_pc ppdev",
        "FAIL   ppdev: not loaded\n--     port: 0x378 not looked for, the port controller is "
        "missing\n",
        "Result: this user cannot drive the port 0x378 in any way"},
       {"there is no /dev/parport*"}},
      {"ppdev alone missing: the device is not looked for",
       [](Machine& m) {
         m.Remove("/sys/module/ppdev");
         m.Remove("/dev/parport0");
       },
       Member(),
       EPERM,
       false,
       {"OK     port controller: parport_pc loaded\n",
        "FAIL   ppdev: not loaded\n       Fix: Load the parallel port's modules",
        "--     device: /dev/parport0 not looked for, ppdev is missing\n"},
       {}},
      {"no device node with ppdev loaded",
       [](Machine& m) { m.Remove("/dev/parport0"); },
       Member(),
       EPERM,
       false,
       {"FAIL   device: /dev/parport0 does not exist\n",
        "       Fix: Cannot open /dev/parport0 (port 0x378)"},
       {}},
      {"no permission",
       [](Machine& m) { m.System().File("/etc/group", GroupLine({})); },
       Stranger(),
       EPERM,
       false,
       {"FAIL   permission: this user cannot open /dev/parport0 (group lp)",
        "sudo usermod -aG lp $USER"},
       {}},
      {"in lp but not logged in again",
       [](Machine&) {},
       Stranger(),
       EPERM,
       false,
       {"FAIL   permission: this user cannot open /dev/parport0", "is in the group lp",
        "log out and back in", "newgrp lp"},
       {}},
      {"held by the printer driver, loaded at boot",
       [](Machine& m) {
         m.System()
             .Parport("parport0", 0x378, "lp")
             .File("/proc/sys/dev/parport/parport0/devices/lp", "")
             .File("/etc/modules-load.d/cups-filters.conf", "lp\nppdev\n");
       },
       Member(),
       EPERM,
       false,
       {"FAIL   use: held by 'lp' (registered: lp)", "modprobe -r lp",
        "/etc/modules-load.d/cups-filters.conf",
        "--     direct I/O: not tried, for 0x378 the library uses ppdev\n"},
       {}},
      {"the printer driver registered but idle",
       [](Machine& m) { m.System().File("/proc/sys/dev/parport/parport0/devices/lp", ""); },
       Member(),
       EPERM,
       true,
       {"OK     use: free (registered: lp)"},
       {}},
      {"held by another program",
       [](Machine& m) { m.System().Parport("parport0", 0x378, "ppdev0"); },
       Member(),
       EPERM,
       false,
       {"FAIL   use: held by 'ppdev0'", "fuser -v /dev/parport0"},
       {}},
      {"a USB adapter only",
       [](Machine& m) {
         m.Remove("/proc/sys/dev/parport");
         m.Remove("/dev/parport0");
         m.Node("/dev/usb/lp0", 0660);
       },
       Member(),
       EPERM,
       false,
       {"FAIL   USB adapter: /dev/usb/lp0 cannot serve for this", "can neither move single pins"},
       {}},
      {"firmware silent, root",
       [](Machine& m) {
         m.Remove("/sys/bus/pnp");
         m.Remove("/dev/parport0");
       },
       Root(),
       0,
       false,
       {"FAIL   firmware: announces no port at 0x378", "PORTIO_DIRECT_FORCE=0x378"},
       {}},
      {"firmware silent, forced",
       [](Machine& m) {
         m.Remove("/sys/bus/pnp");
         m.Remove("/dev/parport0");
         m.Set({{"PORTIO_DIRECT_FORCE", "0x378"}});
       },
       Root(),
       0,
       true,
       {"OK     firmware: announces no port at 0x378 (PORTIO_DIRECT_FORCE forces it)"},
       {}},
      {"direct I/O as root",
       [](Machine& m) { m.Remove("/dev/parport0"); },
       Root(),
       0,
       true,
       {"OK     firmware: announces a parallel port at 0x378",
        "OK     direct I/O: ioperm grants 0x378",
        "Result: this user can drive the port 0x378 through direct I/O."},
       {}},
      {"kernel lockdown",
       [](Machine& m) {
         m.Remove("/dev/parport0");
         m.System().File("/sys/kernel/security/lockdown", "none [integrity] confidentiality\n");
       },
       Root(),
       0,
       false,
       {"FAIL   direct I/O: the kernel is locked down (lockdown=integrity)", "root neither"},
       {}},
      {"a kernel without I/O-port access",
       [](Machine& m) { m.Remove("/dev/parport0"); },
       Root(),
       ENOSYS,
       false,
       {"FAIL   direct I/O: ioperm does not grant 0x378", "(ENOSYS)", "built without ioperm"},
       {}},
      {"no privilege for direct I/O",
       [](Machine& m) { m.Remove("/dev/parport0"); },
       Member(),
       EPERM,
       false,
       {"FAIL   direct I/O: it needs root or CAP_SYS_RAWIO"},
       {}},
      {"a parallel card the kernel sees but no driver serves",
       [](Machine& m) {
         m.Remove("/sys/module/parport_pc");
         m.Remove("/proc/sys/dev/parport");
         m.Remove("/dev/parport0");
         m.System().PciDevice("0000:03:00.0", "0x070100", "0x1415", "0xc118");
       },
       Member(),
       EPERM,
       false,
       {"FAIL   port controller: no driver serves the PCI card "
        "0000:03:00.0\n       Fix: The PCI card 0000:03:00.0 (1415:c118)",
        "sudo modprobe parport_pc ppdev"},
       {"is not in the kernel", "parport_serial"}},
      {"a serial and parallel card taken by the serial driver",
       [](Machine& m) {
         m.Remove("/proc/sys/dev/parport");
         m.Remove("/dev/parport0");
         m.System().PciDevice("0000:04:00.0", "0x070002", "0x9710", "0x9835", "serial");
       },
       Member(),
       EPERM,
       false,
       {"FAIL   port controller: no driver serves the PCI card 0000:04:00.0",
        "(the driver 'serial' has it): load parport_serial with sudo modprobe parport_serial "
        "ppdev"},
       {}},
      {"a wrong direct-I/O setting leaves ppdev alone",
       [](Machine& m) {
         m.Set({{"PORTIO_DIRECT_FORCE", "378"}});
       },
       Member(),
       EPERM,
       true,
       {"Result: this user can drive the port 0x378 through ppdev."},
       {"PORTIO_DIRECT_FORCE"}},
      {"a wrong direct-I/O setting where direct I/O is the way",
       [](Machine& m) {
         m.Remove("/dev/parport0");
         m.Set({{"PORTIO_DIRECT_FORCE", "0x378;0x3bc"}});
       },
       Root(),
       0,
       false,
       {"FAIL   setting: PORTIO_DIRECT_FORCE is not valid\n       Fix: "
        "PORTIO_DIRECT_FORCE='0x378;0x3bc'",
        "--     direct I/O: not tried, it follows from the setting\n"},
       {"ioperm concede"}},
      {"a wrong mapping setting stops everything",
       [](Machine& m) {
         m.Set({{"PORTIO_PORT_0x378", "parport0"}});
       },
       Root(),
       0,
       false,
       {"FAIL   setting: PORTIO_PORT_0x378 is not valid\n       Fix: PORTIO_PORT_0x378='parport0' "
        "is no device",
        "--     port: not looked for, it follows from the setting\n"},
       {"direct I/O"}},
  };
  for (const auto& c : cases) {
    Machine machine;
    c.prepare(machine);
    const diagnostics::Diagnosis diagnosis = Doctor(machine.View(c.user, c.ioperm_error));
    const std::string report = Report(diagnosis);
    EXPECT_EQ(diagnosis.usable, c.usable) << c.name << "\n" << report;
    EXPECT_THAT(report, lpt_test::MessageWith(c.lines, c.absent)) << c.name;
  }
}

// The messages' language for the test's while: Spanish from the build
// tree's catalogue (LANGUAGE picks it over the C.UTF-8 locale), and the
// C locale's English again after.
class SpanishMessages {
 public:
  SpanishMessages() {
    ::setenv("LANGUAGE", "es", 1);
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  }
  ~SpanishMessages() {
    ::unsetenv("LANGUAGE");
    std::setlocale(LC_MESSAGES, "C");
  }
  SpanishMessages(const SpanishMessages&) = delete;
  SpanishMessages& operator=(const SpanishMessages&) = delete;
};

// The checks and the verdict in both languages; the fixes' sentences are
// the diagnostics' own, tested with them.
TEST(Doctor, SpeaksEnglishInTheCLocaleAndSpanishFromTheCatalogue) {
  const auto checks_and_verdict = [](const diagnostics::Diagnosis& diagnosis) {
    std::string text;
    for (const diagnostics::Check& check : diagnosis.checks) {
      text += (check.result == diagnostics::CheckResult::kPassed   ? "OK     "
               : check.result == diagnostics::CheckResult::kFailed ? "FAIL   "
                                                                   : "--     ") +
              check.text + "\n";
    }
    return text + diagnosis.summary + "\n";
  };
  const struct {
    const char* name;
    std::function<void(Machine&)> prepare;
    portio::UserIdentity user;
    const char* way;
    std::string english;
    std::string spanish;
  } cases[] = {
      {"ppdev for a member of lp, the printer driver registered",
       [](Machine& m) { m.System().File("/proc/sys/dev/parport/parport0/devices/lp", ""); },
       Member(), "auto",
       "OK     port controller: parport_pc loaded\n"
       "OK     ppdev: loaded\n"
       "OK     port: the kernel has 0x378 as parport0\n"
       "OK     device: /dev/parport0 exists\n"
       "OK     permission: this user can read and write /dev/parport0\n"
       "OK     use: free (registered: lp)\n"
       "OK     claim: /dev/parport0 was claimed and released without writing anything\n"
       "Result: this user can drive the port 0x378 through ppdev.\n",
       "OK     controlador del puerto: parport_pc cargado\n"
       "OK     ppdev: cargado\n"
       "OK     puerto: el núcleo tiene 0x378 como parport0\n"
       "OK     dispositivo: /dev/parport0 existe\n"
       "OK     permiso: este usuario puede leer y escribir /dev/parport0\n"
       "OK     ocupación: libre (registrados: lp)\n"
       "OK     reserva: /dev/parport0 se ha reservado y soltado sin escribir nada\n"
       "Resultado: este usuario puede manejar el puerto 0x378 por ppdev.\n"},
      {"held by another program, for a user outside lp",
       [](Machine& m) {
         m.System()
             .Parport("parport0", 0x378, "ppdev0")
             .File("/proc/sys/dev/parport/parport0/devices/lp", "")
             .File("/proc/sys/dev/parport/parport0/devices/ppdev0", "");
         m.System().File("/etc/group", GroupLine({}));
       },
       Stranger(), "auto",
       "OK     port controller: parport_pc loaded\n"
       "OK     ppdev: loaded\n"
       "OK     port: the kernel has 0x378 as parport0\n"
       "OK     device: /dev/parport0 exists\n"
       "FAIL   permission: this user cannot open /dev/parport0 (group lp)\n"
       "FAIL   use: held by 'ppdev0' (registered: lp, ppdev0)\n"
       "--     claim: not tried, an earlier step fails\n"
       "--     direct I/O: not tried, for 0x378 the library uses ppdev\n"
       "Result: this user cannot drive the port 0x378 in any way; apply the fixes above.\n",
       "OK     controlador del puerto: parport_pc cargado\n"
       "OK     ppdev: cargado\n"
       "OK     puerto: el núcleo tiene 0x378 como parport0\n"
       "OK     dispositivo: /dev/parport0 existe\n"
       "FAIL   permiso: este usuario no puede abrir /dev/parport0 (grupo lp)\n"
       "FAIL   ocupación: lo tiene «ppdev0» (registrados: lp, ppdev0)\n"
       "--     reserva: sin probar, falla un paso anterior\n"
       "--     acceso directo: sin probar, para 0x378 la biblioteca usa ppdev\n"
       "Resultado: este usuario no puede manejar el puerto 0x378 de ninguna forma; aplique los "
       "arreglos de arriba.\n"},
      {"direct I/O as root where the firmware is silent, forced",
       [](Machine& m) {
         m.Remove("/sys/bus/pnp");
         m.Set({{"PORTIO_DIRECT_FORCE", "0x378"}});
       },
       Root(), "direct",
       "OK     firmware: announces no port at 0x378 (PORTIO_DIRECT_FORCE forces it)\n"
       "OK     direct I/O: ioperm grants 0x378\n"
       "Result: this user can drive the port 0x378 through direct I/O.\n",
       "OK     firmware: no anuncia ningún puerto en 0x378 (PORTIO_DIRECT_FORCE lo fuerza)\n"
       "OK     acceso directo: ioperm concede 0x378\n"
       "Resultado: este usuario puede manejar el puerto 0x378 por acceso directo.\n"},
      {"direct I/O without the privilege", [](Machine&) {}, Member(), "direct",
       "OK     firmware: announces a parallel port at 0x378\n"
       "FAIL   direct I/O: it needs root or CAP_SYS_RAWIO\n"
       "Result: this user cannot drive the port 0x378 through direct I/O; apply the fixes "
       "above.\n",
       "OK     firmware: anuncia un puerto paralelo en 0x378\n"
       "FAIL   acceso directo: hace falta ser root o tener CAP_SYS_RAWIO\n"
       "Resultado: este usuario no puede manejar el puerto 0x378 por acceso directo; aplique los "
       "arreglos de arriba.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine;
    c.prepare(machine);
    const portio::SystemView view = machine.View(c.user, 0);
    EXPECT_EQ(checks_and_verdict(Doctor(view, c.way, true)), c.english);
    const SpanishMessages spanish;
    EXPECT_EQ(checks_and_verdict(Doctor(view, c.way, true)), c.spanish);
  }
}

// A mapping names a device for ppdev; direct I/O never reads it, so a
// wrong one is no failure of direct I/O.
TEST(Doctor, AWrongMappingConcernsPpdevOnly) {
  Machine machine;
  machine.Set({{"PORTIO_PORT_0x378", "parport0"}});
  const diagnostics::Diagnosis direct = Doctor(machine.View(Root(), 0), "direct");
  EXPECT_TRUE(direct.usable) << Report(direct);
  EXPECT_THAT(Report(direct), Not(HasSubstr("PORTIO_PORT_0x378")));
  EXPECT_FALSE(Doctor(machine.View(Root(), 0), "ppdev").usable);
}

// One cause, one fix: the modules' fix is given once however many checks
// fail for it.
TEST(Doctor, GivesEachFixOnce) {
  Machine machine;
  machine.Remove("/sys/module");
  machine.Remove("/proc/sys/dev/parport");
  machine.Remove("/dev/parport0");
  machine.Node("/dev/usb/lp0", 0660);
  const std::string report = Report(Doctor(machine.View(Member(), EPERM)));
  EXPECT_EQ(Count(report, "modprobe parport_pc ppdev"), 1u) << report;
  EXPECT_EQ(Count(report, "is a USB printer adapter"), 1u) << report;
}

TEST(Doctor, WithNoPortAtAllSaysHowToDoWithout) {
  lpt_test::FakeSystem empty;
  const lpt_test::FakeEnvironment nothing_set;
  portio::SystemView view;
  view.tree = empty.Tree();
  view.environment = nothing_set.Lookup();
  const std::string report = Report(Doctor(view));
  // Said once, in whichever words fit the machine (TakeInventory's test has
  // them with lptboard installed and without).
  EXPECT_EQ(Count(report, "PORTIO_BACKEND=sim"), 1u) << report;
}

// The kernel numbers ports as it finds them; a card is found by its base,
// and only ppdev reaches it.
TEST(Doctor, FindsAnAddInCardByItsBaseAddress) {
  Machine machine;
  machine.System().Parport("parport1", 0xD100);
  machine.Node("/dev/parport1", 0660);
  const diagnostics::Diagnosis diagnosis =
      diagnostics::Diagnose({0xD100, "", "0xd100"}, "auto", false, machine.View(Member()));
  const std::string report = Report(diagnosis);
  EXPECT_TRUE(diagnosis.usable) << report;
  EXPECT_EQ(diagnosis.way, "ppdev");
  EXPECT_THAT(report, HasSubstr("OK     port: the kernel has 0xd100 as parport1\n"));
  EXPECT_THAT(report, HasSubstr("OK     permission: this user can read and write "
                                "/dev/parport1\n"));
  EXPECT_THAT(report, Not(HasSubstr("direct I/O")));

  const diagnostics::Diagnosis direct =
      diagnostics::Diagnose({0xD100, "", "0xd100"}, "direct", false, machine.View(Member()));
  EXPECT_THAT(Report(direct), HasSubstr("FAIL   direct I/O: does not reach 0xd100\n"));
}

TEST(Doctor, ClaimsOnlyWhenAskedAndSaysWhetherItWorked) {
  Machine machine;
  int claims = 0;
  portio::SystemView view = machine.View(Member());
  view.try_claim = [&](const portio::DeviceOrigin& device) {
    ++claims;
    EXPECT_EQ(device.node, "/dev/parport0");
    return std::string("/dev/parport0 is busy.");
  };
  EXPECT_THAT(Report(Doctor(view)), Not(HasSubstr("claim")));
  EXPECT_EQ(claims, 0);

  const std::string claimed = Report(Doctor(view, "auto", true));
  EXPECT_EQ(claims, 1);
  EXPECT_THAT(claimed, HasSubstr("FAIL   claim: the system does not give up /dev/parport0\n"
                                 "       Fix: /dev/parport0 is busy."));

  machine.System().Parport("parport0", 0x378, "ppdev3");
  EXPECT_THAT(Report(Doctor(machine.View(Member()), "ppdev", true)),
              HasSubstr("--     claim: not tried, an earlier step fails\n"));
}

// The doctor's verdict against the library's own open and read under the
// same settings. The real ways fail here by design (their device nodes are
// plain files, no firmware entry is forced), so they never reach a port.
class DoctorAgreesWithTheAccess : public ::testing::Test {
 protected:
  lpt_test::CleanSettings clean_;
  lpt_test::TempDir files_;
};

TEST_F(DoctorAgreesWithTheAccess, OnTheSimulatedPort) {
  const std::string good = files_.File("good");
  portio::SimPortFile::Open(good);
  lpt_test::WriteFile(files_.File("garbage"), "not a port");
  const struct {
    const char* name;
    std::string file;
    bool works;
  } cases[] = {
      {"a good file", good, true},
      {"a garbage file", files_.File("garbage"), false},
      {"a missing file, made at the first use", files_.File("new"), true},
      {"a missing file in a missing folder", files_.File("none/sim"), false},
      {"a folder", files_.Path().string(), false},
  };
  for (const auto& c : cases) {
    ::setenv("PORTIO_SIM_FILE", c.file.c_str(), 1);
    portio::SystemView view;
    view.sim_file = c.file;
    view.sim_problem = [] { return portio::SimPortFile::ProblemOfConfigured(); };
    const diagnostics::Diagnosis diagnosis = Doctor(view, "sim");
    bool worked = true;
    try {
      portio::OpenPort(portio::PortRequest{0x378, ""}, portio::Backend::kSim)
          .Read(portio::kStatusOffset);
    } catch (const portio::PortError&) {
      worked = false;
    }
    EXPECT_EQ(diagnosis.usable, c.works) << c.name << "\n" << Report(diagnosis);
    EXPECT_EQ(worked, c.works) << c.name;
  }
}

TEST_F(DoctorAgreesWithTheAccess, OnTheRealWays) {
  const auto plain_file_port = [](Machine& m) { m.System().File("/dev/parport0", ""); };
  const struct {
    const char* name;
    std::function<void(Machine&)> prepare;
    lpt_test::Variables settings;
    const char* way;
  } cases[] = {
      {"ppdev on a device that is no ppdev port", plain_file_port, {}, "ppdev"},
      {"auto takes that device", plain_file_port, {}, "auto"},
      {"auto beside a wrong direct-I/O setting",
       plain_file_port,
       {{"PORTIO_DIRECT_FORCE", "378"}},
       "auto"},
      {"auto without a device and a wrong direct-I/O setting",
       [](Machine& m) { m.Remove("/dev/parport0"); },
       {{"PORTIO_DIRECT_FORCE", "0x378;0x3bc"}},
       "auto"},
      {"direct I/O with a wrong setting",
       [](Machine&) {},
       {{"PORTIO_DIRECT_FORCE", "378"}},
       "direct"},
      {"direct I/O where the firmware lists nothing",
       [](Machine& m) { m.Remove("/sys/bus/pnp"); },
       {},
       "direct"},
      {"auto with no port anywhere",
       [](Machine& m) {
         m.Remove("/sys/bus/pnp");
         m.Remove("/proc/sys/dev/parport");
         m.Remove("/dev/parport0");
       },
       {},
       "auto"},
      {"ppdev with a wrong mapping", [](Machine&) {}, {{"PORTIO_PORT_0x378", "parport0"}}, "ppdev"},
  };
  for (const auto& c : cases) {
    Machine machine;
    c.prepare(machine);
    machine.Set(c.settings);
    const lpt_test::FakeEnvironment environment(c.settings);
    portio::SystemView view = machine.View(Root(), EPERM);
    const portio::SystemTree tree = machine.System().Tree();
    view.try_claim = [tree](const portio::DeviceOrigin& device) {
      try {
        const portio::PpdevBackend claimed(tree, device);
        return std::string();
      } catch (const portio::PortError& refused) {
        return std::string(refused.what());
      }
    };
    const diagnostics::Diagnosis diagnosis = Doctor(view, c.way, true);
    bool worked = true;
    try {
      portio::OpenPort(portio::PortRequest{0x378, ""}, portio::BackendOfName(c.way), tree,
                       environment.Lookup())
          .Read(portio::kStatusOffset);
    } catch (const portio::PortError&) {
      worked = false;
    }
    EXPECT_FALSE(diagnosis.usable) << c.name << "\n" << Report(diagnosis);
    EXPECT_FALSE(worked) << c.name;
  }
}

// The simulated port's folder taken by another user: the real ports are
// checked and listed as before, and only the simulated port says so.
TEST_F(DoctorAgreesWithTheAccess, ASimulatedFolderTakenStaysTheSimulatedPortsProblem) {
  ::setenv("TMPDIR", files_.Path().c_str(), 1);
  const std::string folder = portio::SimPortFile::PrivateTemporaryDirectory();
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  if (::chown(folder.c_str(), ::geteuid() + 4242, ::getegid()) != 0) {
    GTEST_SKIP() << "giving a folder to another user needs root";
  }
  portio::SystemView view =
      portio::MachineView([](const portio::DeviceOrigin&) { return std::string(); });
  Machine machine;
  const lpt_test::FakeEnvironment nothing_set;
  view.tree = machine.System().Tree();
  view.environment = nothing_set.Lookup();
  view.user = Member();
  EXPECT_TRUE(Doctor(view).usable) << Report(Doctor(view));
  EXPECT_EQ(diagnostics::TakeInventory(view).ports.size(), 1u);
  const diagnostics::Diagnosis sim = Doctor(view, "sim");
  EXPECT_FALSE(sim.usable);
  EXPECT_THAT(Report(sim), HasSubstr("Cannot use the folder '" + folder + "'"));
}

TEST_F(DoctorAgreesWithTheAccess, NeitherTheListNorTheDoctorCreatesAnything) {
  ::setenv("TMPDIR", files_.Path().c_str(), 1);
  const portio::SystemView view =
      portio::MachineView([](const portio::DeviceOrigin&) { return std::string(); });
  diagnostics::TakeInventory(view);
  Doctor(view, "sim");
  Doctor(view, "auto");
  EXPECT_TRUE(std::filesystem::is_empty(files_.Path()));
}

}  // namespace
