#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "edge_detector.hpp"
#include "event_queue.hpp"
#include "line_source.hpp"
#include "portio_internal/unique_fd.hpp"

namespace portio::events {

// How a watch sees the edges.
enum class WatchMode : std::uint8_t {
  kSpin,       // reads without pause on a thread of its own
  kInterrupt,  // sleeps until the port's interrupt (ack, pin 10)
  kPoll,       // reads every interval
};

struct WatchSettings {
  WatchMode mode = WatchMode::kSpin;
  EdgeFilter filter = EdgeFilter::kBoth;
  Nanoseconds debounce = 0;
  Nanoseconds interval = 1'000'000;  // kPoll
  int cpu = -1;                      // kSpin: the CPU to run on, -1 for any
  std::size_t queue_size = 4096;
};

// A thread of the library that reads the lines and queues their events
// until the watcher goes. It blocks every signal, so that the program's
// handlers run on its own threads, and runs under SCHED_FIFO where the
// process may (spin and interrupt); the rest of the process is untouched.
// The first reading is made before the constructor returns: the levels
// then are the start, and a failure to read is thrown from here. So is the
// interrupt count's clearing: every interrupt after the return is counted.
class EdgeWatcher {
 public:
  EdgeWatcher(std::unique_ptr<LineSource> source, std::vector<WatchedLine> lines,
              const WatchSettings& settings);
  ~EdgeWatcher();
  EdgeWatcher(const EdgeWatcher&) = delete;
  EdgeWatcher& operator=(const EdgeWatcher&) = delete;

  EventQueue& Queue() { return queue_; }
  // The levels of the lines at the start, in their order.
  const std::vector<int>& StartLevels() const { return start_levels_; }
  // Whether the thread runs under SCHED_FIFO (known once it has started).
  bool Realtime() const { return realtime_.load(std::memory_order_acquire); }

 private:
  Reading Take();
  void Run();
  void Spin();
  void Poll();
  void AwaitInterrupts();
  bool Stopping() const { return stop_.load(std::memory_order_acquire); }

  std::unique_ptr<LineSource> source_;
  WatchSettings settings_;
  EdgeDetector detector_;
  EventQueue queue_;
  std::array<bool, 3> registers_{};
  std::vector<int> start_levels_;
  UniqueFd stop_fd_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> realtime_{false};
  Events events_;
  std::thread thread_;
};

}  // namespace portio::events
