// portio_port_wait_change on the simulated port: the timeout, a change made
// by another process, and the levels it hands back.
#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "port_api_fixture.hpp"
#include "subprocess.hpp"

namespace {

using lpt_test::PortApiTest;
using lpt_test::PortCloser;
using namespace std::chrono_literals;

// The tests compare this time directly with the stamp that the wait hands back, so both must be on
// the same clock. Setting the system's time does not move CLOCK_MONOTONIC.
std::int64_t Now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // The cast comes before the multiplication, which would overflow where time_t has 32 bits.
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

constexpr std::int64_t kMillisecond = 1'000'000;

TEST_F(PortApiTest, WaitChangeEndsAtTheTimeoutWithTheLevelsRead) {
  struct portio_port* port = OpenSim();
  const PortCloser closer{port};
  // ACK is bit 6 as it stands; BUSY is bit 7 inverted, so the clear bit reads as high.
  Sim().Write(0x379, 0x40);  // ACK high, BUSY high
  Sim().Write(0x378, 0x01);  // D0 high
  const unsigned pins[] = {10, 11, 2};
  // A level of -1 says that none is known yet: the first reading fills it in and does not count as
  // a change, so the wait runs to its timeout and returns 0.
  int levels[] = {-1, -1, -1};
  std::int64_t when = 0;
  const std::int64_t start = Now();
  EXPECT_EQ(
      portio_port_wait_change(port, pins, levels, 3, 30 * kMillisecond, 5 * kMillisecond, &when), 0)
      << portio_error_message();
  // Only lower bounds are checked, as a loaded machine may wake the wait later.
  EXPECT_GE(Now() - start, 30 * kMillisecond);
  EXPECT_GE(when, start + 30 * kMillisecond);
  EXPECT_EQ(levels[0], 1);
  EXPECT_EQ(levels[1], 1);
  EXPECT_EQ(levels[2], 1);
  // A zero timeout reads once: each register behind the pins once.
  trace_start_ = lpt_test::ReadFile(TracePath()).size();
  // The first wait left its readings in levels, so all three pins match and the result is again 0.
  EXPECT_EQ(portio_port_wait_change(port, pins, levels, 3, 0, kMillisecond, nullptr), 0);
  // Three pins need two reads: 10 and 11 share the status register, and 2 is in the data register.
  EXPECT_EQ(TraceSince(), "in 0x379 0x40\nin 0x378 0x01\n");
}

TEST_F(PortApiTest, WaitChangeReturnsAtOnceForALevelAlreadyDifferent) {
  struct portio_port* port = OpenSim();
  const PortCloser closer{port};
  Sim().Write(0x379, 0x80);  // BUSY low, the others low
  const unsigned pins[] = {11, 10, 13};
  int levels[] = {1, 0, 1};
  // The result is the number of pins that differ from the level given: 11 and 13 were given as
  // high and read low, while 10 matches, which makes 2.
  EXPECT_EQ(portio_port_wait_change(port, pins, levels, 3, -1, kMillisecond, nullptr), 2);
  EXPECT_EQ(levels[0], 0);
  EXPECT_EQ(levels[1], 0);
  EXPECT_EQ(levels[2], 0);
}

TEST_F(PortApiTest, WaitChangeSeesAnotherProcessSetTheStatus) {
  struct portio_port* port = OpenSim();
  const PortCloser closer{port};
  Sim().Write(0x379, 0x00);  // BUSY high
  lpt_test::ProcessResult device;
  std::thread board([&] {
    std::this_thread::sleep_for(50ms);
    // The result is written in this thread and read only after the join, so the two threads never
    // use it at once.
    device = lpt_test::RunProcess({SIM_REGISTERS, sim_path_, "set", "0x379", "0x80"}, {});
  });
  const unsigned pins[] = {11};
  int levels[] = {1};
  std::int64_t when = 0;
  const std::int64_t start = Now();
  // The 10 s are only a limit for a change that is never seen; the wait should end soon after the
  // write.
  const int changed =
      portio_port_wait_change(port, pins, levels, 1, 10'000 * kMillisecond, kMillisecond, &when);
  board.join();
  // Checked first, to tell a helper that failed from a change that was missed.
  EXPECT_EQ(device.exit_status, 0) << device.err;
  EXPECT_EQ(changed, 1) << portio_error_message();
  EXPECT_EQ(levels[0], 0);
  EXPECT_GE(when - start, 50 * kMillisecond);
}

// The handler has to exist although it does nothing: the default action of SIGUSR1 ends the
// process.
void Nothing(int) {}

// A signal caught by a handler of the program interrupts the sleep
// (EINTR): the wait goes on to its timeout.
TEST_F(PortApiTest, WaitChangeGoesOnThroughASignal) {
  struct portio_port* port = OpenSim();
  const PortCloser closer{port};
  struct sigaction caught {};
  caught.sa_handler = Nothing;  // no SA_RESTART
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGUSR1, &caught, &before), 0);
  // Taken here because inside the lambda pthread_self would name the signalling thread.
  const pthread_t waiter = ::pthread_self();
  std::thread signaller([&] {
    std::this_thread::sleep_for(20ms);
    ::pthread_kill(waiter, SIGUSR1);
  });
  const unsigned pins[] = {11};
  int levels[] = {-1};
  const std::int64_t start = Now();
  // With 50 ms between readings, a signal sent after about 20 ms finds the wait asleep.
  const int changed = portio_port_wait_change(port, pins, levels, 1, 100 * kMillisecond,
                                              50 * kMillisecond, nullptr);
  // Measured before the join, so that time spent joining cannot make a short wait look long
  // enough.
  const std::int64_t waited = Now() - start;
  signaller.join();
  ::sigaction(SIGUSR1, &before, nullptr);
  EXPECT_EQ(changed, 0) << portio_error_message();
  EXPECT_GE(waited, 100 * kMillisecond);
}

TEST_F(PortApiTest, WaitChangeRefusesWhatItCannotWaitFor) {
  struct portio_port* port = OpenSim();
  const PortCloser closer{port};
  // Pin 20 comes into play only in the case that passes a count of 2.
  const unsigned pins[] = {11, 20};
  int levels[] = {0, 0};
  int strange[] = {2};
  const struct {
    const char* name;
    std::function<int()> call;
    const char* words;
  } cases[] = {
      {"no pins",
       [&] { return portio_port_wait_change(port, pins, levels, 0, 0, kMillisecond, nullptr); },
       "pins to wait for"},
      {"ground pin",
       [&] { return portio_port_wait_change(port, pins, levels, 2, 0, kMillisecond, nullptr); },
       "Pin 20 is a ground pin"},
      {"strange level",
       [&] { return portio_port_wait_change(port, pins, strange, 1, 0, kMillisecond, nullptr); },
       "The level 2 of pin 11 is not valid"},
      {"no interval", [&] { return portio_port_wait_change(port, pins, levels, 1, 0, 0, nullptr); },
       "The interval between readings"},
      {"no arrays",
       [&] { return portio_port_wait_change(port, nullptr, levels, 1, 0, kMillisecond, nullptr); },
       "NULL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), -1) << c.name;
    EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID) << c.name;
    EXPECT_NE(std::string(portio_error_message()).find(c.words), std::string::npos)
        << c.name << ": " << portio_error_message();
  }
  // Each refusal comes before the port is touched: none of the calls left a trace line.
  EXPECT_EQ(TraceSince(), "");
}

}  // namespace
