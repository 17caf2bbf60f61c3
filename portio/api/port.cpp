// The public API's ports (portio/port.h): open and close, registers, pins by
// level, the wait for a change on the inputs; the thread's error, the
// library's version and the names of the ways to a port.
#include "portio/port.h"

#include <array>
#include <climits>
#include <span>
#include <string>
#include <vector>

#include "access_trace.hpp"
#include "arguments.hpp"
#include "c_boundary.hpp"
#include "call_accesses.hpp"
#include "call_refusals.hpp"
#include "port_name.hpp"
#include "port_object.hpp"
#include "portio_internal/connector.hpp"
#include "portio_internal/no_cancel.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/translation.hpp"
#include "pulse_activity.hpp"
#include "pulse_clock.hpp"
#include "register_rules.hpp"

namespace {

using portio::c_boundary::Guarded;

// The registers behind a set of pins, each read once.
class RegisterSnapshot {
 public:
  // Meant for a single pass over the pins: a kept value is never refreshed, so a new look at the
  // port needs a new object.
  explicit RegisterSnapshot(portio::api::CallAccesses& port) : port_(port) {}
  std::uint8_t Value(std::uint16_t offset) {
    // The offset is used as an index unchecked and must be below kRegisterCount.
    auto& slot = values_[offset];
    if (!slot) {
      // Pins on one register share one access. Three watched pins on the same register cost one
      // read, and their levels come from the same moment.
      slot = port_.Read(offset);
    }
    return *slot;
  }

 private:
  portio::api::CallAccesses& port_;
  std::array<std::optional<std::uint8_t>, portio::kRegisterCount> values_{};
};

// The library's one clock, that of the pulses.
std::int64_t MonotonicNow() {
  return portio::timing::SystemClock().Now();
}

void SleepUntil(std::int64_t deadline_ns) {
  portio::timing::SystemClock().SleepUntil(deadline_ns);
}

// b must not be negative, or INT64_MAX - b would itself overflow. With a = INT64_MAX - 5 and b =
// 10 the limit is INT64_MAX - 10, a lies above it, and the result is INT64_MAX.
std::int64_t SaturatedSum(std::int64_t a, std::int64_t b) {
  return a > INT64_MAX - b ? INT64_MAX : a + b;
}

}  // namespace

extern "C" {

// The three error readers stay outside Guarded, which would clear the very failure they are asked
// for.
enum portio_error portio_error_kind(void) {
  return portio::c_boundary::ErrorKind();
}

const char* portio_error_message(void) {
  return portio::c_boundary::ErrorMessage();
}

int portio_error_errno(void) {
  return portio::c_boundary::ErrorErrno();
}

const char* portio_version_string(void) {
  // Counts as a call that worked, so it wipes an earlier failure like the others do.
  portio::c_boundary::ClearError();
  return PORTIO_VERSION;
}

const char* portio_backend_name(enum portio_backend backend) {
  const char* name = nullptr;
  Guarded([&] {
    const auto way = portio::api::CheckedBackend(portio::api::RawEnum(backend));
    // An empty result is the default choice, which has no Backend value and so gets its name here.
    name = way ? portio::BackendName(*way).data() : "default";
  });
  return name;
}

int portio_backend_from_name(const char* name) {
  int backend = -1;
  Guarded([&] {
    const std::string_view text = name == nullptr ? "" : name;
    // Null, "" and "default" all mean the default and are no errors; -1 is left for a name that is
    // unknown.
    if (text.empty() || text == "default") {
      backend = PORTIO_BACKEND_DEFAULT;
      return;
    }
    const auto way = portio::BackendOfName(text);
    if (!way) {
      throw portio::PortError(portio::diagnostics::NoBackendNamed(text, portio::BackendNameList()),
                              portio::ErrorKind::kInvalid);
    }
    backend = portio::api::PublicBackend(*way);
  });
  return backend;
}

struct portio_port* portio_port_open(const char* name, enum portio_backend backend) {
  struct portio_port* port = nullptr;
  Guarded([&] {
    // Backend and name are both checked before OpenPort, so a wrong argument never reaches the
    // system.
    const auto way = portio::api::CheckedBackend(portio::api::RawEnum(backend));
    const portio::PortRequest request = portio::ParsePortName(name == nullptr ? "" : name);
    // Assigned only after the open and the allocation have both succeeded; if either throws, the
    // caller gets null.
    port = new portio_port(portio::OpenPort(request, way));
  });
  return port;
}

// Null is allowed and merely clears the error. Guarded is not used here, so the cancellation guard
// has to be set up by hand, and before the delete.
void portio_port_close(struct portio_port* port) {
  const portio::NoCancel no_cancel;  // its close() calls are cancellation points
  portio::c_boundary::ClearError();
  delete port;
}

uint16_t portio_port_base(const struct portio_port* port) {
  std::uint16_t base = 0;
  Guarded([&] { base = portio::api::CheckedPort(port).port.Base(); });
  return base;
}

enum portio_backend portio_port_backend(const struct portio_port* port) {
  enum portio_backend backend = PORTIO_BACKEND_DEFAULT;
  Guarded(
      [&] { backend = portio::api::PublicBackend(portio::api::CheckedPort(port).port.Kind()); });
  return backend;
}

int portio_port_read(struct portio_port* port, enum portio_register reg) {
  int value = -1;
  Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    const std::uint16_t offset = portio::api::CheckedRegister(portio::api::RawEnum(reg));
    checked.Locked([&](portio::OpenedPort& opened) {
      portio::api::CallAccesses accesses(opened);
      value = accesses.Read(offset);
      // Comes after the value is stored. If the byte was read but its trace line failed, this
      // throws, and the caller gets the byte together with PORTIO_ERROR_AFTER_ACCESS.
      accesses.Finish();
    });
  });
  return value;
}

int portio_port_write(struct portio_port* port, enum portio_register reg, unsigned value) {
  // -1 does not prove that the port is untouched: with PORTIO_ERROR_AFTER_ACCESS the byte was
  // written and just its trace line is missing.
  const bool written = Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    const std::uint16_t offset = portio::api::CheckedRegister(portio::api::RawEnum(reg));
    // Register and value are checked before OutsidePulses, so a refused argument causes no access.
    const std::uint8_t byte = portio::api::CheckedByte(checked, offset, value);
    portio::api::OutsidePulses(checked,
                               [&](portio::OpenedPort& opened) { opened.Write(offset, byte); });
  });
  return written ? 0 : -1;
}

int portio_port_set_data_direction(struct portio_port* port, enum portio_data_direction direction) {
  const bool set = Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    // A C caller can pass any number as the enum, so the two valid values are compared one by one.
    if (direction != PORTIO_DATA_OUT && direction != PORTIO_DATA_IN) {
      throw portio::PortError(portio::diagnostics::NoSuchDirection(static_cast<int>(direction)),
                              portio::ErrorKind::kInvalid);
    }
    portio::api::OutsidePulses(checked, [&](portio::OpenedPort& opened) {
      opened.SetDataReversed(direction == PORTIO_DATA_IN);
    });
  });
  return set ? 0 : -1;
}

int portio_port_data_direction(struct portio_port* port) {
  int direction = -1;
  Guarded([&] {
    // Asking changes nothing, so the lock is enough and OutsidePulses, used by the writes, is not
    // needed.
    direction = portio::api::CheckedPort(port).Locked([](portio::OpenedPort& opened) {
      return opened.DataReversed() ? PORTIO_DATA_IN : PORTIO_DATA_OUT;
    });
  });
  return direction;
}

// Applies the rules for a write without writing: it takes no lock and makes no access.
int portio_port_check_write(const struct portio_port* port, enum portio_register reg,
                            unsigned value) {
  const bool taken = Guarded([&] {
    const std::uint16_t offset = portio::api::CheckedRegister(portio::api::RawEnum(reg));
    // The rules see the full address as well as the offset: base 0x378 with offset 2 gives 0x37A.
    const auto address =
        static_cast<std::uint16_t>(portio::api::CheckedPort(port).port.Base() + offset);
    portio::CheckWrite(offset, address, portio::FittingByte(address, value));
  });
  return taken ? 0 : -1;
}

int portio_port_write_flags(struct portio_port* port, enum portio_register reg, unsigned value,
                            unsigned flags) {
  const bool written = Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    const std::uint16_t offset = portio::api::CheckedRegister(portio::api::RawEnum(reg));
    // Bits other than PORTIO_WRITE_NOWAIT are refused instead of ignored, so a caller learns that
    // a flag is unknown here.
    if ((flags & ~PORTIO_WRITE_NOWAIT) != 0) {
      throw portio::PortError(portio::diagnostics::WriteFlagsRefused(flags),
                              portio::ErrorKind::kInvalid);
    }
    const std::uint8_t byte = portio::api::CheckedByte(checked, offset, value);
    portio::api::OutsidePulses(
        checked, [&](portio::OpenedPort& opened) { opened.Write(offset, byte); },
        (flags & PORTIO_WRITE_NOWAIT) == 0);
  });
  return written ? 0 : -1;
}

int portio_port_get_pin(struct portio_port* port, unsigned pin) {
  int level = -1;
  Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    const portio::ConnectorPin& found = portio::api::CheckedSignalPin(pin);
    checked.Locked([&](portio::OpenedPort& opened) {
      portio::api::CallAccesses accesses(opened);
      // Stored before Finish, so a missing trace line still leaves the caller with the level that
      // was read.
      level = found.LevelIn(accesses.Read(found.offset)) ? 1 : 0;
      accesses.Finish();
    });
  });
  return level;
}

int portio_port_set_pins(struct portio_port* port, const unsigned* pins, const int* levels,
                         size_t count) {
  const bool written = Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    // The whole list is checked before the first access, so a bad pin at its end cannot leave the
    // earlier ones already set.
    portio::api::CheckArrays(pins, levels, count);
    portio::api::CheckOutputPins(pins, count);
    portio::api::OutsidePulses(checked, [&](portio::OpenedPort& opened) {
      portio::api::CallAccesses accesses(opened);
      const std::span<const unsigned> pin_list(pins, count);
      const std::span<const int> level_list(levels, count);
      // The registers are written one after the other, data before control, whatever the order of
      // the pins in the list. Pins on different registers therefore do not change at the same
      // instant, while those on one register change with a single write. A register with no listed
      // pin is neither read nor written.
      for (const std::uint16_t offset : {portio::kDataOffset, portio::kControlOffset}) {
        if (portio::HasPinOn(offset, pin_list)) {
          accesses.Write(
              offset, portio::WithPinLevels(offset, accesses.Read(offset), pin_list, level_list));
        }
      }
      // A trace line missed on the data register does not stop the control register; it is
      // reported here, when all the writes are done, and the call then returns -1.
      accesses.Finish();
    });
  });
  return written ? 0 : -1;
}

// Polls the pins until one differs from its level in levels or the time is up. Returns how many
// differ, 0 at the timeout, -1 on failure. levels is both input and output: -1 going in means not
// known, and each pass stores what it read.
int portio_port_wait_change(struct portio_port* port, const unsigned* pins, int* levels,
                            size_t count, int64_t timeout_ns, int64_t interval_ns,
                            int64_t* time_ns) {
  int changed = -1;
  Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    portio::api::CheckArrays(pins, levels, count);
    // The number of differing pins is returned as an int, so count must not exceed INT_MAX.
    if (count == 0 || count > INT_MAX) {
      throw portio::PortError(portio::diagnostics::WaitPinCountRefused(INT_MAX),
                              portio::ErrorKind::kInvalid);
    }
    std::vector<const portio::ConnectorPin*> watched;
    for (std::size_t i = 0; i < count; ++i) {
      watched.push_back(&portio::api::CheckedSignalPin(pins[i]));
      // All levels are checked before the first pass overwrites any, so a refusal leaves the
      // caller's array as it was.
      if (levels[i] < -1 || levels[i] > 1) {
        throw portio::PortError(portio::diagnostics::WaitLevelRefused(levels[i], pins[i]),
                                portio::ErrorKind::kInvalid);
      }
    }
    // An interval of 0 would make the loop below spin without sleeping.
    if (interval_ns <= 0) {
      throw portio::PortError(portio::diagnostics::WaitIntervalRefused(),
                              portio::ErrorKind::kInvalid);
    }
    const portio::NoCancel no_cancel;  // its sleeps are no cancellation points
    const std::int64_t start = MonotonicNow();
    // A negative timeout waits without limit. A timeout of 0 puts the deadline at start, so the
    // first pass already meets it and the call is a single look.
    const std::int64_t deadline = timeout_ns < 0 ? INT64_MAX : SaturatedSum(start, timeout_ns);
    for (;;) {
      // Taken before the registers are read. A pass ends the wait only if it began at or after the
      // deadline, so a change that is still there at the deadline is seen.
      const std::int64_t reading = MonotonicNow();
      int differ = 0;
      // Locked anew for each pass and free during the sleep, so other threads can use the port
      // between two looks.
      checked.Locked([&](portio::OpenedPort& opened) {
        portio::api::CallAccesses accesses(opened);
        RegisterSnapshot registers(accesses);
        for (std::size_t i = 0; i < count; ++i) {
          const int level = watched[i]->LevelIn(registers.Value(watched[i]->offset)) ? 1 : 0;
          // An unknown level cannot differ. With levels -1 and 0 and both pins read as 1, one pin
          // differs and the array becomes 1 and 1.
          if (levels[i] != -1 && levels[i] != level) {
            ++differ;
          }
          levels[i] = level;
        }
        // On a missing trace line this throws and ends the wait with -1, although levels already
        // holds the new readings.
        accesses.Finish();
      });
      // A second reading of the clock, after the accesses, so the time given is not earlier than
      // the levels it belongs to.
      if (time_ns != nullptr) {
        *time_ns = MonotonicNow();
      }
      if (differ > 0 || reading >= deadline) {
        changed = differ;
        return;
      }
      // Counted from the start of this pass, so the time spent on the accesses does not lengthen
      // the interval.
      const std::int64_t next = SaturatedSum(reading, interval_ns);
      // The last sleep is cut short at the deadline. With a timeout of 25 and an interval of 10,
      // the passes are due at 0, 10, 20 and 25 after the start.
      SleepUntil(next < deadline ? next : deadline);
    }
  });
  return changed;
}

}  // extern "C"
