// The interrupt way of a watch on a stand-in for ppdev's device: a pipe
// that poll() finds readable while interrupts are pending, and a count the
// test raises and the watch takes (PPCLRIRQ), as the kernel's pp_irq and
// PPCLRIRQ do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "edge_watcher.hpp"

namespace {

using portio::events::EdgeFilter;
using portio::events::EdgeWatcher;
using portio::events::Event;
using portio::events::EventKind;
using portio::events::EventQueue;
using portio::events::WatchedLine;
using portio::events::WatchMode;
using portio::events::WatchSettings;

const WatchedLine kAck{10, 1, 6, false};
constexpr std::int64_t kSecond = 1'000'000'000;

// What the test does to the device, shared with the watch's source.
class StandInDevice {
 public:
  StandInDevice() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
      throw std::runtime_error("pipe2 failed");
    }
    read_end_ = ends[0];
    write_end_ = ends[1];
  }
  ~StandInDevice() {
    ::close(read_end_);
    HangUp();
  }
  StandInDevice(const StandInDevice&) = delete;
  StandInDevice& operator=(const StandInDevice&) = delete;

  // count interrupts at once: one wake-up of the waiting watch.
  void Raise(unsigned count) {
    const std::lock_guard lock(mutex_);
    pending_ += count;
    const char byte = 1;
    ASSERT_EQ(::write(write_end_, &byte, 1), 1);
  }
  // The device goes away under the watch (the port's driver unloaded).
  void HangUp() {
    if (write_end_ >= 0) {
      ::close(write_end_);
      write_end_ = -1;
    }
  }
  void FailClearing() {
    const std::lock_guard lock(mutex_);
    clearing_fails_ = true;
  }

  int Descriptor() const { return read_end_; }
  unsigned Clear() {
    const std::lock_guard lock(mutex_);
    if (clearing_fails_) {
      throw std::runtime_error("PPCLRIRQ: Input/output error");
    }
    char bytes[64];
    while (::read(read_end_, bytes, sizeof bytes) > 0) {
    }
    const unsigned count = pending_;
    pending_ = 0;
    return count;
  }

 private:
  int read_end_ = -1;
  int write_end_ = -1;
  std::mutex mutex_;
  unsigned pending_ = 0;
  bool clearing_fails_ = false;
};

class StandInLines final : public portio::events::LineSource {
 public:
  explicit StandInLines(StandInDevice& device) : device_(device) {}
  std::uint8_t Read(std::uint16_t offset) override { return offset == 1 ? 0xD8 : 0x00; }
  int InterruptDescriptor() const override { return device_.Descriptor(); }
  unsigned ClearInterrupts() override { return device_.Clear(); }

 private:
  StandInDevice& device_;
};

std::unique_ptr<EdgeWatcher> InterruptWatch(StandInDevice& device) {
  WatchSettings settings;
  settings.mode = WatchMode::kInterrupt;
  settings.filter = EdgeFilter::kRising;
  return std::make_unique<EdgeWatcher>(std::make_unique<StandInLines>(device),
                                       std::vector<WatchedLine>{kAck}, settings);
}

std::string Describe(const Event& event) {
  const char* const kinds[] = {"edge", "missed", "merged", "overflow"};
  return std::string(kinds[static_cast<int>(event.kind)]) + " pin " + std::to_string(event.pin) +
         " level " + std::to_string(event.level) + " x" + std::to_string(event.count) + " #" +
         std::to_string(event.sequence);
}

// The events of one wake-up of the watch: an edge closes each.
std::vector<std::string> TakeUntilEdge(EdgeWatcher& watch) {
  std::vector<std::string> taken;
  Event event;
  while (watch.Queue().Wait(event, 5 * kSecond) == EventQueue::Result::kEvent) {
    taken.push_back(Describe(event));
    if (event.kind == EventKind::kEdge) {
      break;
    }
  }
  return taken;
}

TEST(InterruptWatch, CountsEveryInterruptAfterItsStartAndMergesThoseThatCameTogether) {
  StandInDevice device;
  device.Raise(3);  // before the watch: not its edges
  const std::unique_ptr<EdgeWatcher> watch = InterruptWatch(device);
  // At once, before the watch's thread may have waited even once.
  device.Raise(1);
  EXPECT_EQ(TakeUntilEdge(*watch), (std::vector<std::string>{"edge pin 10 level 1 x1 #1"}));
  device.Raise(3);
  EXPECT_EQ(TakeUntilEdge(*watch),
            (std::vector<std::string>{"merged pin 10 level 1 x2 #3", "edge pin 10 level 1 x1 #4"}));
  device.Raise(1);
  EXPECT_EQ(TakeUntilEdge(*watch), (std::vector<std::string>{"edge pin 10 level 1 x1 #5"}));
}

TEST(InterruptWatch, ADeviceThatFailsEndsTheWaitsWithItsFailureAfterTheEventsBefore) {
  struct Case {
    const char* name;
    std::function<void(StandInDevice&)> failure;
    const char* message;
  };
  const Case cases[] = {
      {"hung up", [](StandInDevice& device) { device.HangUp(); },
       "The port's device stopped giving its interrupts."},
      {"count refused",
       [](StandInDevice& device) {
         device.FailClearing();
         device.Raise(1);
       },
       "PPCLRIRQ: Input/output error"},
  };
  for (const Case& failing : cases) {
    SCOPED_TRACE(failing.name);
    StandInDevice device;
    const std::unique_ptr<EdgeWatcher> watch = InterruptWatch(device);
    device.Raise(1);
    EXPECT_EQ(TakeUntilEdge(*watch), (std::vector<std::string>{"edge pin 10 level 1 x1 #1"}));
    failing.failure(device);
    Event event;
    try {
      watch->Queue().Wait(event, 5 * kSecond);
      ADD_FAILURE() << "the wait did not fail";
    } catch (const std::exception& error) {
      EXPECT_STREQ(error.what(), failing.message);
    }
  }
}

TEST(InterruptWatch, ACountThatCannotBeClearedAtTheStartIsThrownFromTheStart) {
  StandInDevice device;
  device.FailClearing();
  EXPECT_THROW(InterruptWatch(device), std::runtime_error);
}

}  // namespace
