/*
 * Drives the C port interface under several user identities and ways to the hardware, and counts
 * the outcomes in the Tally. The usual path is a child that takes an identity, opens a port, runs
 * the checks and closes the port; the parent adds a failure when the child reports that it could
 * not finish. Refusals are judged by the library's error kind, with its message as detail. The
 * cost of a write is measured by tracing a run of writes on a port that is already in use.
 */
#include "api_checks.hpp"

#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "guest_helpers.hpp"
#include "portio/port.h"
#include "syscall_trace.hpp"

namespace lpt_guest {
namespace {

constexpr int kTracedWrites = 64;

// Runs checks in a child with that identity and settings, on a port opened
// there by name; a failed open is a failed check.
void WithPort(Tally& tally, const std::string& name, const Identity& identity,
              const char* port_name, enum portio_backend backend,
              const std::function<void(struct portio_port*)>& checks) {
  // Filled by RunChild when the child does not complete, and then reported under the name of the
  // whole group.
  std::string why;
  if (!RunChild(
          [&] {
            // The empty settings leave the choice of the way to the backend argument of the open.
            Prepare(identity, {});
            struct portio_port* port = portio_port_open(port_name, backend);
            // Check returns whether it passed, so the checks run on an opened port and are skipped
            // after a failed open.
            if (tally.Check(port != nullptr, name + ": opens " + port_name,
                            portio_error_message())) {
              checks(port);
            }
            portio_port_close(port);
          },
          why)) {
    tally.Fail(name, why);
  }
}

// The steps build on one another: the pin check at the end starts from the 0xFF that the data loop
// leaves in the register.
void CheckRegistersAndPins(Tally& tally, struct portio_port* port, const std::string& at) {
  bool written = true;
  // 0x5A and 0xA5 are complements, so each data line is seen at both levels in a mixed pattern
  // too. After the first mismatch the && skips the remaining accesses, which keeps the error
  // message of the failing one.
  for (const unsigned value : {0x00u, 0x5Au, 0xA5u, 0xFFu}) {
    written =
        written &&
        portio_port_write(port, PORTIO_REGISTER_DATA, static_cast<std::uint8_t>(value)) == 0 &&
        portio_port_read(port, PORTIO_REGISTER_DATA) == static_cast<int>(value);
  }
  tally.Check(written, "data bytes read back" + at, portio_error_message());
  // A failed read is negative and so cannot equal the expected byte; the mask only keeps the
  // printed detail to two hex digits.
  const int status = portio_port_read(port, PORTIO_REGISTER_STATUS);
  tally.Check(status == kIdleStatus, "status reads the emulated value" + at, Hex(status & 0xFF));
  // 0xd8: BUSY's bit 7 set is the line low (inverted); ACK's bit 6 and
  // SELECT's bit 4 set are high.
  const int busy = portio_port_get_pin(port, 11);
  const int ack = portio_port_get_pin(port, 10);
  const int select = portio_port_get_pin(port, 13);
  tally.Check(busy == 0 && ack == 1 && select == 1, "input pins by level" + at,
              "BUSY " + std::to_string(busy) + ", ACK " + std::to_string(ack) + ", SELECT " +
                  std::to_string(select));
  // Pins and levels pair up by index. Pins 2 and 9 are data bits 0 and 7, so pulling them low
  // turns 0xFF into 0x7E and shows that the six lines between keep their state. Pin 16 is init,
  // bit 2 of the control register (0x04), which is not inverted.
  const unsigned pins[] = {2, 9, 16};
  const int levels[] = {0, 0, 1};
  const bool set = portio_port_set_pins(port, pins, levels, 3) == 0;
  const int data = portio_port_read(port, PORTIO_REGISTER_DATA);
  const int control = portio_port_read(port, PORTIO_REGISTER_CONTROL);
  tally.Check(set && data == 0x7E && (control & 0x04) != 0, "output pins by level" + at,
              "data " + Hex(static_cast<unsigned>(data) & 0xFF) + ", control " +
                  Hex(static_cast<unsigned>(control) & 0xFF) + " " + portio_error_message());
}

// The system calls of kTracedWrites portio_port_write calls after the
// port's first access.
void CheckSyscallsPerWrite(Tally& tally, const std::string& way, const Identity& identity,
                           enum portio_backend backend, std::size_t expected_per_write) {
  // Declared outside both lambdas because the first one opens the port and the second one writes
  // on it.
  struct portio_port* port = nullptr;
  const TraceResult trace = TraceSyscalls(
      [&] {
        Prepare(identity, {});
        port = portio_port_open("0x378", backend);
        // The first write belongs to the setup: it takes the cost of the first access, such as the
        // grant of direct I/O, out of the traced part.
        if (port == nullptr || portio_port_write(port, PORTIO_REGISTER_DATA, 0) != 0) {
          throw std::runtime_error(portio_error_message());
        }
      },
      [&] {
        // Nothing but the writes may stand in this loop, as another system call here would be
        // counted against them.
        for (int count = 1; count <= kTracedWrites; ++count) {
          portio_port_write(port, PORTIO_REGISTER_DATA, static_cast<std::uint8_t>(count));
        }
      });
  if (!trace.completed) {
    tally.Fail("system calls per portio_port_write (" + way + ")", trace.error);
    return;
  }
  std::size_t data_writes = 0;
  for (const TracedCall& call : trace.calls) {
    // The second argument of ioctl is the request, which tells a data write from other requests on
    // the device.
    if (call.number == SYS_ioctl && call.second_argument == PPWDATA) ++data_writes;
  }
  std::printf("syscalls: %s: %zu system calls for %d portio_port_write calls (%zu PPWDATA)\n",
              way.c_str(), trace.calls.size(), kTracedWrites, data_writes);
  // Both counts must match. With 1 expected per write that is 64 calls, 64 of them PPWDATA, so an
  // extra call of another type fails the check; with 0 expected the trace must be empty.
  tally.Check(trace.calls.size() == expected_per_write * kTracedWrites &&
                  data_writes == expected_per_write * kTracedWrites,
              "exactly " + std::to_string(expected_per_write) +
                  " system call per portio_port_write (" + way + ")",
              std::to_string(trace.calls.size()) + " calls, " + std::to_string(data_writes) +
                  " PPWDATA, for " + std::to_string(kTracedWrites) + " writes");
}

// Expects a refusal of one kind, whether it comes at the open or at the first access.
void CheckErrorKind(Tally& tally, const std::string& name, const Identity& identity,
                    const char* port_name, enum portio_backend backend,
                    enum portio_error expected) {
  std::string why;
  if (!RunChild(
          [&] {
            Prepare(identity, {});
            struct portio_port* port = portio_port_open(port_name, backend);
            // Direct I/O is granted at the first access.
            if (port != nullptr && portio_port_read(port, PORTIO_REGISTER_STATUS) >= 0) {
              tally.Fail(name, "the port could be used");
            } else {
              // The kind is read before the close, so that no other library call comes between the
              // refusal and the check.
              tally.Check(
                  portio_error_kind() == expected, name,
                  "kind " + std::to_string(portio_error_kind()) + ": " + portio_error_message());
            }
            portio_port_close(port);
          },
          why)) {
    tally.Fail(name, why);
  }
}

}  // namespace

void CheckPublicApi(Tally& tally) {
  WithPort(
      tally, "API, ppdev", kLpUser, "0x378", PORTIO_BACKEND_PPDEV, [&](struct portio_port* port) {
        tally.Check(
            portio_port_backend(port) == PORTIO_BACKEND_PPDEV && portio_port_base(port) == 0x378,
            "API: ppdev at 0x378", portio_backend_name(portio_port_backend(port)));
        CheckRegistersAndPins(tally, port, " (API, ppdev, 0x378)");
      });
  // 632 is 0x278 in decimal, so this open also covers an address given without the 0x prefix.
  WithPort(tally, "API, automatic", kLpUser, "632", PORTIO_BACKEND_AUTO,
           [&](struct portio_port* port) {
             // A device serves the address: ppdev is chosen, and claims, at the open.
             tally.Check(portio_port_backend(port) == PORTIO_BACKEND_PPDEV,
                         "API: the automatic way takes ppdev at 0x278",
                         portio_backend_name(portio_port_backend(port)));
             CheckRegistersAndPins(tally, port, " (API, auto, 0x278)");
           });
  WithPort(tally, "API, a kernel port by name", kLpUser, "parport1", PORTIO_BACKEND_DEFAULT,
           [&](struct portio_port* port) {
             // The open was given a name alone, so the base address shows which port the name led
             // to.
             tally.Check(portio_port_base(port) == 0x378, "API: parport1 is the port at 0x378",
                         Hex(portio_port_base(port)));
             CheckRegistersAndPins(tally, port, " (API, parport1)");
           });
  WithPort(tally, "API, direct I/O", kRoot, "0x378", PORTIO_BACKEND_DIRECT,
           [&](struct portio_port* port) {
             // The registers are used first, so the backend is asked for after the access that
             // obtains the grant.
             CheckRegistersAndPins(tally, port, " (API, direct, 0x378)");
             tally.Check(portio_port_backend(port) == PORTIO_BACKEND_DIRECT, "API: direct I/O",
                         portio_backend_name(portio_port_backend(port)));
           });

  CheckErrorKind(tally, "API: a user outside lp is refused ppdev (permission)", kOtherUser, "0x378",
                 PORTIO_BACKEND_PPDEV, PORTIO_ERROR_PERMISSION);
  CheckErrorKind(tally, "API: a user is refused direct I/O (permission)", kOtherUser, "0x378",
                 PORTIO_BACKEND_DIRECT, PORTIO_ERROR_PERMISSION);
  // Uses the same identity that opens 0x378 through ppdev above, so that a lack of rights does not
  // hide the missing port.
  CheckErrorKind(tally, "API: no port at 0x3bc (not found)", kLpUser, "0x3bc", PORTIO_BACKEND_PPDEV,
                 PORTIO_ERROR_NOT_FOUND);

  // A ppdev write is one ioctl, while a direct write is a processor instruction that does not
  // enter the kernel.
  CheckSyscallsPerWrite(tally, "API, ppdev", kLpUser, PORTIO_BACKEND_PPDEV, 1);
  CheckSyscallsPerWrite(tally, "API, direct", kRoot, PORTIO_BACKEND_DIRECT, 0);
}

}  // namespace lpt_guest
