#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>

#include "pulse_clock.hpp"

namespace portio::timing {

// The port as a pulse reaches it. Each call is one whole access; Write throws
// PortError when nothing reached the port and TraceError when the byte
// reached it but its trace line could not be written.
class PulsePort {
 public:
  virtual ~PulsePort() = default;
  virtual std::uint8_t Read(std::uint16_t offset) = 0;
  virtual void Write(std::uint16_t offset, std::uint8_t value) = 0;
  // News of changes that the port's thread listens for while it waits (the
  // simulated file's watch), nullptr when there is none.
  virtual ChangeNews* News() { return nullptr; }
};

// One register's part of a pulse: value for the width, then rest.
struct RegisterPulse {
  std::uint16_t offset = 0;
  std::uint8_t value = 0;
  std::uint8_t rest = 0;
};
// Written in this order at the start and at the end (data before control).
// Held in place, one part for each of the port's three registers at most:
// a pulse allocates nothing on its way to the port.
class PulsePlan {
 public:
  static constexpr std::size_t kMostParts = 3;
  PulsePlan() = default;
  // At most kMostParts: one part for each register.
  PulsePlan(std::initializer_list<RegisterPulse> parts);
  void push_back(const RegisterPulse& part);
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const RegisterPulse& operator[](std::size_t i) const { return parts_[i]; }
  const RegisterPulse* begin() const { return parts_.data(); }
  const RegisterPulse* end() const { return parts_.data() + size_; }

 private:
  std::array<RegisterPulse, kMostParts> parts_{};
  std::size_t size_ = 0;
};
// Makes the plan from the registers as they are when the pulse may start
// (a rest value "as before", pins put back to their levels).
using PulsePlanner = std::function<PulsePlan(PulsePort&)>;

struct PulseTimes {
  Nanoseconds start_ns = 0;  // right after the pulse's value reached the port
  Nanoseconds end_ns = 0;    // right after the rest value did
  bool realtime = false;     // the end was waited for under SCHED_FIFO
};

// A train: count pulses of width, the k-th due k periods after the first
// one's start (one time line: a late pulse does not move the others).
struct TrainPlan {
  Nanoseconds width = 0;
  Nanoseconds period = 0;
  std::size_t count = 0;
};
// Told each pulse of a train as it ends: its number from 0, its times and
// what it wrote. Called with the engine's lock held: short, no call back
// into the engine, no throw.
using TrainRecord = std::function<void(std::size_t, const PulseTimes&, const PulsePlan&)>;

// The timed pulses of one port, and the rule that keeps them whole: while a
// pulse runs, and until the port's gap after it has passed, any other pulse
// or write waits. A pulse starts when its value reaches the port and ends on
// the absolute deadline start + width; one whose value reached the port
// always writes its rest value, whatever fails after, before it reports.
// A pulse that does not wait is ended by the port's own thread, made at the
// first such pulse and kept until the engine goes.
//
// Destroying the engine lets a running pulse end on time first. In a child
// process that inherited it (fork), destroying it touches nothing: the
// pulse belongs to the parent.
class PulseEngine {
 public:
  explicit PulseEngine(PulsePort& port, PulseClock& clock = SystemClock(),
                       PulseTuning tuning = PulseTuning());
  ~PulseEngine();
  PulseEngine(const PulseEngine&) = delete;
  PulseEngine& operator=(const PulseEngine&) = delete;

  // wait: return after the rest value (the times of this pulse); else return
  // once the value is on the port (the times are then those of
  // WaitPulse()). Throws the pulse's first failure; a pulse that fails to
  // start after its value reached the port is first ended on time here.
  // queue false: throws PortError (kPulseRunning) at once instead of
  // waiting for a running pulse or the gap.
  PulseTimes Pulse(const PulsePlanner& planner, Nanoseconds width, bool wait, bool queue = true);
  // The pulses of a train, each planned when it may start (the lines are
  // not the train's between its pulses), started by the caller's thread for
  // the first and by the port's thread for the others, which ends them all.
  // wait: return after the train; else once the first value is on the port.
  // Throws as Pulse does; a failure during the train ends it (what reached
  // the port back at rest) and is told by WaitPulse.
  void Train(const PulsePlanner& planner, const TrainPlan& plan, const TrainRecord& record,
             bool wait, bool queue = true);
  // No further pulse of the running train starts; the one running ends on
  // time. Returns at once.
  void StopTrain();
  // The pulses of the running (or last) train that have ended.
  std::size_t TrainMade();
  // Waits for the running pulse's (or train's) end; the times of the last
  // pulse, or its failure rethrown. Zero times before any pulse.
  PulseTimes WaitPulse();
  void SetGap(Nanoseconds gap);
  // Runs access (another write) when no pulse runs and the gap has passed,
  // with no pulse starting meanwhile; queue as for Pulse.
  void Exclusive(const std::function<void()>& access, bool queue = true);
  // Ends the running pulse now, its rest value written, and returns once it
  // is (its failure is WaitPulse's, as for a pulse that ends on time). false
  // when no pulse was on the port.
  bool EndPulse();
  // Until when another pulse or write would wait: the running pulse's
  // deadline, else the end of the gap after the last pulse; 0 when it would
  // not wait.
  Nanoseconds BusyUntil();
  // Waits until no pulse runs (the step the process's exit takes for every
  // port still open, after StopTrain).
  void WaitIdle();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace portio::timing
