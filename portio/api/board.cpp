// The public API's board side of the simulated port (portio/port.h): what
// the devices wired to a port do to its input lines, for programs tried
// without hardware and without a display.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "c_boundary.hpp"
#include "call_refusals.hpp"
#include "port_backend.hpp"
#include "port_name.hpp"
#include "portio/port.h"
#include "portio_internal/connector.hpp"
#include "portio_internal/no_cancel.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/sim_port_file.hpp"
#include "portio_internal/translation.hpp"
#include "public_call.hpp"
#include "pulse_clock.hpp"
#include "pulse_engine.hpp"

namespace {

using portio::ErrorKind;
using portio::Format;
using portio::PortError;
using portio::Tr;

// The status register as the board drives it: the file's own byte, which
// the port's reads give and the port's writes may not touch.
class StatusLines final : public portio::timing::PulsePort {
 public:
  // Holds the file by reference, so the file has to outlive this object. Offsets count from base:
  // with base 0x378, offset 1 is the register at 0x379.
  StatusLines(portio::SimPortFile& file, std::uint16_t base) : file_(file), base_(base) {}
  std::uint8_t Read(std::uint16_t offset) override {
    return file_.Read(static_cast<std::uint16_t>(base_ + offset));
  }
  void Write(std::uint16_t offset, std::uint8_t value) override {
    file_.Write(static_cast<std::uint16_t>(base_ + offset), value);
  }

 private:
  portio::SimPortFile& file_;
  std::uint16_t base_;
};

}  // namespace

// The order of the members matters: lines refers to the file member and engine is built on lines,
// so each must be constructed after what it uses and destroyed before it. Moving or copying a
// board would leave its lines tied to the file of the old one, which is why boards are handed
// around by pointer or reference.
struct portio_board {
  portio_board(portio::SimPortFile opened, std::uint16_t at)
      : file(std::move(opened)), base(at), lines(file, base), engine(lines) {}
  portio::SimPortFile file;
  std::uint16_t base;
  StatusLines lines;
  portio::timing::PulseEngine engine;
};

namespace {

portio_board& CheckedBoard(portio_board* board) {
  if (board == nullptr) {
    portio::api::Refuse(portio::diagnostics::NoBoardGiven());
  }
  return *board;
}

// The status register's value with the pins at their levels; throws for a
// pin the board does not drive, or one given twice.
std::uint8_t WithLevels(std::uint8_t status, const unsigned* pins, const int* levels,
                        std::size_t count) {
  // Has to come before the loop, which reads pins without a null test of its own.
  portio::api::CheckArrays(pins, levels, count);
  std::array<bool, portio::kSignalPins.size() + 1> seen{};
  for (std::size_t i = 0; i < count; ++i) {
    const portio::ConnectorPin& pin = portio::api::CheckedSignalPin(pins[i]);
    // Directions are seen from the port: its input pins are the ones a device on the other end
    // drives.
    if (!pin.IsInput()) {
      throw PortError(portio::diagnostics::BoardPinIsAnOutput(pin.number), ErrorKind::kInvalid);
    }
    if (seen[pin.number]) {
      throw PortError(portio::diagnostics::PinGivenTwice(pin.number, pin.name),
                      ErrorKind::kInvalid);
    }
    seen[pin.number] = true;
  }
  return portio::WithPinLevels(portio::kStatusOffset, status, {pins, count}, {levels, count});
}

}  // namespace

extern "C" {

struct portio_board* portio_board_open(const char* name, enum portio_backend backend) {
  return portio::api::Returning(static_cast<portio_board*>(nullptr), [&] {
    const std::optional<portio::Backend> asked = portio::api::CheckedBackend(backend);
    // A back end named by the caller wins over the configured one. The result must be kSim itself;
    // kAuto is refused as well.
    const portio::Backend way = asked ? *asked : portio::ConfiguredBackend();
    if (way != portio::Backend::kSim) {
      throw PortError(portio::diagnostics::BoardOnTheSimulatedPortOnly(portio::BackendName(way)),
                      ErrorKind::kInvalid);
    }
    const portio::PortRequest request = portio::ParsePortName(name == nullptr ? "" : name);
    // The base is tested first because the last condition dereferences it. A request that names a
    // device is refused even if it has a base.
    if (!request.base || !request.device.empty() ||
        !portio::SimPortFile::HasRegister(*request.base)) {
      throw PortError(portio::diagnostics::SimulatedPortNotNamed(name == nullptr ? "" : name),
                      ErrorKind::kInvalid);
    }
    // The file is opened only after all checks have passed, so a refused name or back end opens
    // nothing. The caller owns the board and gives it back through portio_board_close.
    return new portio_board(portio::SimPortFile::Open(portio::SimPortFile::ConfiguredPath()),
                            *request.base);
  });
}

void portio_board_close(struct portio_board* board) {
  const portio::NoCancel no_cancel;  // its close() calls are cancellation points
  // A null board is accepted, as deleting null does nothing. no_cancel lives until the function
  // ends and so covers the destructors too.
  delete board;
}

int portio_board_set_pins(struct portio_board* board, const unsigned* pins, const int* levels,
                          size_t count) {
  return portio::api::Returning(-1, [&] {
    portio_board& checked = CheckedBoard(board);
    const auto status = static_cast<std::uint16_t>(checked.base + portio::kStatusOffset);
    const std::uint8_t value = WithLevels(checked.file.Read(status), pins, levels, count);
    // With no pins the board is still checked and its status register read, but nothing is
    // written.
    if (count > 0) {
      checked.engine.Exclusive([&] { checked.file.Write(status, value); });
    }
    return 0;
  });
}

int portio_board_pulse_pins(struct portio_board* board, const unsigned* pins, const int* levels,
                            size_t count, int64_t width_ns, size_t repeat, int64_t every_ns,
                            struct portio_pulse_times* times) {
  return portio::api::Returning(-1, [&] {
    portio_board& checked = CheckedBoard(board);
    // Called for its checks alone, with 0 in place of a real status byte; a wrong pin is thereby
    // refused before the first pulse starts.
    WithLevels(0, pins, levels, count);
    if (count == 0 || repeat == 0) {
      portio::api::Refuse(portio::diagnostics::BoardPulseWithoutPins());
    }
    // A width of 0 is accepted. Spacing counts only from two pulses on, where each must start
    // after the one before has ended: with a width of 1000 ns, every_ns of 1000 is refused and
    // 1001 is accepted.
    if (width_ns < 0 || (repeat > 1 && every_ns <= width_ns)) {
      portio::api::Refuse(portio::diagnostics::BoardPulseTimesRefused());
    }
    // The planner works from these copies, so all pulses use the same pins and levels even if the
    // caller's arrays change meanwhile.
    const std::vector<unsigned> pin_list(pins, pins + count);
    const std::vector<int> level_list(levels, levels + count);
    const portio::timing::PulsePlanner planner = [&](portio::timing::PulsePort& port) {
      // Read anew for each planned pulse, so that a status changed since the last one is kept:
      // before is both what the pulse is built on and the byte that ends it.
      const std::uint8_t before = port.Read(portio::kStatusOffset);
      const std::uint8_t during = WithLevels(before, pin_list.data(), level_list.data(), count);
      return portio::timing::PulsePlan{{portio::kStatusOffset, during, before}};
    };
    // The engine's train: one time line, each pulse planned when it may start.
    const portio::timing::TrainPlan plan{width_ns, repeat > 1 ? every_ns : width_ns + 1, repeat};
    // A single pulse goes in with width_ns + 1 as its spacing, since every_ns is not checked then
    // and may be anything: a width of 500 gives 501. Both lambdas refer to locals of this call and
    // must not be run after it returns.
    checked.engine.Train(
        planner, plan,
        [&](std::size_t i, const portio::timing::PulseTimes& made,
            const portio::timing::PulsePlan&) {
          // The times are optional; a caller that wants them has to provide room for repeat
          // entries, as the pulse's index selects the entry.
          if (times != nullptr) {
            times[i] = portio_pulse_times{made.start_ns, made.end_ns, made.realtime ? 1 : 0};
          }
        },
        true);
    checked.engine.WaitPulse();
    return 0;
  });
}

}  // extern "C"
