// Readings of the lines turned into events: literal sequences of register
// values (and the simulated port's counts of changes) against the events
// they must give.
#include "edge_detector.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "event_queue.hpp"

namespace {

using portio::events::EdgeDetector;
using portio::events::EdgeFilter;
using portio::events::Event;
using portio::events::EventKind;
using portio::events::EventQueue;
using portio::events::Events;
using portio::events::Reading;
using portio::events::WatchedLine;

// Pins 10 (ACK, bit 6), 11 (BUSY, bit 7, inverted) and 15 (ERROR, bit 3).
const WatchedLine kAck{10, 1, 6, false};
// The fields are pin, register offset (1 is the status register), bit and inversion. So status
// 0x80 is BUSY at level 0, and 0x00 is BUSY at level 1.
const WatchedLine kBusy{11, 1, 7, true};
const WatchedLine kError{15, 1, 3, false};

// A reading of the status register at time (µs), with the counts of
// changes of bits 6, 7 and 3 when counted.
struct Step {
  std::int64_t time_us;
  std::uint8_t status;
  // The counts are running totals as the port would keep them, not changes since the step before:
  // 1 and then 7 means six more changes. Rows that leave them out get 0.
  std::uint32_t ack_changes = 0;
  std::uint32_t busy_changes = 0;
  std::uint32_t error_changes = 0;
};

// The kind's number is the index into the names, so their order must stay that of EventKind. The
// time is cut to whole microseconds: an event at 5 ns prints as "at 0".
std::string Describe(const Event& event) {
  const char* const kinds[] = {"edge", "missed", "merged", "overflow"};
  return std::string(kinds[static_cast<int>(event.kind)]) + " pin " + std::to_string(event.pin) +
         " level " + std::to_string(event.level) + " x" + std::to_string(event.count) + " at " +
         std::to_string(event.time_ns / 1000) + " #" + std::to_string(event.sequence);
}

// Runs the steps through one detector and gives its events as text. The first step goes to Start,
// which only sets the levels to compare with and can report nothing. Each later step goes to Next,
// which adds to the same list, so the result is in the order of reporting.
std::vector<std::string> EventsOf(std::vector<WatchedLine> lines, EdgeFilter filter,
                                  std::int64_t debounce_us, bool counted,
                                  const std::vector<Step>& steps) {
  EdgeDetector detector(std::move(lines), filter, debounce_us * 1000);
  Events events;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    Reading reading;
    reading.time_ns = steps[i].time_us * 1000;
    reading.values[1] = steps[i].status;
    // Tells the detector whether the counts below mean anything. Without them it has only the
    // register values to compare.
    reading.has_counts = counted;
    reading.counts[1][6] = steps[i].ack_changes;
    reading.counts[1][7] = steps[i].busy_changes;
    reading.counts[1][3] = steps[i].error_changes;
    if (i == 0) {
      detector.Start(reading);
    } else {
      detector.Next(reading, events);
    }
  }
  std::vector<std::string> described;
  for (const Event& event : events) {
    described.push_back(Describe(event));
  }
  return described;
}

// From 0x80 both lines are low. 0xC0 raises ACK at 10, the same value at 20 gives nothing, 0x80
// drops ACK at 30, and 0x00 clears bit 7, which raises the inverted BUSY at 40.
TEST(EdgeDetector, EachChangeSeenIsOneEdgeOfItsFilter) {
  const std::vector<Step> press_and_release = {
      {0, 0x80}, {10, 0xC0}, {20, 0xC0}, {30, 0x80}, {40, 0x00}};
  // BUSY (pin 11) is inverted: bit 7 clear is the line high.
  EXPECT_EQ(EventsOf({kAck, kBusy}, EdgeFilter::kBoth, 0, false, press_and_release),
            (std::vector<std::string>{"edge pin 10 level 1 x1 at 10 #1",
                                      "edge pin 10 level 0 x1 at 30 #2",
                                      "edge pin 11 level 1 x1 at 40 #3"}));
  // An edge the filter drops takes no sequence number: with ACK's fall left out, BUSY's rise is #2
  // here and not #3.
  EXPECT_EQ(EventsOf({kAck, kBusy}, EdgeFilter::kRising, 0, false, press_and_release),
            (std::vector<std::string>{"edge pin 10 level 1 x1 at 10 #1",
                                      "edge pin 11 level 1 x1 at 40 #2"}));
  EXPECT_EQ(EventsOf({kAck, kBusy}, EdgeFilter::kFalling, 0, false, press_and_release),
            (std::vector<std::string>{"edge pin 10 level 0 x1 at 30 #1"}));
}

TEST(EdgeDetector, EdgesOfSeveralPinsInOneReadingComeInThePinsOrder) {
  // 0x80 to 0xC8 sets bits 6 and 3 in the same reading. The order of the events is that of the
  // list given to the detector, ERROR before ACK, not that of the pin or bit numbers.
  EXPECT_EQ(EventsOf({kError, kAck}, EdgeFilter::kBoth, 0, false, {{0, 0x80}, {5, 0xC8}}),
            (std::vector<std::string>{"edge pin 15 level 1 x1 at 5 #1",
                                      "edge pin 10 level 1 x1 at 5 #2"}));
}

// The growth of a count, less the edge that the two readings show themselves, is what was missed:
// 5 changes from low to high are 4 missed and 1 seen. A missed event carries the sequence number
// of the last edge it stands for, so x4 is #4 and the seen edge #5. Counts are subtracted modulo
// 2^32, so 0xFFFFFFFF to 1 is 2 changes. With the rising filter, 2 changes from low hold one rise.
// The sequence runs across pins: ACK's 2 missed end at #2, ERROR's 2 at #4.
TEST(EdgeDetector, TheCountsOfChangesTellThePulsesNoReadingSaw) {
  const struct {
    const char* name;
    EdgeFilter filter;
    std::vector<Step> steps;
    std::vector<std::string> events;
  } cases[] = {
      {"a pulse shorter than the interval: two edges missed",
       EdgeFilter::kBoth,
       {{0, 0x80}, {1000, 0x80, 2}},
       {"missed pin 10 level 0 x2 at 1000 #2"}},
      {"the same, rising only: one",
       EdgeFilter::kRising,
       {{0, 0x80}, {1000, 0x80, 2}},
       {"missed pin 10 level 0 x1 at 1000 #1"}},
      {"two pulses and a rise between readings: the last edge seen",
       EdgeFilter::kBoth,
       {{0, 0x80}, {1000, 0xC0, 5}},
       {"missed pin 10 level 1 x4 at 1000 #4", "edge pin 10 level 1 x1 at 1000 #5"}},
      {"a change seen before its count landed is one edge, and no more later",
       EdgeFilter::kBoth,
       {{0, 0x80}, {10, 0xC0, 0}, {20, 0xC0, 1}, {30, 0x80, 2}},
       {"edge pin 10 level 1 x1 at 10 #1", "edge pin 10 level 0 x1 at 30 #2"}},
      {"counts that wrap",
       EdgeFilter::kBoth,
       {{0, 0x80, 0xFFFFFFFF}, {10, 0x80, 1}},
       {"missed pin 10 level 0 x2 at 10 #2"}},
      {"pulses on two pins at once",
       EdgeFilter::kBoth,
       {{0, 0x80}, {1000, 0x88, 2, 0, 3}},
       {"missed pin 10 level 0 x2 at 1000 #2", "missed pin 15 level 1 x2 at 1000 #4",
        "edge pin 15 level 1 x1 at 1000 #5"}},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    EXPECT_EQ(EventsOf({kAck, kError}, test_case.filter, 0, true, test_case.steps),
              test_case.events);
  }
}

// The debounce time is 1000 µs and runs from the edge reported, which is given at once. A change
// inside it does not start it again: after the edge at 100 the fall at 300 is held back, and the
// reading at 1200, past 1100, reports it with its own time. Counts that grow inside it are dropped
// too, so 1 to 7 gives no missed event, and 7 to 8 at 1600 is a plain edge.
TEST(EdgeDetector, BouncesWithinTheDebounceTimeAreOneEdge) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> events;
  } cases[] = {
      {"a press that bounces: its first edge alone",
       {{0, 0x80}, {100, 0xC0}, {150, 0x80}, {200, 0xC0}, {900, 0xC0}, {2000, 0xC0}},
       {"edge pin 10 level 1 x1 at 100 #1"}},
      {"a press released within the time: the release when it ends",
       {{0, 0x80}, {100, 0xC0}, {300, 0x80}, {1200, 0x80}},
       {"edge pin 10 level 1 x1 at 100 #1", "edge pin 10 level 0 x1 at 1200 #2"}},
      {"counted bounces are no missed edges",
       {{0, 0x80}, {100, 0xC0, 1}, {500, 0xC0, 7}, {1500, 0xC0, 7}, {1600, 0x80, 8}},
       {"edge pin 10 level 1 x1 at 100 #1", "edge pin 10 level 0 x1 at 1600 #2"}},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    EXPECT_EQ(EventsOf({kAck}, EdgeFilter::kBoth, 1000, true, test_case.steps), test_case.events);
  }
}

// Interrupts come as a time and a number, with no register reading. One gives an edge; three at
// once give a merged event for the first two and an edge for the last. Sequence numbers still
// count every interrupt: 1, then 1 + 2 = 3, then 4.
TEST(EdgeDetector, InterruptsTooCloseTogetherAreMerged) {
  EdgeDetector detector({kAck}, EdgeFilter::kRising, 0);
  Reading start;
  start.time_ns = 0;
  detector.Start(start);
  Events events;
  detector.Interrupts(5000, 1, events);
  detector.Interrupts(9000, 3, events);
  std::vector<std::string> described;
  for (const Event& event : events) {
    described.push_back(Describe(event));
  }
  EXPECT_EQ(described, (std::vector<std::string>{"edge pin 10 level 1 x1 at 5 #1",
                                                 "merged pin 10 level 1 x2 at 9 #3",
                                                 "edge pin 10 level 1 x1 at 9 #4"}));
}

// Two of five events fit; 3, 4 and 5 are lost. The mark for them stands between 2 and 6, with
// count 3, the sequence number of the last one lost, and the time of the event that next found
// room (6000 ns, "at 6"). It belongs to no line, hence pin 0 and level 0.
TEST(EventQueue, AFullQueueCountsWhatItLosesInItsPlace) {
  EventQueue queue(2);
  for (std::uint64_t sequence = 1; sequence <= 5; ++sequence) {
    queue.Push(Event{EventKind::kEdge, 10, static_cast<int>(sequence % 2), 1,
                     static_cast<std::int64_t>(sequence), 0, sequence});
  }
  Event event;
  std::vector<std::string> taken;
  // A wait of 0 does not block: once the queue is empty the result is no longer kEvent and the
  // loop ends.
  while (queue.Wait(event, 0) == EventQueue::Result::kEvent) {
    taken.push_back(Describe(event));
    // The size grows on every pass, so this holds once and event 6 is pushed a single time, when
    // both places are free.
    if (taken.size() == 2) {
      // Room again: the next event comes after the mark of those lost.
      queue.Push(Event{EventKind::kEdge, 10, 0, 1, 6000, 0, 6});
    }
  }
  EXPECT_EQ(taken, (std::vector<std::string>{
                       "edge pin 10 level 1 x1 at 0 #1", "edge pin 10 level 0 x1 at 0 #2",
                       "overflow pin 0 level 0 x3 at 6 #5", "edge pin 10 level 0 x1 at 6 #6"}));
}

}  // namespace
