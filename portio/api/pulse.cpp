// The public API's timed pulses (portio/port.h): a register or pins held for
// a width on absolute deadlines, with or without waiting, and the port's gap.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arguments.hpp"
#include "c_boundary.hpp"
#include "call_refusals.hpp"
#include "port_object.hpp"
#include "portio/port.h"
#include "portio_internal/connector.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/translation.hpp"
#include "public_call.hpp"
#include "pulse_activity.hpp"
#include "pulse_engine.hpp"
#include "register_rules.hpp"
#include "safe_state.hpp"

namespace portio::api {
namespace {

// The engine's way to the port: each access whole under the port's lock,
// and traced as every access is.
class LockedPulsePort final : public timing::PulsePort {
 public:
  // Holds only a reference. The port owns this object through its activity slot, and ~portio_port
  // resets that slot before any other member goes, so the reference stays good for as long as a
  // pulse can run.
  explicit LockedPulsePort(struct portio_port& port) : port_(port) {}
  // The lock is taken for this one access and given back, so it is free while a pulse holds its
  // width. What keeps ordinary writes out of a running pulse is the engine's Exclusive, used by
  // AfterPulses, not this lock.
  std::uint8_t Read(std::uint16_t offset) override {
    return port_.Locked([&](OpenedPort& opened) { return opened.Read(offset); });
  }
  void Write(std::uint16_t offset, std::uint8_t value) override {
    port_.Locked([&](OpenedPort& opened) { opened.Write(offset, value); });
  }
  ChangeNews* News() override {
    return port_.Locked([](OpenedPort& opened) { return opened.News(); });
  }

 private:
  struct portio_port& port_;
};

// What the port's activity slot holds once PulsesOf has run. The engine takes access_ by reference
// in the constructor, so access_ must stay declared before engine_.
class PulseActivity final : public PortActivity {
 public:
  explicit PulseActivity(struct portio_port& port) : access_(port), engine_(access_) {}
  void AwaitIdle() noexcept override { engine_.WaitIdle(); }
  timing::PulseEngine& Engine() { return engine_; }

 private:
  LockedPulsePort access_;
  timing::PulseEngine engine_;  // destroyed first: a running pulse ends while access_ lives
};

// A width of 0 passes; only negative ones are refused.
void CheckWidth(std::int64_t width_ns) {
  if (width_ns < 0) {
    Refuse(diagnostics::PulseWidthRefused(width_ns));
  }
}

// Any bit outside the two known flags is refused, so a caller learns of an unsupported flag
// instead of having it ignored.
void CheckFlags(unsigned flags) {
  if ((flags & ~(PORTIO_PULSE_NOWAIT | PORTIO_WRITE_NOWAIT)) != 0) {
    Refuse(diagnostics::PulseFlagsRefused(flags));
  }
}

// Checks the pulse's value and its rest before anything is planned or written, and gives the
// register's offset. The entry points narrow value to a byte only after this call.
std::uint16_t CheckedPulseRegister(const struct portio_port& port, int reg, unsigned value,
                                   int rest) {
  const std::uint16_t offset = CheckedRegister(reg);
  const auto address = static_cast<std::uint16_t>(port.port.Base() + offset);
  CheckWrite(offset, address, FittingByte(address, value));
  if (rest < -1 || rest > 255) {
    Refuse(diagnostics::RestValueRefused(rest));
  }
  // With a rest of -1 there is no byte to check yet: RegisterPlanner reads it from the register
  // when the pulse may start.
  if (rest >= 0) {
    CheckWrite(offset, address, static_cast<std::uint8_t>(rest));
  }
  return offset;
}

// NULL times means that the caller does not want them, which is no error.
void Give(const timing::PulseTimes& from, struct portio_pulse_times* times) {
  if (times != nullptr) {
    times->start_ns = from.start_ns;
    times->end_ns = from.end_ns;
    times->realtime = from.realtime ? 1 : 0;
  }
}

// The period runs from start to start, so it must be longer than the width to leave the rest value
// some time on the lines: with a width of 1000 ns a period of 1000 is refused and 1001 is
// accepted. A count of 0 is refused too.
void CheckTrain(std::int64_t width_ns, std::int64_t period_ns, std::size_t count) {
  if (count == 0) {
    Refuse(diagnostics::TrainWithoutPulses());
  }
  if (period_ns <= width_ns) {
    Refuse(diagnostics::TrainPeriodRefused(period_ns, width_ns));
  }
}

// The pulse of a register, planned when it may start: a rest of -1 is the
// register's value then.
timing::PulsePlanner RegisterPlanner(std::uint16_t offset, std::uint8_t value, int rest) {
  // Captures by value, since the planner can run after the C call that made it has returned
  // (PORTIO_PULSE_NOWAIT).
  return [=](timing::PulsePort& access) {
    // Read at planning time and not at the call, so a pulse that had to queue goes back to what
    // the register holds by then. A register that reads 0x0F gives a rest of 0x0F.
    const std::uint8_t rest_value =
        rest >= 0 ? static_cast<std::uint8_t>(rest) : access.Read(offset);
    return timing::PulsePlan{{offset, value, rest_value}};
  };
}

// The pulse of pins, planned when it may start: each register concerned
// read then, the pins put at their levels and back.
timing::PulsePlanner PinsPlanner(const unsigned* pins, const int* levels, std::size_t count) {
  // The caller's arrays are copied, because a pulse started without waiting may be planned after
  // they are gone.
  return [pin_list = std::vector<unsigned>(pins, pins + count),
          level_list = std::vector<int>(levels, levels + count)](timing::PulsePort& access) {
    timing::PulsePlan plan;
    // Only the data and control registers are looked at; CheckPinsPulse has let through output
    // pins alone. Pins on both registers give a plan of two parts, data first.
    for (const std::uint16_t offset : {kDataOffset, kControlOffset}) {
      if (HasPinOn(offset, pin_list)) {
        const std::uint8_t now = access.Read(offset);
        // The value read serves twice: as the base for the pulse's value, so that pins not named
        // keep their levels, and as the rest. If data reads 0x01 and pin 3 (bit 1) is to go high,
        // the part is value 0x03, rest 0x01.
        plan.push_back({offset, WithPinLevels(offset, now, pin_list, level_list), now});
      }
    }
    return plan;
  };
}

// Must run before PinsPlanner, which copies count elements from both pointers without looking at
// them.
void CheckPinsPulse(const unsigned* pins, const int* levels, std::size_t count) {
  CheckArrays(pins, levels, count);
  // Without pins the plan would have no parts and the pulse would touch no register.
  if (count == 0) {
    Refuse(diagnostics::PulseWithoutPins());
  }
  CheckOutputPins(pins, count);
}

// Each pulse of a train into the caller's array, as it ends.
timing::TrainRecord TrainRecorder(struct portio_train_pulse* pulses) {
  // Captures the pointer, not the array: the caller's array needs room for count entries and must
  // live until the train has ended, also when the call does not wait for it.
  return [pulses](std::size_t i, const timing::PulseTimes& times, const timing::PulsePlan& plan) {
    if (pulses == nullptr) {
      return;
    }
    struct portio_train_pulse& out = pulses[i];
    // The whole entry is set anew, with -1 for a register that is not part of the pulse. A train
    // on the data register alone thus leaves control_value and control_rest at -1.
    out = portio_train_pulse{times.start_ns, times.end_ns, times.realtime ? 1 : 0, -1, -1, -1, -1};
    for (const timing::RegisterPulse& part : plan) {
      (part.offset == kDataOffset ? out.data_value : out.control_value) = part.value;
      (part.offset == kDataOffset ? out.data_rest : out.control_rest) = part.rest;
    }
  };
}

// Shared by both train calls. Arguments are refused first, before a guardian may be started, the
// port verified or the engine made.
void RunTrain(struct portio_port& port, const timing::PulsePlanner& planner, std::int64_t width_ns,
              std::int64_t period_ns, std::size_t count, unsigned flags,
              struct portio_train_pulse* pulses) {
  // Comes before CheckTrain: with the width known to be 0 or more, a period that passes there is
  // at least 1 ns.
  CheckWidth(width_ns);
  CheckTrain(width_ns, period_ns, count);
  CheckFlags(flags);
  // A guardian that is gone is replaced before the first write of the train; if none can be
  // started this throws and nothing is driven.
  KeepGuarded(port);
  port.Locked([](OpenedPort& opened) { opened.Verify(); });
  // Both flags ask for not waiting, so each is turned round: flags of 0 give wait and queue both
  // true. wait concerns the end of this train, queue its turn behind what already runs.
  const bool wait = (flags & PORTIO_PULSE_NOWAIT) == 0;
  const bool queue = (flags & PORTIO_WRITE_NOWAIT) == 0;
  PulsesOf(port).Train(planner, {width_ns, period_ns, count}, TrainRecorder(pulses), wait, queue);
}

// Unlike RunTrain, this expects the width and the flags to be checked by the caller.
int RunPulse(struct portio_port& port, const timing::PulsePlanner& planner, std::int64_t width_ns,
             unsigned flags, struct portio_pulse_times* times) {
  KeepGuarded(port);
  port.Locked([](OpenedPort& opened) { opened.Verify(); });
  const bool wait = (flags & PORTIO_PULSE_NOWAIT) == 0;
  const bool queue = (flags & PORTIO_WRITE_NOWAIT) == 0;
  const timing::PulseTimes done = PulsesOf(port).Pulse(planner, width_ns, wait, queue);
  // Without waiting there are no final times to give, so the caller's struct is left as it was;
  // portio_port_wait_pulse can fetch them later.
  if (wait) {
    Give(done, times);
  }
  return 0;
}

}  // namespace

// activity_mutex makes two threads with a first pulse agree on one engine, and keeps the slot's
// rule that it is set only while empty. The order is activity_mutex, then the port's lock; taking
// them the other way round elsewhere could deadlock.
timing::PulseEngine& PulsesOf(struct portio_port& port) {
  const std::lock_guard lock(port.activity_mutex);
  if (!port.activity) {
    auto activity = std::make_unique<PulseActivity>(port);
    // Set under the port's lock: a write that found no activity under that
    // lock is made before this pulse's first access.
    port.Locked([&](OpenedPort&) { port.activity = std::move(activity); });
  }
  // The cast holds because the slot is filled just above, with a PulseActivity.
  return static_cast<PulseActivity&>(*port.activity).Engine();
}

// The slot must be filled already: it is dereferenced without a test, and OutsidePulses comes here
// only after it has seen an activity. The port's lock is taken inside Exclusive, not around it,
// since a running pulse needs that lock to write its rest value and would otherwise never end.
void AfterPulses(struct portio_port& port, const std::function<void(OpenedPort&)>& access,
                 bool queue) {
  static_cast<PulseActivity&>(*port.activity)
      .Engine()
      .Exclusive([&] { port.Locked(access); }, queue);
}

// Makes no engine, unlike PulsesOf, so a mere question does not put the port's later writes on the
// slower path.
timing::PulseEngine* PulsesIfAny(struct portio_port& port) {
  PortActivity* activity = port.activity.Load();
  return activity == nullptr ? nullptr : &static_cast<PulseActivity*>(activity)->Engine();
}

}  // namespace portio::api

using portio::c_boundary::Guarded;

extern "C" {

int portio_port_pulse(struct portio_port* port, enum portio_register reg, unsigned value, int rest,
                      int64_t width_ns, unsigned flags, struct portio_pulse_times* times) {
  // The port is checked first, as the register check needs its base address. An exception inside
  // becomes the thread's error and a result of -1.
  const bool done = Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    const std::uint16_t offset =
        portio::api::CheckedPulseRegister(checked, portio::api::RawEnum(reg), value, rest);
    portio::api::CheckWidth(width_ns);
    portio::api::CheckFlags(flags);
    const auto planner =
        portio::api::RegisterPlanner(offset, static_cast<std::uint8_t>(value), rest);
    portio::api::RunPulse(checked, planner, width_ns, flags, times);
  });
  return done ? 0 : -1;
}

int portio_port_pulse_pins(struct portio_port* port, const unsigned* pins, const int* levels,
                           size_t count, int64_t width_ns, unsigned flags,
                           struct portio_pulse_times* times) {
  const bool done = Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    // The order matters: the planner below reads the arrays that this line checks.
    portio::api::CheckPinsPulse(pins, levels, count);
    portio::api::CheckWidth(width_ns);
    portio::api::CheckFlags(flags);
    const auto planner = portio::api::PinsPlanner(pins, levels, count);
    portio::api::RunPulse(checked, planner, width_ns, flags, times);
  });
  return done ? 0 : -1;
}

int portio_port_pulse_train(struct portio_port* port, enum portio_register reg, unsigned value,
                            int rest, int64_t width_ns, int64_t period_ns, size_t count,
                            unsigned flags, struct portio_train_pulse* pulses) {
  const bool done = Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    const std::uint16_t offset =
        portio::api::CheckedPulseRegister(checked, portio::api::RawEnum(reg), value, rest);
    // Width, period, count and flags are checked in RunTrain, so a wrong register or value is
    // reported ahead of them.
    portio::api::RunTrain(
        checked, portio::api::RegisterPlanner(offset, static_cast<std::uint8_t>(value), rest),
        width_ns, period_ns, count, flags, pulses);
  });
  return done ? 0 : -1;
}

int portio_port_pulse_pins_train(struct portio_port* port, const unsigned* pins, const int* levels,
                                 size_t pin_count, int64_t width_ns, int64_t period_ns,
                                 size_t count, unsigned flags, struct portio_train_pulse* pulses) {
  const bool done = Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    portio::api::CheckPinsPulse(pins, levels, pin_count);
    portio::api::RunTrain(checked, portio::api::PinsPlanner(pins, levels, pin_count), width_ns,
                          period_ns, count, flags, pulses);
  });
  return done ? 0 : -1;
}

long portio_port_train_made(struct portio_port* port) {
  long made = -1;
  Guarded([&] {
    // Goes through PulsesOf, so asking on a port without an engine makes one. On failure made
    // keeps its -1.
    made = static_cast<long>(portio::api::PulsesOf(portio::api::CheckedPort(port)).TrainMade());
  });
  return made;
}

int portio_port_stop_train(struct portio_port* port) {
  const bool done = Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    // A port that never had a pulse has no train to stop: the call succeeds and makes no engine.
    if (checked.activity) {
      portio::api::PulsesOf(checked).StopTrain();
    }
  });
  return done ? 0 : -1;
}

int portio_port_wait_pulse(struct portio_port* port, struct portio_pulse_times* times) {
  const bool done = Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    // The wait is over before Give runs, so times is written only after a successful wait.
    portio::api::Give(portio::api::PulsesOf(checked).WaitPulse(), times);
  });
  return done ? 0 : -1;
}

int portio_port_end_pulse(struct portio_port* port) {
  int ended = -1;
  Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    portio::timing::PulseEngine* pulses = portio::api::PulsesIfAny(checked);
    // 1 when a pulse was ended, 0 when there was none to end, and -1 only when the call itself
    // failed.
    ended = pulses != nullptr && pulses->EndPulse() ? 1 : 0;
  });
  return ended;
}

int64_t portio_port_busy_until(struct portio_port* port) {
  int64_t until = -1;
  Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    portio::timing::PulseEngine* pulses = portio::api::PulsesIfAny(checked);
    // 0 stands for a port without an engine, and -1 is kept for failure.
    until = pulses == nullptr ? 0 : pulses->BusyUntil();
  });
  return until;
}

int portio_port_set_pulse_gap(struct portio_port* port, int64_t gap_ns) {
  const bool done = Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    if (gap_ns < 0) {
      portio::api::Refuse(portio::diagnostics::PulseGapRefused(gap_ns));
    }
    // The gap lives in the engine, so setting one, even 0, makes the engine; from then on
    // OutsidePulses sends the port's writes through AfterPulses.
    portio::api::PulsesOf(checked).SetGap(gap_ns);
  });
  return done ? 0 : -1;
}

}  // extern "C"
