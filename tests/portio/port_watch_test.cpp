// Watches of the input pins through the public API on the simulated port,
// driven from the board's side as a device would drive them.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "port_api_fixture.hpp"
#include "portio/port.h"

namespace {

using PortWatchTest = lpt_test::PortApiTest;

// Closes the watch on leaving the scope, also when a failed ASSERT returns early. Declared after
// the port's closer, it is destroyed first, so the watch is closed before its port. A copy would
// close the same handle twice.
struct Watch {
  struct portio_watch* watch;
  ~Watch() { portio_watch_close(watch); }
};
struct Board {
  struct portio_board* board;
  ~Board() { portio_board_close(board); }
};

// Every event up to the first quiet stretch of `quiet`.
std::vector<portio_event> Drain(struct portio_watch* watch, std::int64_t quiet = 200'000'000) {
  std::vector<portio_event> taken;
  portio_event event{};
  // The quiet time starts anew with each event, so the whole drain has no fixed limit. Any result
  // but 1 ends it, a failure as well as a timeout.
  while (portio_watch_wait(watch, &event, quiet) == 1) {
    taken.push_back(event);
  }
  return taken;
}

TEST_F(PortWatchTest, SpinSeesEveryEdgeOfABoardPulseTrainWithItsTime) {
  lpt_test::PortCloser port{OpenSim()};
  // A second handle on the simulated port plays the device: it drives pin 10, which is an input on
  // the port's side.
  Board board{portio_board_open("0x378", PORTIO_BACKEND_SIM)};
  ASSERT_NE(board.board, nullptr) << portio_error_message();
  const unsigned pins[] = {10};
  Watch watch{portio_watch_open(port.port, pins, 1, PORTIO_EDGE_BOTH, PORTIO_WATCH_SPIN, nullptr)};
  ASSERT_NE(watch.watch, nullptr) << portio_error_message();
  int start = -1;
  ASSERT_EQ(portio_watch_levels(watch.watch, &start), 0);
  // The line starts low, so the first edge of the train is a rise.
  EXPECT_EQ(start, 0);

  const int high[] = {1};
  std::vector<portio_pulse_times> times(50);
  // Pulses of 50 µs, one every 200 µs: the 50 of them take about 10 ms and make 100 edges.
  ASSERT_EQ(portio_board_pulse_pins(board.board, pins, high, 1, 50'000, times.size(), 200'000,
                                    times.data()),
            0)
      << portio_error_message();

  // The events are taken only after the whole train, so the watch has to keep them until then.
  const std::vector<portio_event> taken = Drain(watch.watch);
  // Each edge seen or, on a loaded machine, counted as missed: never lost.
  std::uint64_t edges = 0;
  for (const portio_event& event : taken) {
    ASSERT_NE(event.kind, PORTIO_EVENT_OVERFLOW);
    // An event may stand for several edges, so the counts are added up and not the events: 50
    // pulses with a rise and a fall each give 100.
    edges += event.count;
  }
  EXPECT_EQ(edges, 100u);
  ASSERT_FALSE(taken.empty());
  // Missed edges use up sequence numbers too, so the last number is 100 even when fewer events
  // arrive.
  EXPECT_EQ(taken.back().sequence, 100u);
  // Only with one event for each edge do events 2i and 2i + 1 belong to pulse i, as its rise and
  // its fall.
  if (taken.size() == 100) {
    for (std::size_t i = 0; i < times.size(); ++i) {
      EXPECT_EQ(taken[2 * i].level, 1);
      // Each edge seen between the write before it and the write after it
      // (a pulse's times are taken just after its writes, so the edge may
      // be seen a little before them).
      EXPECT_LT(taken[2 * i].time_ns, times[i].end_ns);
      EXPECT_GT(taken[2 * i + 1].time_ns, times[i].start_ns);
      if (i > 0) {
        EXPECT_GT(taken[2 * i].time_ns, times[i - 1].end_ns);
      }
    }
  }
}

TEST_F(PortWatchTest, PollReportsThePulsesShorterThanItsIntervalAsMissed) {
  lpt_test::PortCloser port{OpenSim()};
  ::setenv("PORTIO_BACKEND", "sim", 1);
  // With the default backend the board takes its way from PORTIO_BACKEND, set just above.
  Board board{portio_board_open("0x378", PORTIO_BACKEND_DEFAULT)};
  ASSERT_NE(board.board, nullptr) << portio_error_message();
  const unsigned pins[] = {10, 12};
  portio_watch_options options{};
  // 200 ms is far longer than the 5 ms of activity below, so that all of it falls between two
  // readings.
  options.interval_ns = 200'000'000;
  Watch watch{
      portio_watch_open(port.port, pins, 2, PORTIO_EDGE_RISING, PORTIO_WATCH_POLL, &options)};
  ASSERT_NE(watch.watch, nullptr) << portio_error_message();
  EXPECT_EQ(portio_watch_get_mode(watch.watch), PORTIO_WATCH_POLL);

  // Five pulses of pin 10 and one rise of pin 12, all within 5 ms.
  const int high[] = {1};
  ASSERT_EQ(portio_board_pulse_pins(board.board, pins, high, 1, 100'000, 5, 1'000'000, nullptr), 0);
  // pins + 1 with a count of 1 is pin 12 alone; it stays high, so the next reading can see its
  // rise.
  ASSERT_EQ(portio_board_set_pins(board.board, pins + 1, high, 1), 0);

  // The quiet time spans three intervals, so a reading is due before the drain gives up; the
  // default of 200 ms is only one interval.
  const std::vector<portio_event> taken = Drain(watch.watch, 600'000'000);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].kind, PORTIO_EVENT_MISSED);
  EXPECT_EQ(taken[0].pin, 10u);
  // Only rises are watched, so five pulses count 5 and not 10. The level is 0 because the pin is
  // low again by the time it is read.
  EXPECT_EQ(taken[0].count, 5u);
  EXPECT_EQ(taken[0].level, 0);
  EXPECT_EQ(taken[1].kind, PORTIO_EVENT_EDGE);
  EXPECT_EQ(taken[1].pin, 12u);
  // The five missed rises took the numbers 1 to 5.
  EXPECT_EQ(taken[1].sequence, 6u);
  EXPECT_EQ(taken[0].time_ns, taken[1].time_ns) << "both in one reading";
}

TEST_F(PortWatchTest, AWaitEndsAtASignalAndAtACloseFromAnotherThread) {
  lpt_test::PortCloser port{OpenSim()};
  const unsigned pins[] = {10};
  portio_watch_options options{};
  options.interval_ns = 1'000'000;
  struct sigaction handler {};
  handler.sa_handler = [](int) {};
  handler.sa_flags = SA_RESTART;  // ends the wait all the same
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGUSR1, &handler, &saved), 0);

  {
    Watch watch{
        portio_watch_open(port.port, pins, 1, PORTIO_EDGE_BOTH, PORTIO_WATCH_POLL, &options)};
    ASSERT_NE(watch.watch, nullptr) << portio_error_message();
    const pthread_t waiter = ::pthread_self();
    std::thread signaller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::pthread_kill(waiter, SIGUSR1);
    });
    portio_event event{};
    // No timeout and no board activity: only the signal can end this wait.
    EXPECT_EQ(portio_watch_wait(watch.watch, &event, -1), -1);
    EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INTERRUPTED);
    EXPECT_STREQ(portio_error_message(), "The wait for an event was ended by a signal.");
    signaller.join();
  }
  ::sigaction(SIGUSR1, &saved, nullptr);

  // A bare pointer and not a Watch, because the test closes it by hand and a destructor would
  // close it again.
  struct portio_watch* watch =
      portio_watch_open(port.port, pins, 1, PORTIO_EDGE_BOTH, PORTIO_WATCH_POLL, &options);
  ASSERT_NE(watch, nullptr) << portio_error_message();
  // 2 is none of the results a wait gives in these tests, so it would show that the thread stored
  // nothing.
  std::atomic<int> result{2};
  std::atomic<int> kind{0};
  std::thread waiter([&] {
    portio_event event{};
    result = portio_watch_wait(watch, &event, -1);
    // Read in the thread whose call failed and straight after it, so that no other call comes
    // between.
    kind = portio_error_kind();
  });
  // Gives the other thread time to be inside the wait before the watch is closed under it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  portio_watch_close(watch);
  waiter.join();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(kind, PORTIO_ERROR_INTERRUPTED);
}

TEST_F(PortWatchTest, WrongWatchesAreRefusedWithTheirReason) {
  lpt_test::PortCloser port{OpenSim()};
  const unsigned status_pin[] = {10};
  const unsigned data_pin[] = {2};
  const unsigned twice[] = {11, 11};
  // Each row is wrong in one respect only, so the reason found in the message belongs to that
  // argument.
  const struct {
    const char* name;
    const unsigned* pins;
    std::size_t count;
    enum portio_edge edge;
    enum portio_watch_mode mode;
    const char* reason;
  } cases[] = {
      {"no pin", status_pin, 0, PORTIO_EDGE_BOTH, PORTIO_WATCH_SPIN, "Give from 1 to 17 pins"},
      {"a pin twice", twice, 2, PORTIO_EDGE_BOTH, PORTIO_WATCH_SPIN, "Pin 11 is given twice"},
      {"a data pin of an output port", data_pin, 1, PORTIO_EDGE_BOTH, PORTIO_WATCH_SPIN,
       "Pin 2 is a data line"},
      {"an edge that is none", status_pin, 1, static_cast<portio_edge>(0), PORTIO_WATCH_SPIN,
       "The edge 0 is none"},
      {"the interrupt of the simulated port", status_pin, 1, PORTIO_EDGE_RISING,
       PORTIO_WATCH_INTERRUPT, "The interrupt mode needs the port through ppdev"},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    EXPECT_EQ(portio_watch_open(port.port, test_case.pins, test_case.count, test_case.edge,
                                test_case.mode, nullptr),
              nullptr);
    EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID);
    EXPECT_NE(std::string(portio_error_message()).find(test_case.reason), std::string::npos)
        << portio_error_message();
  }
}

TEST_F(PortWatchTest, TheBoardDrivesTheSimulatedPortAlone) {
  for (const char* way : {"ppdev", "direct", "auto"}) {
    SCOPED_TRACE(way);
    ::setenv("PORTIO_BACKEND", way, 1);
    // Even auto is refused: the board does not fall back to the simulated port unless that is the
    // way asked for.
    EXPECT_EQ(portio_board_open("0x378", PORTIO_BACKEND_DEFAULT), nullptr);
    EXPECT_EQ(portio_error_kind(), PORTIO_ERROR_INVALID);
    EXPECT_NE(
        std::string(portio_error_message())
            .find(std::string("drives the simulated port only, and the way asked for is ") + way),
        std::string::npos)
        << portio_error_message();
  }
  // A way given as the argument is refused just as one from the environment is.
  EXPECT_EQ(portio_board_open("0x378", PORTIO_BACKEND_PPDEV), nullptr);
  ::unsetenv("PORTIO_BACKEND");

  Board board{portio_board_open("0x278", PORTIO_BACKEND_SIM)};
  ASSERT_NE(board.board, nullptr) << portio_error_message();
  const unsigned pins[] = {10, 11};
  const int levels[] = {0, 1};
  ASSERT_EQ(portio_board_set_pins(board.board, pins, levels, 2), 0);
  // Both pins give a clear bit: ACK low clears bit 6, and BUSY is inverted.
  EXPECT_EQ(Sim().Read(0x279), 0x00) << "BUSY high is bit 7 clear";
  const unsigned output[] = {2};
  // Pin 2 is driven by the port, so the board's side may not set it.
  EXPECT_EQ(portio_board_set_pins(board.board, output, levels, 1), -1);
  EXPECT_NE(std::string(portio_error_message()).find("Pin 2 is an output"), std::string::npos);
}

}  // namespace
