// The public API's timed pulses on the simulated port: the trace of each
// pulse, its times against an observer of the port's file, the pulse that
// does not block, the gap, a refused real-time request, a trace that fails
// after the first write, signals and the process's exit during a pulse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "clean_settings.hpp"
#include "portio/port.h"
#include "portio_internal/sim_port_file.hpp"
#include "subprocess.hpp"
#include "temp_dir.hpp"

namespace {

constexpr std::int64_t kMs = 1'000'000;

std::int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The simulated port and the trace of this test program, set before the
// library's first call: it reads its settings once.
class PulseWorld : public ::testing::Environment {
 public:
  void SetUp() override {
    settings_.emplace();
    settings_->Set("PORTIO_SIM_FILE", Dir().File("sim").c_str());
    settings_->Set("PORTIO_TRACE", Dir().File("trace").c_str());
  }
  void TearDown() override { settings_.reset(); }
  // Removed by main alone: a child's exit() must not take it away.
  static lpt_test::TempDir& Dir() {
    static auto* dir = new lpt_test::TempDir;
    return *dir;
  }

 private:
  std::optional<lpt_test::CleanSettings> settings_;
};

std::string TracePath() {
  return PulseWorld::Dir().File("trace");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find('\n', begin);
    lines.push_back(text.substr(begin, end - begin));
    begin = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

class PulseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = portio_port_open("0x378", PORTIO_BACKEND_SIM);
    ASSERT_NE(port_, nullptr) << portio_error_message();
    ASSERT_EQ(portio_port_write(port_, PORTIO_REGISTER_DATA, 0x00), 0);
    ASSERT_EQ(portio_port_write(port_, PORTIO_REGISTER_CONTROL, 0x00), 0);
    trace_start_ = lpt_test::ReadFile(TracePath()).size();
  }
  void TearDown() override { portio_port_close(port_); }

  // The trace's lines since the test began.
  std::vector<std::string> NewTrace() const {
    return Lines(lpt_test::ReadFile(TracePath()).substr(trace_start_));
  }
  void SkipTrace() { trace_start_ = lpt_test::ReadFile(TracePath()).size(); }
  static std::uint8_t SimData() {
    return portio::SimPortFile::Open(PulseWorld::Dir().File("sim")).Read(0x378);
  }

  portio_port* port_ = nullptr;
  std::size_t trace_start_ = 0;
};

struct TraceCase {
  const char* name;
  std::uint8_t data_before;
  std::uint8_t control_before;
  std::function<int(portio_port*, portio_pulse_times*)> pulse;
  std::vector<std::string> expected;
};

void PrintTo(const TraceCase& c, std::ostream* out) {
  *out << c.name;
}

class PulseTraceTest : public PulseTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(PulseTraceTest, EdgesAndRestExactlyInTheTrace) {
  const TraceCase& c = GetParam();
  ASSERT_EQ(portio_port_write(port_, PORTIO_REGISTER_DATA, c.data_before), 0);
  ASSERT_EQ(portio_port_write(port_, PORTIO_REGISTER_CONTROL, c.control_before), 0);
  SkipTrace();
  portio_pulse_times times{};
  const std::int64_t called = Now();

  ASSERT_EQ(c.pulse(port_, &times), 0) << portio_error_message();

  EXPECT_EQ(NewTrace(), c.expected);
  EXPECT_GT(times.start_ns, called);
  EXPECT_GE(times.end_ns - times.start_ns, 2 * kMs);
  EXPECT_LE(times.end_ns, Now());
}

int WaitedNowait(portio_port* port, portio_pulse_times* times) {
  if (portio_port_pulse(port, PORTIO_REGISTER_DATA, 0x5A, 0x00, 2 * kMs, PORTIO_PULSE_NOWAIT,
                        nullptr) != 0) {
    return -1;
  }
  return portio_port_wait_pulse(port, times);
}

INSTANTIATE_TEST_SUITE_P(
    Pulses, PulseTraceTest,
    ::testing::Values(TraceCase{"DataToAGivenRest",
                                0x00,
                                0x00,
                                [](portio_port* port, portio_pulse_times* times) {
                                  return portio_port_pulse(port, PORTIO_REGISTER_DATA, 0xA5, 0x00,
                                                           2 * kMs, 0, times);
                                },
                                {"out 0x378 0xa5", "out 0x378 0x00"}},
                      // -1: the register's value before, read once (the read is traced too).
                      TraceCase{"DataBackToWhatItWas",
                                0x0F,
                                0x00,
                                [](portio_port* port, portio_pulse_times* times) {
                                  return portio_port_pulse(port, PORTIO_REGISTER_DATA, 0xFF, -1,
                                                           2 * kMs, 0, times);
                                },
                                {"in 0x378 0x0f", "out 0x378 0xff", "out 0x378 0x0f"}},
                      TraceCase{"Control",
                                0x00,
                                0x00,
                                [](portio_port* port, portio_pulse_times* times) {
                                  return portio_port_pulse(port, PORTIO_REGISTER_CONTROL, 0x01,
                                                           0x04, 2 * kMs, 0, times);
                                },
                                {"out 0x37a 0x01", "out 0x37a 0x04"}},
                      // D0 high, STROBE (inverted: bit 0 clear) high; data first, each
                      // register read once and put back as it was.
                      TraceCase{"PinsOfBothRegisters",
                                0x80,
                                0x05,
                                [](portio_port* port, portio_pulse_times* times) {
                                  const unsigned pins[] = {1, 2};
                                  const int levels[] = {1, 1};
                                  return portio_port_pulse_pins(port, pins, levels, 2, 2 * kMs, 0,
                                                                times);
                                },
                                {"in 0x378 0x80", "in 0x37a 0x05", "out 0x378 0x81",
                                 "out 0x37a 0x04", "out 0x378 0x80", "out 0x37a 0x05"}},
                      TraceCase{"NotBlockingThenWaitedFor",
                                0x00,
                                0x00,
                                WaitedNowait,
                                {"out 0x378 0x5a", "out 0x378 0x00"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PulseTest, WrongArgumentsWriteNothing) {
  const unsigned input_pin[] = {10};
  const unsigned ground_pin[] = {18};
  const int level[] = {1};
  const struct {
    const char* what;
    std::function<int()> call;
  } cases[] = {
      {"negative width",
       [&] { return portio_port_pulse(port_, PORTIO_REGISTER_DATA, 1, 0, -1, 0, nullptr); }},
      {"unknown flag",
       [&] { return portio_port_pulse(port_, PORTIO_REGISTER_DATA, 1, 0, kMs, 0x4, nullptr); }},
      {"status register",
       [&] { return portio_port_pulse(port_, PORTIO_REGISTER_STATUS, 1, 0, kMs, 0, nullptr); }},
      {"control bit 4",
       [&] { return portio_port_pulse(port_, PORTIO_REGISTER_CONTROL, 0x10, 0, kMs, 0, nullptr); }},
      {"control rest bit 5",
       [&] { return portio_port_pulse(port_, PORTIO_REGISTER_CONTROL, 1, 0x20, kMs, 0, nullptr); }},
      {"rest 256",
       [&] { return portio_port_pulse(port_, PORTIO_REGISTER_DATA, 1, 256, kMs, 0, nullptr); }},
      {"rest -2",
       [&] { return portio_port_pulse(port_, PORTIO_REGISTER_DATA, 1, -2, kMs, 0, nullptr); }},
      {"no port",
       [&] { return portio_port_pulse(nullptr, PORTIO_REGISTER_DATA, 1, 0, kMs, 0, nullptr); }},
      {"input pin",
       [&] { return portio_port_pulse_pins(port_, input_pin, level, 1, kMs, 0, nullptr); }},
      {"ground pin",
       [&] { return portio_port_pulse_pins(port_, ground_pin, level, 1, kMs, 0, nullptr); }},
      {"no pins",
       [&] { return portio_port_pulse_pins(port_, input_pin, level, 0, kMs, 0, nullptr); }},
      {"negative gap", [&] { return portio_port_set_pulse_gap(port_, -1); }},
      {"train period not above the width",
       [&] {
         return portio_port_pulse_train(port_, PORTIO_REGISTER_DATA, 1, 0, kMs, kMs, 2, 0, nullptr);
       }},
      {"train of no pulse",
       [&] {
         return portio_port_pulse_train(port_, PORTIO_REGISTER_DATA, 1, 0, kMs, 2 * kMs, 0, 0,
                                        nullptr);
       }},
      {"train of an input pin",
       [&] {
         return portio_port_pulse_pins_train(port_, input_pin, level, 1, kMs, 2 * kMs, 2, 0,
                                             nullptr);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), -1);
    EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID);
    EXPECT_STRNE(portio_error_message(), "");
  }
  EXPECT_EQ(NewTrace(), std::vector<std::string>{});
}

// Each change of the data register as a thread spinning on the shared file
// saw it: the value, a time before the last read that still saw the old
// value, and a time after the read that saw the new one. The write came
// between the two, however late the observer was.
struct Seen {
  std::uint8_t value;
  std::int64_t not_yet;
  std::int64_t already;
};

class Observer {
 public:
  Observer()
      : file_(portio::SimPortFile::Open(PulseWorld::Dir().File("sim"))),
        thread_([this] { Run(); }) {
    while (!started_.load()) {
      std::this_thread::yield();
    }
  }
  std::vector<Seen> Stop() {
    stop_ = true;
    thread_.join();
    return seen_;
  }

 private:
  void Run() {
    std::uint8_t last = file_.Read(0x378);
    std::int64_t before_last_read = Now();
    started_ = true;
    while (!stop_.load(std::memory_order_relaxed)) {
      const std::int64_t before = Now();
      const std::uint8_t value = file_.Read(0x378);
      const std::int64_t after = Now();
      if (value != last) {
        seen_.push_back({value, before_last_read, after});
        last = value;
      }
      before_last_read = before;
    }
  }

  portio::SimPortFile file_;
  std::atomic<bool> started_ = false;
  std::atomic<bool> stop_ = false;
  std::vector<Seen> seen_;
  std::thread thread_;
};

TEST_F(PulseTest, TimesAgreeWithAnObserverOfThePort) {
  constexpr std::int64_t kWidth = 5 * kMs;
  struct Pulse {
    std::uint8_t value;
    std::int64_t called;
    portio_pulse_times times;
  };
  std::vector<Pulse> pulses;
  Observer observer;
  for (std::uint8_t value = 1; value <= 8; ++value) {
    Pulse pulse{value, Now(), {}};
    const unsigned flags = value % 2 == 0 ? PORTIO_PULSE_NOWAIT : 0u;
    ASSERT_EQ(portio_port_pulse(port_, PORTIO_REGISTER_DATA, value, 0, kWidth, flags, &pulse.times),
              0);
    if (flags != 0) {
      ASSERT_EQ(portio_port_wait_pulse(port_, &pulse.times), 0);
    }
    pulses.push_back(pulse);
  }
  const std::vector<Seen> seen = observer.Stop();

  // The clock is one for all threads; a store may show a few nanoseconds
  // after the stamp that follows it.
  constexpr std::int64_t kStoreVisible = 1'000;
  int checked = 0;
  for (const Pulse& pulse : pulses) {
    SCOPED_TRACE("pulse of " + std::to_string(pulse.value));
    EXPECT_LT(pulse.called, pulse.times.start_ns);
    EXPECT_GE(pulse.times.end_ns - pulse.times.start_ns, kWidth);
    if (&pulse != &pulses.front()) {
      EXPECT_LT((&pulse - 1)->times.end_ns, pulse.times.start_ns);
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (seen[i].value != pulse.value) {
        continue;
      }
      EXPECT_GE(seen[i].already, pulse.called);
      EXPECT_LE(seen[i].not_yet, pulse.times.start_ns + kStoreVisible);
      if (i + 1 < seen.size() && seen[i + 1].value == 0) {
        // Never early: the rest value came after start + width.
        EXPECT_GE(seen[i + 1].already, pulse.times.start_ns + kWidth);
        EXPECT_LE(seen[i + 1].not_yet, pulse.times.end_ns + kStoreVisible);
        ++checked;
      }
    }
  }
  // A machine may keep the observer from its CPU for a whole pulse now and
  // then, never for all of them.
  EXPECT_GT(checked, 0);
}

TEST_F(PulseTest, NotBlockingPulseEndedByTheNextCallAndByAWrite) {
  const std::int64_t called = Now();
  ASSERT_EQ(portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x11, 0x00, 30 * kMs,
                              PORTIO_PULSE_NOWAIT, nullptr),
            0);
  portio_pulse_times second{};
  ASSERT_EQ(portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x22, 0x00, 2 * kMs, 0, &second), 0);
  EXPECT_GE(second.start_ns, called + 30 * kMs);

  ASSERT_EQ(portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x33, 0x00, 30 * kMs,
                              PORTIO_PULSE_NOWAIT, nullptr),
            0);
  const std::int64_t third = Now();
  ASSERT_EQ(portio_port_write(port_, PORTIO_REGISTER_DATA, 0x44), 0);
  EXPECT_GE(Now(), third + 30 * kMs);

  EXPECT_EQ(NewTrace(), (std::vector<std::string>{
                            "out 0x378 0x11", "out 0x378 0x00", "out 0x378 0x22", "out 0x378 0x00",
                            "out 0x378 0x33", "out 0x378 0x00", "out 0x378 0x44"}));
}

// A pin train whose rest another program changes between two pulses: the
// next pulse starts from the lines as they are, and each entry says what
// was written.
TEST_F(PulseTest, TrainTakesTheLinesAsTheyAreAtEachPulse) {
  ASSERT_EQ(portio_port_write(port_, PORTIO_REGISTER_DATA, 0x04), 0);  // pin 4 high
  SkipTrace();
  portio_port* other = portio_port_open("0x378", PORTIO_BACKEND_SIM);
  ASSERT_NE(other, nullptr);
  const unsigned pins[] = {2};
  const int levels[] = {1};
  portio_train_pulse pulses[3]{};
  ASSERT_EQ(portio_port_pulse_pins_train(port_, pins, levels, 1, 2 * kMs, 60 * kMs, 3,
                                         PORTIO_PULSE_NOWAIT, pulses),
            0)
      << portio_error_message();
  while (portio_port_train_made(port_) < 1) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(portio_port_write(other, PORTIO_REGISTER_DATA, 0x00), 0);  // pin 4 lowered
  portio_port_close(other);
  portio_pulse_times last{};
  ASSERT_EQ(portio_port_wait_pulse(port_, &last), 0);

  EXPECT_EQ(portio_port_train_made(port_), 3);
  EXPECT_EQ(NewTrace(), (std::vector<std::string>{
                            "in 0x378 0x04", "out 0x378 0x05", "out 0x378 0x04", "out 0x378 0x00",
                            "in 0x378 0x00", "out 0x378 0x01", "out 0x378 0x00", "in 0x378 0x00",
                            "out 0x378 0x01", "out 0x378 0x00"}));
  const int expected[3][4] = {{0x05, 0x04, -1, -1}, {0x01, 0x00, -1, -1}, {0x01, 0x00, -1, -1}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pulses[i].data_value, expected[i][0]);
    EXPECT_EQ(pulses[i].data_rest, expected[i][1]);
    EXPECT_EQ(pulses[i].control_value, expected[i][2]);
    EXPECT_EQ(pulses[i].control_rest, expected[i][3]);
    EXPECT_GE(pulses[i].end_ns - pulses[i].start_ns, 2 * kMs);
  }
  // One time line: each start a period after the first, within a spin.
  EXPECT_GE(pulses[2].start_ns - pulses[0].start_ns, 120 * kMs);
  EXPECT_LT(pulses[2].start_ns - pulses[0].start_ns, 121 * kMs);
  EXPECT_EQ(last.start_ns, pulses[2].start_ns);
}

TEST_F(PulseTest, StoppedTrainEndsItsPulseOnTimeAndSaysHowManyWereMade) {
  portio_train_pulse pulses[5]{};
  ASSERT_EQ(portio_port_pulse_train(port_, PORTIO_REGISTER_DATA, 0x5A, 0x00, 20 * kMs, 100 * kMs, 5,
                                    PORTIO_PULSE_NOWAIT, pulses),
            0);
  std::this_thread::sleep_for(std::chrono::milliseconds(110));  // in the second pulse
  ASSERT_EQ(portio_port_stop_train(port_), 0);
  portio_pulse_times last{};
  ASSERT_EQ(portio_port_wait_pulse(port_, &last), 0);

  EXPECT_EQ(portio_port_train_made(port_), 2);
  EXPECT_GE(last.end_ns - last.start_ns, 20 * kMs);
  EXPECT_EQ(SimData(), 0x00);
  EXPECT_EQ(NewTrace(), (std::vector<std::string>{"out 0x378 0x5a", "out 0x378 0x00",
                                                  "out 0x378 0x5a", "out 0x378 0x00"}));
}

TEST_F(PulseTest, CloseEndsARunningPulseWithItsRestValue) {
  const std::int64_t called = Now();
  ASSERT_EQ(portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x66, 0x00, 50 * kMs,
                              PORTIO_PULSE_NOWAIT, nullptr),
            0);
  portio_port_close(port_);
  port_ = nullptr;
  // On time, not cut short: the pulse keeps its width.
  EXPECT_GE(Now(), called + 50 * kMs);
  EXPECT_EQ(SimData(), 0x00);
  EXPECT_EQ(NewTrace(), (std::vector<std::string>{"out 0x378 0x66", "out 0x378 0x00"}));
}

// A long pulse ended early, from the thread that started it or while
// another thread is blocked in it: the rest value at once, the times of the
// real end.
TEST_F(PulseTest, EndPulseEndsARunningPulseNowWithItsRestValue) {
  const struct {
    const char* name;
    bool blocking;  // started by another thread, which waits in it
  } cases[] = {{"not blocking", false}, {"blocking, in another thread", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SkipTrace();
    const std::int64_t called = Now();
    portio_pulse_times times{};
    int blocked_result = -1;
    std::thread blocked;
    if (c.blocking) {
      blocked = std::thread([&] {
        blocked_result =
            portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x5A, 0x0F, 60'000 * kMs, 0, &times);
      });
      while (portio_port_busy_until(port_) == 0 || SimData() != 0x5A) {
        std::this_thread::yield();
      }
    } else {
      ASSERT_EQ(portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x5A, 0x0F, 60'000 * kMs,
                                  PORTIO_PULSE_NOWAIT, nullptr),
                0);
    }
    EXPECT_EQ(portio_port_end_pulse(port_), 1) << portio_error_message();
    EXPECT_EQ(SimData(), 0x0F);
    if (c.blocking) {
      blocked.join();
      EXPECT_EQ(blocked_result, 0);
    } else {
      ASSERT_EQ(portio_port_wait_pulse(port_, &times), 0);
    }
    EXPECT_GT(times.start_ns, called);
    EXPECT_LT(times.end_ns - times.start_ns, 30'000 * kMs);
    EXPECT_EQ(NewTrace(), (std::vector<std::string>{"out 0x378 0x5a", "out 0x378 0x0f"}));
    EXPECT_EQ(portio_port_busy_until(port_), 0);
  }
}

TEST_F(PulseTest, EndPulseWithNoneRunningWritesNothing) {
  portio_port* fresh = portio_port_open("0x278", PORTIO_BACKEND_SIM);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(portio_port_end_pulse(fresh), 0);  // no pulse ever
  EXPECT_EQ(portio_port_busy_until(fresh), 0);
  portio_port_close(fresh);
  ASSERT_EQ(portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x01, 0x00, kMs, 0, nullptr), 0);
  SkipTrace();
  EXPECT_EQ(portio_port_end_pulse(port_), 0);  // its pulse is over
  EXPECT_EQ(portio_error_kind(), PORTIO_OK);
  EXPECT_EQ(portio_port_end_pulse(nullptr), -1);
  EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID);
  EXPECT_EQ(NewTrace(), std::vector<std::string>{});
}

// What a call told not to wait meets: a running pulse, then the gap after
// it, then a free port.
TEST_F(PulseTest, WriteNowaitFailsAtOnceWhileAPulseOrItsGapHoldsThePort) {
  const unsigned pin[] = {2};
  const int level[] = {1};
  const struct {
    const char* name;
    std::function<int()> call;
  } calls[] = {
      {"write",
       [&] {
         return portio_port_write_flags(port_, PORTIO_REGISTER_DATA, 0x44, PORTIO_WRITE_NOWAIT);
       }},
      {"pulse",
       [&] {
         return portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x44, 0x00, kMs,
                                  PORTIO_WRITE_NOWAIT | PORTIO_PULSE_NOWAIT, nullptr);
       }},
      {"pin pulse",
       [&] {
         return portio_port_pulse_pins(port_, pin, level, 1, kMs, PORTIO_WRITE_NOWAIT, nullptr);
       }},
  };
  ASSERT_EQ(portio_port_set_pulse_gap(port_, 60'000 * kMs), 0);
  ASSERT_EQ(portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x5A, 0x00, 60'000 * kMs,
                              PORTIO_PULSE_NOWAIT, nullptr),
            0);
  const std::int64_t deadline = portio_port_busy_until(port_);
  EXPECT_GT(deadline, Now() + 50'000 * kMs);
  for (const auto& c : calls) {
    SCOPED_TRACE(std::string("during the pulse: ") + c.name);
    EXPECT_EQ(c.call(), -1);
    EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_PULSE_RUNNING) << portio_error_message();
  }
  ASSERT_EQ(portio_port_end_pulse(port_), 1);
  portio_pulse_times ended{};
  ASSERT_EQ(portio_port_wait_pulse(port_, &ended), 0);
  EXPECT_EQ(portio_port_busy_until(port_), ended.end_ns + 60'000 * kMs);
  for (const auto& c : calls) {
    SCOPED_TRACE(std::string("during the gap: ") + c.name);
    EXPECT_EQ(c.call(), -1);
    EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_PULSE_RUNNING);
  }
  ASSERT_EQ(portio_port_set_pulse_gap(port_, 0), 0);
  EXPECT_EQ(portio_port_busy_until(port_), 0);
  EXPECT_EQ(calls[0].call(), 0) << portio_error_message();
  EXPECT_EQ(portio_port_write_flags(port_, PORTIO_REGISTER_DATA, 0x45, 0), 0);
  EXPECT_EQ(portio_port_write_flags(port_, PORTIO_REGISTER_DATA, 0x46, 0x4), -1);
  EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID);
  EXPECT_EQ(NewTrace(), (std::vector<std::string>{"out 0x378 0x5a", "out 0x378 0x00",
                                                  "out 0x378 0x44", "out 0x378 0x45"}));
}

// The port's file changed while the port is open: the pulse thread's access
// to a file cut to nothing is an I/O error, not the end of the process, and
// a pulse on a file no longer under its name is refused before it starts.
TEST_F(PulseTest, APulseOnAFileChangedUnderItFailsWithAnIoError) {
  const std::string sim = PulseWorld::Dir().File("sim");
  const struct {
    const char* name;
    bool during_pulse;  // changed while a pulse not waited for runs
    std::function<void()> change;
  } cases[] = {
      {"cut to nothing during the pulse", true, [&] { ASSERT_EQ(::truncate(sim.c_str(), 0), 0); }},
      {"deleted before the pulse", false, [&] { ASSERT_EQ(::unlink(sim.c_str()), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int result = 0;
    if (c.during_pulse) {
      ASSERT_EQ(portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x5A, 0x00, 100 * kMs,
                                  PORTIO_PULSE_NOWAIT, nullptr),
                0);
      c.change();
      result = portio_port_wait_pulse(port_, nullptr);
    } else {
      c.change();
      result = portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x5A, 0x00, kMs, 0, nullptr);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_IO) << portio_error_message();
    EXPECT_THAT(portio_error_message(), ::testing::HasSubstr(sim));
    // A fresh file for the next case and test.
    portio_port_close(port_);
    ::unlink(sim.c_str());
    port_ = portio_port_open("0x378", PORTIO_BACKEND_SIM);
    ASSERT_NE(port_, nullptr) << portio_error_message();
  }
}

// Once the port has its thread, that thread hears the file's news while it
// waits, and the look before a pulse makes no call of its own: a file
// replaced then is still found, by the first pulse after the thread woke to it.
TEST_F(PulseTest, AFileReplacedWhileThePortsThreadListensIsFoundByALaterPulse) {
  const std::string sim = PulseWorld::Dir().File("sim");
  const std::string other = PulseWorld::Dir().File("other-sim");
  ASSERT_EQ(
      portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x5A, 0x00, kMs, PORTIO_PULSE_NOWAIT, nullptr),
      0);
  ASSERT_EQ(portio_port_wait_pulse(port_, nullptr), 0);
  ASSERT_EQ(portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x5A, 0x00, 10'000, 0, nullptr), 0)
      << portio_error_message();
  (void)portio::SimPortFile::Open(other);
  ASSERT_EQ(::rename(other.c_str(), sim.c_str()), 0);
  int result = 0;
  const std::int64_t give_up = Now() + 10'000 * kMs;
  while (result == 0 && Now() < give_up) {
    result = portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x5A, 0x00, 10'000, 0, nullptr);
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_IO) << portio_error_message();
  EXPECT_THAT(portio_error_message(), ::testing::HasSubstr("was replaced by another"));
  // Every look after says so too.
  EXPECT_EQ(portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x5A, 0x00, 10'000, 0, nullptr), -1);
  portio_port_close(port_);
  ::unlink(sim.c_str());
  port_ = portio_port_open("0x378", PORTIO_BACKEND_SIM);
  ASSERT_NE(port_, nullptr) << portio_error_message();
}

TEST_F(PulseTest, GapHoldsTheNextPulseAndWrites) {
  ASSERT_EQ(portio_port_set_pulse_gap(port_, 20 * kMs), 0);
  portio_pulse_times first{};
  portio_pulse_times second{};
  ASSERT_EQ(portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x01, 0x00, kMs, 0, &first), 0);
  ASSERT_EQ(
      portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x01, 0x00, kMs, PORTIO_PULSE_NOWAIT, nullptr),
      0);
  ASSERT_EQ(portio_port_wait_pulse(port_, &second), 0);
  EXPECT_GE(second.start_ns - first.end_ns, 20 * kMs);

  ASSERT_EQ(portio_port_write(port_, PORTIO_REGISTER_DATA, 0x02), 0);
  EXPECT_GE(Now() - second.end_ns, 20 * kMs);

  ASSERT_EQ(portio_port_set_pulse_gap(port_, 0), 0);
  portio_pulse_times third{};
  ASSERT_EQ(portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x01, 0x00, kMs, 0, &third), 0);
  EXPECT_EQ(NewTrace(), (std::vector<std::string>{
                            "out 0x378 0x01", "out 0x378 0x00", "out 0x378 0x01", "out 0x378 0x00",
                            "out 0x378 0x02", "out 0x378 0x01", "out 0x378 0x00"}));
}

TEST_F(PulseTest, SignalsDoNotShortenABlockingPulse) {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &saved), 0);  // no SA_RESTART
  const itimerval every_ms{{0, 1000}, {0, 1000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every_ms, nullptr), 0);
  portio_pulse_times times{};
  const int result =
      portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x77, 0x00, 20 * kMs, 0, &times);
  const itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &saved, nullptr);

  ASSERT_EQ(result, 0) << portio_error_message();
  EXPECT_GE(times.end_ns - times.start_ns, 20 * kMs);
  EXPECT_EQ(NewTrace(), (std::vector<std::string>{"out 0x378 0x77", "out 0x378 0x00"}));
}

// Runs body in a child process; its exit status is the body's result. A
// child that hangs is ended by SIGALRM after 10 s.
int InChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(10);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int ThreadPolicy() {
  int policy = -1;
  sched_param param{};
  pthread_getschedparam(pthread_self(), &policy, &param);
  return policy;
}

// A cancel already pending when a call begins: the call's own system
// calls that are cancellation points (the open's open(), the first pulse's
// look at the file) must not act on it, or the thread would be unwound
// through the C boundary and the process aborted.
TEST_F(PulseTest, ACancelPendingAtACallTakesEffectAfterIt) {
  const int result = InChild([] {
    std::atomic<int> reached{0};
    pthread_t thread{};
    pthread_create(
        &thread, nullptr,
        [](void* argument) -> void* {
          auto& step = *static_cast<std::atomic<int>*>(argument);
          int previous = 0;
          pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
          pthread_cancel(pthread_self());
          pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &previous);
          portio_port* port = portio_port_open("0x378", PORTIO_BACKEND_SIM);
          step = port == nullptr ? -1 : 1;
          if (port != nullptr &&
              portio_port_pulse(port, PORTIO_REGISTER_DATA, 0x33, 0x00, kMs, 0, nullptr) == 0) {
            step = 2;
          }
          portio_port_close(port);
          step = step == 2 ? 3 : -1;
          for (;;) {
            ::pause();  // a cancellation point
          }
        },
        &reached);
    void* ended = nullptr;
    pthread_join(thread, &ended);
    return ended == PTHREAD_CANCELED && reached == 3 ? 0 : 12;
  });
  EXPECT_EQ(result, 0) << "134: aborted inside a call; 12: a call failed";
}

TEST_F(PulseTest, RealTimeWhereAllowedAndPutBackAfter) {
  const sched_param probe{.sched_priority = 1};
  const bool allowed = sched_setscheduler(0, SCHED_FIFO, &probe) == 0;
  const sched_param normal{.sched_priority = 0};
  sched_setscheduler(0, SCHED_OTHER, &normal);
  if (!allowed) {
    GTEST_SKIP() << "this process may not use SCHED_FIFO; the refused case is tested below";
  }
  const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  portio_pulse_times times{};
  ASSERT_EQ(portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0x01, 0x00, kMs, 0, &times), 0);
  EXPECT_EQ(times.realtime, 1);
  EXPECT_EQ(ThreadPolicy(), SCHED_OTHER);
  EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), slack);
}

// Without CAP_SYS_NICE and with RLIMIT_RTPRIO 0 (the case of a normal
// user), as the test runs as root in CI.
bool RefuseRealTime() {
  const rlimit none{0, 0};
  if (setrlimit(RLIMIT_RTPRIO, &none) != 0) {
    return false;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) {
    return false;
  }
  for (auto& set : data) {
    set.effective &= ~(1u << CAP_SYS_NICE);
    set.permitted &= ~(1u << CAP_SYS_NICE);
    set.inheritable &= ~(1u << CAP_SYS_NICE);
  }
  if (syscall(SYS_capset, &header, data) != 0) {
    return false;
  }
  const sched_param probe{.sched_priority = 1};
  return sched_setscheduler(0, SCHED_FIFO, &probe) != 0;
}

TEST_F(PulseTest, RefusedRealTimeStillPulses) {
  const int result = InChild([] {
    if (!RefuseRealTime()) {
      return 10;
    }
    portio_port* port = portio_port_open("0x378", PORTIO_BACKEND_SIM);
    portio_pulse_times blocking{};
    portio_pulse_times not_blocking{};
    if (port == nullptr ||
        portio_port_pulse(port, PORTIO_REGISTER_DATA, 0x99, 0x00, 2 * kMs, 0, &blocking) != 0 ||
        portio_port_pulse(port, PORTIO_REGISTER_DATA, 0x9A, 0x00, 2 * kMs, PORTIO_PULSE_NOWAIT,
                          nullptr) != 0 ||
        portio_port_wait_pulse(port, &not_blocking) != 0) {
      return 11;
    }
    portio_port_close(port);
    if (blocking.realtime != 0 || not_blocking.realtime != 0) {
      return 12;
    }
    const bool widths = blocking.end_ns - blocking.start_ns >= 2 * kMs &&
                        not_blocking.end_ns - not_blocking.start_ns >= 2 * kMs;
    return widths && ThreadPolicy() == SCHED_OTHER ? 0 : 13;
  });
  EXPECT_EQ(result, 0) << "10: could not refuse, 11: a call failed, 12: ran real-time, "
                          "13: widths or policy";
  EXPECT_EQ(NewTrace(), (std::vector<std::string>{"out 0x378 0x99", "out 0x378 0x00",
                                                  "out 0x378 0x9a", "out 0x378 0x00"}));
}

// The trace's next line cannot be written (ulimit -f at its size): each
// pulse's value reached the port, so its rest value does too, and the call
// reports "after the access".
TEST_F(PulseTest, TraceFailingAfterTheFirstWriteStillWritesTheRest) {
  const std::size_t size = lpt_test::ReadFile(TracePath()).size();
  for (const unsigned flags : {0u, PORTIO_PULSE_NOWAIT}) {
    SCOPED_TRACE(flags == 0 ? "blocking" : "not blocking");
    const int result = InChild([&] {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{size, size};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return 10;
      }
      portio_port* port = portio_port_open("0x378", PORTIO_BACKEND_SIM);
      const std::int64_t called = Now();
      if (port == nullptr ||
          portio_port_pulse(port, PORTIO_REGISTER_DATA, 0xC3, 0x00, 5 * kMs, flags, nullptr) !=
              -1 ||
          portio_error_kind() != PORTIO_ERROR_AFTER_ACCESS) {
        return 11;
      }
      // Returned after the rest value, on time.
      const bool on_time = Now() >= called + 5 * kMs;
      const std::uint8_t data =
          portio::SimPortFile::Open(PulseWorld::Dir().File("sim")).Read(0x378);
      portio_port_close(port);
      return data == 0x00 && on_time ? 0 : 12;
    });
    EXPECT_EQ(result, 0) << "10: no limit, 11: the call's result, 12: the rest or its time";
    EXPECT_EQ(SimData(), 0x00);
  }
  EXPECT_EQ(NewTrace(), std::vector<std::string>{});
}

// A program that returns from main while a pulse that does not block runs
// (this test program, started again with kReturnDuringAPulse): the pulse
// ends on time, its rest value on the port and in the trace.
constexpr const char* kReturnDuringAPulse = "--return-during-a-pulse";

// folder: the trace's folder, missing at the start: the first pulse fails
// (its trace cannot be opened), the folder is made, then the pulse is made.
int ReturnDuringAPulse(const char* folder) {
  portio_port* port = portio_port_open("0x378", PORTIO_BACKEND_SIM);
  if (port == nullptr) {
    return 10;
  }
  if (folder != nullptr) {
    if (portio_port_pulse(port, PORTIO_REGISTER_DATA, 0xEE, 0x00, kMs, 0, nullptr) != -1 ||
        ::mkdir(folder, 0700) != 0) {
      return 12;
    }
  }
  if (portio_port_pulse(port, PORTIO_REGISTER_DATA, 0xEE, 0x00, 50 * kMs, PORTIO_PULSE_NOWAIT,
                        nullptr) != 0) {
    return 11;
  }
  return 0;
}

TEST_F(PulseTest, ReturnFromMainDuringAPulseWritesTheRestValue) {
  const std::string late = PulseWorld::Dir().File("late");
  const struct {
    const char* name;
    std::string trace;
    std::vector<std::string> arguments;
  } cases[] = {
      {"trace there from the start", TracePath(), {}},
      {"trace folder made after a first pulse failed", late + "/trace", {late}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> command{std::filesystem::read_symlink("/proc/self/exe").string(),
                                     kReturnDuringAPulse};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    SkipTrace();
    const auto result = lpt_test::RunProcess(
        command, {{"PORTIO_SIM_FILE", PulseWorld::Dir().File("sim")}, {"PORTIO_TRACE", c.trace}});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(SimData(), 0x00);
    const std::vector<std::string> lines =
        c.trace == TracePath() ? NewTrace() : Lines(lpt_test::ReadFile(c.trace));
    EXPECT_EQ(lines, (std::vector<std::string>{"out 0x378 0xee", "out 0x378 0x00"}));
  }
}

// One rule for a child's copy of a port, before the parent's first pulse on
// it as after: it is refused every access and may only be closed.
TEST_F(PulseTest, AChildMayNotDriveAnInheritedPortBeforeOrAfterAPulse) {
  const unsigned pin[] = {2};
  const int level[] = {1};
  for (const bool after_a_pulse : {false, true}) {
    SCOPED_TRACE(after_a_pulse ? "after a pulse" : "before any pulse");
    portio_port* inherited = portio_port_open("0x278", PORTIO_BACKEND_SIM);
    ASSERT_NE(inherited, nullptr);
    if (after_a_pulse) {
      ASSERT_EQ(portio_port_pulse(inherited, PORTIO_REGISTER_DATA, 0x01, 0x00, kMs, 0, nullptr), 0);
    }
    SkipTrace();
    const int result = InChild([&] {
      const std::function<int()> calls[] = {
          [&] { return portio_port_write(inherited, PORTIO_REGISTER_DATA, 0x42); },
          [&] { return portio_port_read(inherited, PORTIO_REGISTER_DATA); },
          [&] { return portio_port_set_pins(inherited, pin, level, 1); },
          [&] { return portio_port_get_pin(inherited, 2); },
          [&] {
            return portio_port_pulse(inherited, PORTIO_REGISTER_DATA, 0x42, 0, kMs, 0, nullptr);
          },
      };
      int refused = 0;
      for (const auto& call : calls) {
        refused += call() == -1 && portio_error_kind() == PORTIO_ERROR_INVALID ? 1 : 0;
      }
      const bool named = portio_port_base(inherited) == 0x278;
      portio_port_close(inherited);
      return refused == 5 && named ? 0 : 20 + refused;
    });
    EXPECT_EQ(result, 0) << "20 + the calls refused";
    EXPECT_EQ(NewTrace(), std::vector<std::string>{}) << "the child reached the port";
    EXPECT_EQ(portio_port_write(inherited, PORTIO_REGISTER_DATA, 0x00), 0) << "the parent's own";
    portio_port_close(inherited);
  }
}

// fork() while a pulse runs: the child's copy of the port refuses pulses
// and writes instead of waiting for a pulse that is not its own, and closes
// without touching it; the parent's pulse ends as it would.
TEST_F(PulseTest, AChildClosesAnInheritedPortButCannotPulseOnIt) {
  ASSERT_EQ(portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0xAA, 0x00, 100 * kMs,
                              PORTIO_PULSE_NOWAIT, nullptr),
            0);
  const int result = InChild([&] {
    const bool refused =
        portio_port_pulse(port_, PORTIO_REGISTER_DATA, 0xBB, 0x00, kMs, 0, nullptr) == -1 &&
        portio_error_kind() == PORTIO_ERROR_INVALID &&
        portio_port_write(port_, PORTIO_REGISTER_DATA, 0xBC) == -1 &&
        portio_error_kind() == PORTIO_ERROR_INVALID;
    portio_port_close(port_);
    return refused ? 0 : 11;
  });
  EXPECT_EQ(result, 0) << "11: the child's copy drove the port, 142: it hung";
  portio_pulse_times times{};
  ASSERT_EQ(portio_port_wait_pulse(port_, &times), 0);
  EXPECT_GE(times.end_ns - times.start_ns, 100 * kMs);
  EXPECT_EQ(NewTrace(), (std::vector<std::string>{"out 0x378 0xaa", "out 0x378 0x00"}));
}

// A program that closes every descriptor it did not open itself, as a
// daemon does, the port's thread's among them: a pulse running then still
// ends with its rest value, and the port still closes, where the thread
// waited for a timer that was gone and the close waited for the thread.
TEST_F(PulseTest, APortWhoseThreadsDescriptorsWereClosedStillEndsItsPulseAndCloses) {
#if defined(__SANITIZE_THREAD__)
  // The child closes descriptors the port's thread is using, on purpose:
  // ThreadSanitizer rightly reports that as a race of the program's.
  GTEST_SKIP() << "closes the library's descriptors under its thread";
#endif
  struct Case {
    const char* name;
    std::int64_t width;  // the pulse running when the descriptors go; 0: none
  };
  for (const Case& c : {Case{"the thread idle", 0}, Case{"a pulse running", 50 * kMs}}) {
    SCOPED_TRACE(c.name);
    const int result = InChild([&] {
      portio_port* port = portio_port_open("0x378", PORTIO_BACKEND_SIM);
      if (port == nullptr ||
          portio_port_pulse(port, PORTIO_REGISTER_DATA, 0x11, 0x00, kMs, 0, nullptr) != 0) {
        return 10;
      }
      if (c.width > 0 && portio_port_pulse(port, PORTIO_REGISTER_DATA, 0x22, 0x00, c.width,
                                           PORTIO_PULSE_NOWAIT, nullptr) != 0) {
        return 11;
      }
      for (int fd = 3; fd < 1024; ++fd) {
        ::close(fd);
      }
      if (c.width > 0) {
        // The trace's descriptor went too: the pulse may end with its error.
        portio_port_wait_pulse(port, nullptr);
        if (SimData() != 0x00) {
          return 12;
        }
      }
      portio_port_close(port);
      return 0;
    });
    EXPECT_EQ(result, 0) << "12: the pulse's value stayed on the lines, 142: the close hung";
  }
}

// A thread cancelled inside a call that waits: the call is no cancellation
// point, so it ends as it would have (a pulse on time with its rest value, a
// waiting write made after the pulse) and the thread ends at its next
// cancellation point, instead of an abort with the pulse's value left on the
// lines.
TEST_F(PulseTest, ACancelledThreadEndsItsCallFirst) {
  const unsigned input[] = {10};
  const struct {
    const char* name;
    bool pulse_first;  // a pulse of another thread for the call to wait for
    std::function<int(portio_port*)> call;
    std::uint8_t lines_after;
  } cases[] = {
      {"blocking pulse", false,
       [](portio_port* port) {
         return portio_port_pulse(port, PORTIO_REGISTER_DATA, 0x5A, 0x00, 200 * kMs, 0, nullptr);
       },
       0x00},
      {"waiting write", true,
       [](portio_port* port) { return portio_port_write(port, PORTIO_REGISTER_DATA, 0x11); }, 0x11},
      {"wait for a change", false,
       [&](portio_port* port) {
         int levels[] = {-1};
         return portio_port_wait_change(port, input, levels, 1, 200 * kMs, kMs, nullptr) < 0 ? -1
                                                                                             : 0;
       },
       0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int result = InChild([&] {
      portio_port* port = portio_port_open("0x378", PORTIO_BACKEND_SIM);
      if (port == nullptr || portio_port_write(port, PORTIO_REGISTER_DATA, 0x00) != 0) return 10;
      if (c.pulse_first && portio_port_pulse(port, PORTIO_REGISTER_DATA, 0x77, 0x00, 200 * kMs,
                                             PORTIO_PULSE_NOWAIT, nullptr) != 0) {
        return 11;
      }
      struct Call {
        portio_port* port;
        const std::function<int(portio_port*)>* call;
        std::atomic<int> result{-2};
      } call{port, &c.call};
      pthread_t thread{};
      pthread_create(
          &thread, nullptr,
          [](void* argument) -> void* {
            auto* made = static_cast<Call*>(argument);
            made->result = (*made->call)(made->port);
            for (;;) {
              ::pause();  // a cancellation point
            }
          },
          &call);
      ::usleep(50'000);
      pthread_cancel(thread);
      void* ended = nullptr;
      pthread_join(thread, &ended);
      const bool sound = ended == PTHREAD_CANCELED && call.result == 0 &&
                         portio_port_read(port, PORTIO_REGISTER_DATA) == c.lines_after;
      portio_port_close(port);
      return sound ? 0 : 12;
    });
    EXPECT_EQ(result, 0) << "134: aborted; 12: the call failed or left the lines wrong";
    EXPECT_EQ(SimData(), c.lines_after);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == kReturnDuringAPulse) {
    return ReturnDuringAPulse(argc == 3 ? argv[2] : nullptr);
  }
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new PulseWorld);
  const int result = RUN_ALL_TESTS();
  delete &PulseWorld::Dir();
  return result;
}
