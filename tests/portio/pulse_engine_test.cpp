// The pulse engine on a clock the test drives: where its deadlines fall, the
// gap it keeps, and the rest value it writes whatever fails.
#include "pulse_engine.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "access_trace.hpp"
#include "portio_internal/port_error.hpp"

namespace {

using portio::timing::Finish;
using portio::timing::Nanoseconds;
using portio::timing::PulseEngine;
using portio::timing::PulsePlan;
using portio::timing::PulsePort;
using portio::timing::PulseTuning;

constexpr Nanoseconds kStart = 1'000'000'000;

// Time stands still but for the sleeps, which wake `lateness` after their
// deadline, and the busy wait, which costs 1 µs a turn. Its times lie in
// CLOCK_MONOTONIC's past (1 s after boot), so the wake timer of the port's
// thread, on that clock, fires at once.
class FakeClock final : public portio::timing::PulseClock {
 public:
  explicit FakeClock(Nanoseconds lateness) : lateness_(lateness) {}
  Nanoseconds Now() override {
    const std::lock_guard lock(mutex_);
    return now_;
  }
  void SleepUntil(Nanoseconds deadline) override {
    const std::lock_guard lock(mutex_);
    sleeps_.push_back(deadline);
    now_ = deadline + lateness_;
  }
  void Pause() override {
    Nanoseconds now = 0;
    {
      const std::lock_guard lock(mutex_);
      now = now_ += 1'000;
    }
    if (on_pause) {
      on_pause(now);
    }
  }
  // Called at each turn of the busy wait, with the time after it.
  std::function<void(Nanoseconds)> on_pause;
  // A stall of the machine: time passes at once.
  void Advance(Nanoseconds by) {
    const std::lock_guard lock(mutex_);
    now_ += by;
  }
  std::vector<Nanoseconds> Sleeps() {
    const std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  std::mutex mutex_;
  Nanoseconds now_ = kStart;
  Nanoseconds lateness_;
  std::vector<Nanoseconds> sleeps_;
};

struct PortWrite {
  Nanoseconds at;
  std::uint16_t offset;
  std::uint8_t value;
  friend bool operator==(const PortWrite&, const PortWrite&) = default;
};

// Records each write with the clock's time; the writes numbered in
// trace_fails reach the port but lose their trace line, those in
// port_fails do not reach it.
class RecordingPort final : public PulsePort {
 public:
  explicit RecordingPort(FakeClock& clock) : clock_(clock) {}
  std::uint8_t Read(std::uint16_t offset) override { return offset == 0 ? 0x55 : 0x04; }
  void Write(std::uint16_t offset, std::uint8_t value) override {
    const std::lock_guard lock(mutex_);
    const int number = attempts_++;
    if (number == port_fails) {
      throw portio::PortError("the port stopped answering");
    }
    writes_.push_back({clock_.Now(), offset, value});
    if (number == trace_fails) {
      throw portio::TraceError("the trace is full");
    }
  }
  std::vector<PortWrite> Writes() {
    const std::lock_guard lock(mutex_);
    return writes_;
  }
  int trace_fails = -1;
  int port_fails = -1;

 private:
  FakeClock& clock_;
  std::mutex mutex_;
  int attempts_ = 0;
  std::vector<PortWrite> writes_;
};

PulsePlan DataPulse(PulsePort&) {
  return {{0, 0xFF, 0x00}};
}

struct DeadlineCase {
  const char* name;
  Finish finish;
  Nanoseconds lateness;
  Nanoseconds expected_sleep;
  Nanoseconds expected_end;
};

void PrintTo(const DeadlineCase& c, std::ostream* out) {
  *out << c.name;
}

class PulseDeadlineTest : public ::testing::TestWithParam<DeadlineCase> {};

// 5 ms from the start's stamp; the margin is 200 µs.
TEST_P(PulseDeadlineTest, EndsOnTheDeadlineFromTheStartStamp) {
  const DeadlineCase& c = GetParam();
  FakeClock clock(c.lateness);
  RecordingPort port(clock);
  PulseTuning tuning;
  tuning.finish = c.finish;
  tuning.spin_margin = 200'000;
  tuning.try_realtime = false;
  PulseEngine engine(port, clock, tuning);

  const auto times = engine.Pulse(DataPulse, 5'000'000, true);

  EXPECT_EQ(clock.Sleeps(), std::vector<Nanoseconds>{c.expected_sleep});
  EXPECT_EQ(port.Writes(), (std::vector<PortWrite>{{kStart, 0, 0xFF}, {c.expected_end, 0, 0x00}}));
  EXPECT_EQ(times.start_ns, kStart);
  EXPECT_EQ(times.end_ns, c.expected_end);
  EXPECT_FALSE(times.realtime);
}

INSTANTIATE_TEST_SUITE_P(Finishes, PulseDeadlineTest,
                         ::testing::Values(
                             // The wake-up's 30 µs lateness spent in the margin: on the deadline.
                             DeadlineCase{"SpinAbsorbsLateness", Finish::kSleepThenSpin, 30'000,
                                          1'004'800'000, 1'005'000'000},
                             // Later than the margin: the sleep's lateness is all the error.
                             DeadlineCase{"LatenessBeyondTheMargin", Finish::kSleepThenSpin,
                                          300'000, 1'004'800'000, 1'005'100'000},
                             DeadlineCase{"PlainSleepIsLate", Finish::kSleep, 30'000, 1'005'000'000,
                                          1'005'030'000}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PulseEngineTest, GapHoldsTheNextPulseAndTheNextWrite) {
  FakeClock clock(0);
  RecordingPort port(clock);
  PulseTuning tuning;
  tuning.try_realtime = false;
  PulseEngine engine(port, clock, tuning);
  engine.SetGap(2'000'000);

  engine.Pulse(DataPulse, 1'000'000, true);
  engine.Pulse(DataPulse, 1'000'000, true);
  engine.Exclusive([&] { port.Write(0, 0x11); });

  EXPECT_EQ(port.Writes(), (std::vector<PortWrite>{{1'000'000'000, 0, 0xFF},
                                                   {1'001'000'000, 0, 0x00},
                                                   {1'003'000'000, 0, 0xFF},
                                                   {1'004'000'000, 0, 0x00},
                                                   {1'006'000'000, 0, 0x11}}));
}

struct FailureCase {
  const char* name;
  int trace_fails;
  int port_fails;
  bool two_registers;
  std::vector<PortWrite> expected;
  bool expect_trace_error;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

class PulseFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PulseFailureTest, WhatReachedThePortGoesBackToRest) {
  const FailureCase& c = GetParam();
  PulseTuning tuning;
  tuning.try_realtime = false;
  const auto planner = [&](PulsePort&) {
    return c.two_registers ? PulsePlan{{0, 0xFF, 0x00}, {2, 0x01, 0x04}}
                           : PulsePlan{{0, 0xFF, 0x00}};
  };

  for (const bool wait : {true, false}) {
    SCOPED_TRACE(wait ? "blocking" : "not blocking");
    FakeClock clock(0);
    RecordingPort fresh(clock);
    fresh.trace_fails = c.trace_fails;
    fresh.port_fails = c.port_fails;
    PulseEngine one(fresh, clock, tuning);
    // A failure after the call returned is told by WaitPulse.
    std::optional<bool> trace_error;
    try {
      one.Pulse(planner, 1'000'000, wait);
      one.WaitPulse();
    } catch (const portio::TraceError&) {
      trace_error = true;
    } catch (const portio::PortError&) {
      trace_error = false;
    }
    ASSERT_TRUE(trace_error.has_value());
    EXPECT_EQ(*trace_error, c.expect_trace_error);
    EXPECT_EQ(fresh.Writes(), c.expected);
    EXPECT_THROW(one.WaitPulse(), portio::PortError);
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, PulseFailureTest,
                         ::testing::Values(
                             // The value is on the lines: the pulse runs its width, then reports.
                             FailureCase{"TraceOfTheValue",
                                         0,
                                         -1,
                                         false,
                                         {{1'000'000'000, 0, 0xFF}, {1'001'000'000, 0, 0x00}},
                                         true},
                             FailureCase{"TraceOfTheRest",
                                         1,
                                         -1,
                                         false,
                                         {{1'000'000'000, 0, 0xFF}, {1'001'000'000, 0, 0x00}},
                                         true},
                             // Nothing reached the port: nothing more is written.
                             FailureCase{"PortRefusesTheValue", -1, 0, false, {}, false},
                             // Data on the lines, control refused: the data goes back at once, and
                             // the port's failure outweighs nothing.
                             FailureCase{"SecondRegisterRefused",
                                         -1,
                                         1,
                                         true,
                                         {{1'000'000'000, 0, 0xFF}, {1'000'000'000, 0, 0x00}},
                                         false},
                             // A lost trace line and then a refused register: the refusal is told.
                             FailureCase{"TraceThenRefusal",
                                         0,
                                         1,
                                         true,
                                         {{1'000'000'000, 0, 0xFF}, {1'000'000'000, 0, 0x00}},
                                         false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PulseEngineTest, NotBlockingEndsFromItsThreadAndOnDestruction) {
  FakeClock clock(0);
  RecordingPort port(clock);
  PulseTuning tuning;
  tuning.try_realtime = false;
  {
    PulseEngine engine(port, clock, tuning);
    engine.Pulse(DataPulse, 3'000'000, false);
    const auto times = engine.WaitPulse();
    EXPECT_EQ(times.start_ns, 1'000'000'000);
    EXPECT_EQ(times.end_ns, 1'003'000'000);
    engine.Pulse(DataPulse, 3'000'000, false);
  }
  EXPECT_EQ(port.Writes(), (std::vector<PortWrite>{{1'000'000'000, 0, 0xFF},
                                                   {1'003'000'000, 0, 0x00},
                                                   {1'003'000'000, 0, 0xFF},
                                                   {1'006'000'000, 0, 0x00}}));
}

// Trains: 2 ms pulses every 5 ms from the first start (1 s on the clock).
struct TrainPulseSeen {
  std::size_t index;
  Nanoseconds start;
  Nanoseconds end;
  std::uint8_t value;
  std::uint8_t rest;
  friend bool operator==(const TrainPulseSeen&, const TrainPulseSeen&) = default;
};

class TrainTest : public ::testing::Test {
 protected:
  explicit TrainTest(Nanoseconds lateness = 0) : clock_(lateness), port_(clock_) {
    tuning_.try_realtime = false;
    tuning_.spin_margin = 200'000;
  }
  portio::timing::TrainRecord Recorder() {
    return [this](std::size_t i, const portio::timing::PulseTimes& times, const PulsePlan& plan) {
      seen_.push_back({i, times.start_ns, times.end_ns, plan[0].value, plan[0].rest});
    };
  }
  FakeClock clock_;
  RecordingPort port_;
  PulseTuning tuning_;
  std::vector<TrainPulseSeen> seen_;
  static constexpr portio::timing::TrainPlan kPlan{2'000'000, 5'000'000, 3};
};

TEST_F(TrainTest, EachPulseOnTheScheduleAndEachOnePlannedWhenItMayStart) {
  PulseEngine engine(port_, clock_, tuning_);
  int planned = 0;
  // The rest value read before each pulse: another program's change
  // between pulses is kept, not overwritten.
  const auto planner = [&](PulsePort&) {
    ++planned;
    return PulsePlan{{0, 0xFF, static_cast<std::uint8_t>(planned)}};
  };
  engine.Train(planner, kPlan, Recorder(), true);

  EXPECT_EQ(port_.Writes(), (std::vector<PortWrite>{{1'000'000'000, 0, 0xFF},
                                                    {1'002'000'000, 0, 0x01},
                                                    {1'005'000'000, 0, 0xFF},
                                                    {1'007'000'000, 0, 0x02},
                                                    {1'010'000'000, 0, 0xFF},
                                                    {1'012'000'000, 0, 0x03}}));
  EXPECT_EQ(seen_, (std::vector<TrainPulseSeen>{{0, 1'000'000'000, 1'002'000'000, 0xFF, 0x01},
                                                {1, 1'005'000'000, 1'007'000'000, 0xFF, 0x02},
                                                {2, 1'010'000'000, 1'012'000'000, 0xFF, 0x03}}));
  EXPECT_EQ(engine.TrainMade(), 3U);
  EXPECT_EQ(engine.WaitPulse().start_ns, 1'010'000'000);
}

class LateTrainTest : public TrainTest {
 protected:
  LateTrainTest() : TrainTest(300'000) {}
};

// Every wake-up 300 µs late, 100 µs beyond the spin: each edge 100 µs late,
// and the lateness never adds up along the train.
TEST_F(LateTrainTest, LateWakeUpsDoNotMoveTheSchedule) {
  PulseEngine engine(port_, clock_, tuning_);
  engine.Train(DataPulse, kPlan, Recorder(), true);

  EXPECT_EQ(seen_, (std::vector<TrainPulseSeen>{{0, 1'000'000'000, 1'002'100'000, 0xFF, 0x00},
                                                {1, 1'005'100'000, 1'007'200'000, 0xFF, 0x00},
                                                {2, 1'010'100'000, 1'012'200'000, 0xFF, 0x00}}));
}

TEST_F(TrainTest, APulseStalledPastItsTimeKeepsHalfTheRestBeforeTheNext) {
  PulseEngine engine(port_, clock_, tuning_);
  int planned = 0;
  const auto planner = [&](PulsePort& access) {
    if (++planned == 2) {
      clock_.Advance(4'000'000);
    }
    return DataPulse(access);
  };
  engine.Train(planner, {2'000'000, 5'000'000, 5}, Recorder(), true);

  // The second pulse starts at 1.009 and ends at 1.011: the third and the
  // fourth each wait 1.5 ms after the end before them, the fifth is back on
  // time.
  std::vector<Nanoseconds> starts;
  for (const TrainPulseSeen& pulse : seen_) {
    starts.push_back(pulse.start);
  }
  EXPECT_EQ(starts, (std::vector<Nanoseconds>{1'000'000'000, 1'009'000'000, 1'012'500'000,
                                              1'016'000'000, 1'020'000'000}));
}

TEST_F(TrainTest, StoppedTrainEndsThePulseItIsInOnTime) {
  PulseEngine engine(port_, clock_, tuning_);
  int planned = 0;
  // The stop comes as the second pulse starts.
  const auto planner = [&](PulsePort& access) {
    if (++planned == 2) {
      engine.StopTrain();
    }
    return DataPulse(access);
  };
  engine.Train(planner, kPlan, Recorder(), false);
  const auto last = engine.WaitPulse();

  EXPECT_EQ(engine.TrainMade(), 2U);
  EXPECT_EQ(last.end_ns, 1'007'000'000);
  EXPECT_EQ(port_.Writes().size(), 4U);
  EXPECT_EQ(port_.Writes().back(), (PortWrite{1'007'000'000, 0, 0x00}));
}

// A stop in the spin before a pulse's start (as portio_port_end_pulse
// between two pulses) starts no pulse: none that would end as it began.
TEST_F(TrainTest, AStopInTheSpinBeforeAPulseStartsNoPulse) {
  PulseEngine engine(port_, clock_, tuning_);
  bool stopped = false;
  clock_.on_pause = [&](Nanoseconds now) {
    if (!stopped && now > 1'004'000'000) {  // the spin before the second start, at 1.005 s
      stopped = true;
      engine.StopTrain();
    }
  };
  engine.Train(DataPulse, kPlan, Recorder(), false);
  engine.WaitPulse();

  EXPECT_TRUE(stopped);
  EXPECT_EQ(engine.TrainMade(), 1U);
  EXPECT_EQ(port_.Writes(),
            (std::vector<PortWrite>{{1'000'000'000, 0, 0xFF}, {1'002'000'000, 0, 0x00}}));
  clock_.on_pause = nullptr;
}

TEST_F(TrainTest, AFailureEndsTheTrainWithTheLinesAtRest) {
  port_.port_fails = 2;  // the second pulse's value
  PulseEngine engine(port_, clock_, tuning_);
  engine.Train(DataPulse, kPlan, Recorder(), false);

  EXPECT_THROW(engine.WaitPulse(), portio::PortError);
  EXPECT_EQ(engine.TrainMade(), 1U);
  EXPECT_EQ(port_.Writes(),
            (std::vector<PortWrite>{{1'000'000'000, 0, 0xFF}, {1'002'000'000, 0, 0x00}}));
}

TEST_F(TrainTest, DestroyingTheEngineStopsTheTrainAfterItsPulse) {
  {
    PulseEngine engine(port_, clock_, tuning_);
    engine.Train(DataPulse, {2'000'000, 5'000'000, 1000}, Recorder(), false);
  }
  const auto writes = port_.Writes();
  ASSERT_FALSE(writes.empty());
  EXPECT_LT(writes.size(), 2000U);
  EXPECT_EQ(writes.size() % 2, 0U);
  EXPECT_EQ(writes.back().value, 0x00);
}

}  // namespace
