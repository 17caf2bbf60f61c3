// Drives the emulated parallel ports of a test machine through the real
// binding, the port library and the panel, as root and as ordinary users,
// each way to the port in a process of its own. Prints one line per check
// and closes with "N passed, N failed".
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api_checks.hpp"
#include "control_checks.hpp"
#include "external/binding_error.hpp"
#include "external/port_library.hpp"
#include "external/system_port_access.hpp"
#include "fork_checks.hpp"
#include "guest_checks.hpp"
#include "guest_claim_checks.hpp"
#include "guest_direct_checks.hpp"
#include "guest_helpers.hpp"
#include "guest_process.hpp"
#include "interrupt_checks.hpp"
#include "lptctl_checks.hpp"
#include "panel/panel_view.hpp"
#include "panel/port_panel.hpp"
#include "safe_state_checks.hpp"
#include "syscall_trace.hpp"

namespace {

using lpt_guest::Environment;
using lpt_guest::Identity;
using lpt_guest::Tally;

using lpt_guest::CheckMessage;
using lpt_guest::FailureOf;
using lpt_guest::Hex;
using lpt_guest::InChild;
using lpt_guest::kEmptyPort;
using lpt_guest::kFirstPort;
using lpt_guest::kIdleStatus;
using lpt_guest::kSecondPort;
using lpt_guest::Plus;

// Multiplied by the calls expected for one write: 64 ioctls in all at one each, none at zero.
constexpr int kTracedWrites = 64;

// Reads the data register back after every write, to see what the lines
// really went through.
class ReadBackAccess final : public panel::PortAccess {
 public:
  explicit ReadBackAccess(external::PortLibrary& library) : library_(library) {}
  // The byte is read back at once, so a value that stays on the lines for only one step is still
  // recorded.
  void PortOut(panel::PortAddress address, panel::DataByte value) override {
    library_.PortOut(address, value);
    seen.push_back(library_.PortIn(address));
  }
  panel::DataByte PortIn(panel::PortAddress address) override { return library_.PortIn(address); }
  void Sleep(std::uint32_t milliseconds) override { external::Sleep(milliseconds); }

  // One entry for each PortOut, in order. It grows until the caller clears it.
  std::vector<panel::DataByte> seen;

 private:
  // Not owned: the library must outlive this object.
  external::PortLibrary& library_;
};

// What both ways to the port must do alike.
void CheckPortBehaviour(Tally& tally, external::PortLibrary& library, const std::string& way) {
  for (const std::int16_t port : {kFirstPort, kSecondPort}) {
    const std::string at = " (" + way + ", " + Hex(static_cast<std::uint16_t>(port)) + ")";
    // 0x55 and 0xAA set alternate bits, 0x01 and 0x80 the two end bits, so a stuck or swapped line
    // changes at least one of the bytes read back.
    for (const unsigned value : {0x00u, 0x01u, 0x55u, 0xAAu, 0x80u, 0xFFu}) {
      library.PortOut(port, static_cast<std::uint8_t>(value));
      const unsigned read = library.PortIn(port);
      tally.Check(read == value, "data byte " + Hex(value) + " reads back" + at,
                  "read " + Hex(read));
    }
    const unsigned status = library.PortIn(Plus(port, 1));
    tally.Check(status == kIdleStatus, "status register reads the emulated value" + at,
                "read " + Hex(status));
    CheckMessage(tally, "the status register cannot be written" + at,
                 FailureOf([&] { library.PortOut(Plus(port, 1), 0x00); }),
                 {Hex(static_cast<std::uint16_t>(port + 1)), "read-only"});
    // Bits 0-3 drive pins; both values keep init high, so the emulated
    // printer's status stays as it is.
    for (const unsigned control : {0x04u, 0x0Cu}) {
      library.PortOut(Plus(port, 2), static_cast<std::uint8_t>(control));
      // Bit 4 (interrupt enable) and bit 5 (direction) drive no pin and may differ between the two
      // ways to the port, so they are masked off before comparing.
      const unsigned read = library.PortIn(Plus(port, 2)) & 0x0Fu;
      tally.Check(read == control, "control byte " + Hex(control) + " reads back" + at,
                  "read " + Hex(read) + " in bits 0-3");
    }
  }

  external::SystemPortAccess access(library);
  panel::NullPanelView view;
  panel::PortPanel panel(access, view);
  panel.InitPanel();
  // Both list positions lead to ports with the same idle status, so the same boxes are expected
  // for each.
  for (const std::size_t position : {0U, 1U}) {
    panel.SelectListPosition(position);
    panel.ReadInputs();
    using panel::LineState;
    // 0xD8 is 1101 1000: among the input bits 3 to 7 only bit 5 is low, which is why one of the
    // four lines is expected unchecked.
    const bool expected =
        panel.InputLine(0) == LineState::Checked && panel.InputLine(1) == LineState::Checked &&
        panel.InputLine(2) == LineState::Unchecked && panel.InputLine(3) == LineState::Checked;
    tally.Check(expected,
                "ReadInputs checks INP 0, 1 and 3 only (" + way + ", position " +
                    std::to_string(position) + ")",
                "boxes differ from status 0xd8");
  }

  ReadBackAccess read_back(library);
  panel::PortPanel counting(read_back, view);
  counting.InitPanel();
  counting.ShowOutputByte(0x7F);
  // Drops what InitPanel and the way to 0x7F wrote, so that only the steps from 0x7F to 0x80 are
  // compared.
  read_back.seen.clear();
  counting.ShowOutputByte(0x80);
  // All eight bits differ between 0x7F and 0x80. Bits 0 to 6 fall one by one from the lowest
  // (0x7E, 0x7C, ... 0x00) and bit 7 rises last: eight writes, each changing a single line.
  const std::vector<panel::DataByte> expected{0x7E, 0x7C, 0x78, 0x70, 0x60, 0x40, 0x00, 0x80};
  std::string seen;
  for (const unsigned byte : read_back.seen) seen += Hex(byte) + " ";
  tally.Check(
      read_back.seen == expected,
      "ShowOutputByte 0x7f -> 0x80 passes the data register through each byte (" + way + ")",
      "saw " + seen);

  // The first port is written again after the second. If both addresses led to one register, both
  // reads would give 0x33.
  library.PortOut(kFirstPort, 0x11);
  library.PortOut(kSecondPort, 0x22);
  library.PortOut(kFirstPort, 0x33);
  const unsigned first = library.PortIn(kFirstPort);
  const unsigned second = library.PortIn(kSecondPort);
  tally.Check(first == 0x33 && second == 0x22, "the two ports are independent (" + way + ")",
              "read " + Hex(first) + " and " + Hex(second));
}

void CheckNoPortAtEmptyAddress(Tally& tally, external::PortLibrary& library, const std::string& way,
                               std::vector<std::string> parts) {
  // The base address asked for and the two ports that exist belong in the message whatever the way
  // to the port; the caller's parts are what one way adds.
  parts.insert(parts.end(), {"0x3bc", "0x378", "0x278"});
  CheckMessage(tally, "write at 0x3bc gives the no-port diagnostic (" + way + ")",
               FailureOf([&] { library.PortOut(kEmptyPort, 0x01); }), parts);
  // The address read is 0x3bd, yet the message must still name the base, 0x3bc.
  CheckMessage(tally, "read at 0x3bd gives the no-port diagnostic (" + way + ")",
               FailureOf([&] { library.PortIn(Plus(kEmptyPort, 1)); }), parts);
}

// The system calls of kTracedWrites PortOut calls after the port's first access.
void CheckSyscallsPerWrite(Tally& tally, const std::string& way, const Identity& identity,
                           const Environment& environment, std::size_t expected_per_write) {
  // Declared out here because both steps use it: the first loads it and opens the port, the second
  // only writes. Opening and claiming thus stay out of the count.
  std::unique_ptr<external::PortLibrary> library;
  const lpt_guest::TraceResult trace = lpt_guest::TraceSyscalls(
      [&] {
        lpt_guest::Prepare(identity, environment);
        library = std::make_unique<external::PortLibrary>();
        library->PortOut(kFirstPort, 0x00);
      },
      [&] {
        // The setup wrote 0x00 and the values here run from 1 to 64, so no write repeats the byte
        // before it and none could be left out as unchanged.
        for (int count = 1; count <= kTracedWrites; ++count) {
          library->PortOut(kFirstPort, static_cast<std::uint8_t>(count));
        }
      });
  // An incomplete trace would give a count that means nothing, so it is told as a failure of its
  // own.
  if (!trace.completed) {
    tally.Fail("system calls per PortOut (" + way + ")", trace.error);
    return;
  }
  std::size_t data_writes = 0;
  for (const lpt_guest::TracedCall& call : trace.calls) {
    // The second argument of ioctl is the request, and PPWDATA is ppdev's request to write the
    // data register.
    if (call.number == SYS_ioctl && call.second_argument == PPWDATA) ++data_writes;
  }
  std::printf("syscalls: %s: %zu system calls for %d PortOut calls (%zu PPWDATA ioctls)\n",
              way.c_str(), trace.calls.size(), kTracedWrites, data_writes);
  // Both counts must match. With one call per write that is 64 calls, all of them PPWDATA, so any
  // additional call fails the check; with zero, the writes must not enter the kernel at all.
  tally.Check(
      trace.calls.size() == expected_per_write * kTracedWrites &&
          data_writes == expected_per_write * kTracedWrites,
      "exactly " + std::to_string(expected_per_write) + " system call per PortOut (" + way + ")",
      std::to_string(trace.calls.size()) + " calls, " + std::to_string(data_writes) +
          " PPWDATA, for " + std::to_string(kTracedWrites) + " writes");
}

// Two pipes keep the processes in step. The holder sends a byte on ready once its first access has
// claimed the port, the second program is then tried, and closing release lets the holder end. The
// port stays claimed for the whole of that attempt.
void CheckBusyPortIsRefused(Tally& tally) {
  int ready[2];
  int release[2];
  if (::pipe(ready) != 0 || ::pipe(release) != 0) {
    tally.Fail("a port held by another program is refused", "pipe failed");
    return;
  }
  std::fflush(stdout);
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    lpt_guest::Prepare(lpt_guest::kLpUser, {{"PORTIO_BACKEND", "ppdev"}});
    external::PortLibrary library;
    // Any access claims the port; a status read does so without changing the lines.
    library.PortIn(Plus(kFirstPort, 1));
    const char byte = 1;
    (void)!::write(ready[1], &byte, 1);
    // The read below ends only when no write end of release is open, which is why the holder
    // closed its own copy first.
    char ignored;
    (void)!::read(release[0], &ignored, 1);  // until the parent closes it
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char byte = 0;
  // A holder that dies before sending its byte gives end of file here instead of a wait without
  // end, because the parent has closed its own write end of ready.
  if (::read(ready[0], &byte, 1) != 1) {
    tally.Fail("a port held by another program is refused", "the holder could not claim it");
  } else {
    InChild(tally, "a port held by another program is refused", lpt_guest::kLpUser,
            {{"PORTIO_BACKEND", "ppdev"}}, [&](external::PortLibrary& library) {
              CheckMessage(tally, "a port held by another program gives the busy diagnostic",
                           FailureOf([&] { library.PortOut(kFirstPort, 0x01); }),
                           {"/dev/parport1", "it is busy", "'ppdev", "fuser -v /dev/parport1"});
            });
  }
  ::close(release[1]);
  ::close(ready[0]);
  // Waiting for the holder's end also makes sure that the port is free again before the checks
  // that follow use it.
  int status = 0;
  ::waitpid(holder, &status, 0);
}

}  // namespace

// The order of the children is part of the test, since the data register keeps its byte from one
// process to the next: direct leaves 0xC3 and 0x3C for ppdev, ppdev leaves 0x96 for the automatic
// choice, and the mapped write leaves 0x5A for forced direct I/O. A child moved, or a write put
// between two of them, breaks the later expectation.
int main() {
  Tally tally;
  // Without a usable tally no check is started, and Close alone decides the exit status.
  if (!tally.IsReady()) {
    return tally.Close();
  }
  const Environment direct{{"PORTIO_BACKEND", "direct"}};
  const Environment ppdev{{"PORTIO_BACKEND", "ppdev"}};
  const Environment unset{};  // auto is the default
  const Environment empty_setting{{"PORTIO_BACKEND", ""}};

  // Root keeps its rights in Prepare, and direct I/O needs them to be given the port's registers.
  InChild(tally, "direct I/O as root", lpt_guest::kRoot, direct, [&](external::PortLibrary& port) {
    CheckPortBehaviour(tally, port, "direct");
    lpt_guest::CheckControlRegister(tally, port, "direct");
    CheckNoPortAtEmptyAddress(tally, port, "direct", {"PNP0400", "PORTIO_DIRECT_FORCE=0x3bc"});
    // Left on the lines for the next process to find.
    port.PortOut(kFirstPort, 0xC3);
    // 0x3C is 0xC3 with every bit inverted, so swapped ports or a cleared register cannot pass for
    // the bytes left here.
    port.PortOut(kSecondPort, 0x3C);
  });

  InChild(tally, "ppdev as a user in group lp", lpt_guest::kLpUser, ppdev,
          [&](external::PortLibrary& port) {
            // The first access opens and claims the port; the data lines keep
            // what the previous process left.
            const unsigned status = port.PortIn(Plus(kFirstPort, 1));
            // The first port is already open through the status read, while the second is opened
            // by its own data read. Neither opening may have changed the byte.
            const unsigned first = port.PortIn(kFirstPort);
            const unsigned second = port.PortIn(kSecondPort);
            tally.Check(status == kIdleStatus && first == 0xC3 && second == 0x3C,
                        "opening and claiming write nothing to the data lines (ppdev)",
                        "read " + Hex(status) + ", " + Hex(first) + ", " + Hex(second));
            CheckPortBehaviour(tally, port, "ppdev");
            lpt_guest::CheckControlRegister(tally, port, "ppdev");
            CheckNoPortAtEmptyAddress(tally, port, "ppdev",
                                      {"0x278 (/dev/parport0)", "0x378 (/dev/parport1)"});
            // Must be the last write to this port here, because the next child looks for it.
            port.PortOut(kFirstPort, 0x96);
          });

  InChild(tally, "automatic choice as a user in group lp", lpt_guest::kLpUser, unset,
          [&](external::PortLibrary& port) {
            const unsigned first = port.PortIn(kFirstPort);
            // The byte comes from another process, so finding it shows that both ways end at the
            // same register.
            tally.Check(first == 0x96, "auto reaches the port and finds what ppdev left",
                        "read " + Hex(first));
            // The automatic choice may use either way, so its message has to cover both: the
            // kernel's device for the port that exists, and the setting that forces direct I/O.
            CheckNoPortAtEmptyAddress(tally, port, "auto",
                                      {"neither the kernel nor the firmware",
                                       "0x378 (/dev/parport1)", "PORTIO_DIRECT_FORCE=0x3bc"});
          });

  // This user lacks group 7, to which the device nodes belong, so the failure must come from
  // opening the node.
  InChild(tally, "ppdev as a user outside lp", lpt_guest::kOtherUser, ppdev,
          [&](external::PortLibrary& port) {
            CheckMessage(tally, "a user outside lp gets the permission diagnostic",
                         FailureOf([&] { port.PortOut(kFirstPort, 0x01); }),
                         {"/dev/parport1", "permission denied (EACCES)", "group lp", "udev"});
          });

  InChild(tally, "direct I/O as a user", lpt_guest::kOtherUser, direct,
          [&](external::PortLibrary& port) {
            // The port's open asks for its registers from the base up.
            CheckMessage(tally, "direct I/O without CAP_SYS_RAWIO gives the ioperm diagnostic",
                         FailureOf([&] { port.PortIn(Plus(kFirstPort, 1)); }),
                         {"0x378", "operation not permitted (EPERM)", "CAP_SYS_RAWIO", "ppdev"});
          });

  CheckBusyPortIsRefused(tally);

  // InChild makes the library outside FailureOf, so a wrong setting has to be reported by the
  // first access; an exception while loading would end the child and fail the check under its
  // name.
  InChild(tally, "an unknown way to the port", lpt_guest::kLpUser, {{"PORTIO_BACKEND", "lpt"}},
          [&](external::PortLibrary& port) {
            CheckMessage(tally, "an unknown PORTIO_BACKEND lists the valid values",
                         FailureOf([&] { port.PortIn(Plus(kFirstPort, 1)); }),
                         {"'lpt'", "auto", "ppdev", "direct", "sim"});
          });

  // The mapping gives an address without a port the registers of parport1. Offsets follow it:
  // 0x3bc reaches the data register at 0x378, and 0x3bd the status register at 0x379.
  InChild(tally, "mapping 0x3bc to a device", lpt_guest::kLpUser,
          {{"PORTIO_BACKEND", "ppdev"}, {"PORTIO_PORT_0x3BC", "/dev/parport1"}},
          [&](external::PortLibrary& port) {
            port.PortOut(kEmptyPort, 0x5A);
            const unsigned status = port.PortIn(Plus(kEmptyPort, 1));
            tally.Check(status == kIdleStatus, "PORTIO_PORT_0x3BC reaches /dev/parport1's status",
                        "read " + Hex(status));
          });
  InChild(tally, "forced direct I/O", lpt_guest::kRoot,
          {{"PORTIO_BACKEND", "direct"}, {"PORTIO_DIRECT_FORCE", "0x3bc"}},
          [&](external::PortLibrary& port) {
            // Read by direct I/O, which passes by ppdev and the mapping, so it shows where the
            // byte really went.
            const unsigned mapped = port.PortIn(kFirstPort);
            tally.Check(mapped == 0x5A, "the mapped write reached the port at 0x378",
                        "read " + Hex(mapped));
            // On a PC, a read that no device answers gives all ones.
            const unsigned empty = port.PortIn(kEmptyPort);
            tally.Check(empty == 0xFF, "PORTIO_DIRECT_FORCE lets direct I/O read an empty address",
                        "read " + Hex(empty));
          });

  lpt_guest::CheckMappedPortReachedTwice(tally);
  lpt_guest::CheckDirectIoTwoProblems(tally);
  lpt_guest::CheckControlRegisterAcrossClaim(tally);
  // Has to finish before CheckInterruptWatch, which loads lp itself: insmod fails for a module
  // that is already loaded.
  lpt_guest::CheckBesideIdlePrinterDriver(tally);
  lpt_guest::CheckInterruptWatch(tally);
  lpt_guest::CheckForkAfterFirstAccess(tally);

  CheckSyscallsPerWrite(tally, "ppdev", lpt_guest::kLpUser, ppdev, 1);
  // For a user in lp the automatic choice must cost the same as ppdev, one call for each write.
  CheckSyscallsPerWrite(tally, "auto", lpt_guest::kLpUser, empty_setting, 1);
  // Once the kernel has granted the registers, the processor writes to them without a system call,
  // hence zero. The grant itself falls in the untraced setup.
  CheckSyscallsPerWrite(tally, "direct", lpt_guest::kRoot, direct, 0);
  lpt_guest::CheckLptctl(tally);
  lpt_guest::CheckSafeStateAfterKill(tally);
  lpt_guest::CheckPublicApi(tally);

  return tally.Close();
}
