/*
 * Runs the thread that watches the lines. The constructor takes the first reading, starts the
 * detector from it and then starts the thread, which loops in one of three modes: reading without
 * pause, reading at intervals, or sleeping until an interrupt. What the detector makes of each
 * reading or interrupt goes into the queue, where readers wait. After the start, the source and
 * the detector are used by the thread alone; stopping goes through an atomic flag and an eventfd.
 */
#include "edge_watcher.hpp"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "portio_internal/port_error.hpp"
#include "pulse_clock.hpp"
#include "runtime_failures.hpp"
#include "thread_timing.hpp"

namespace portio::events {
namespace {

using timing::MonotonicNow;
using timing::SleepUntilMonotonic;

// Every signal blocked on the calling thread for the object's life, so that
// a thread made meanwhile starts with all of them blocked.
class AllSignalsBlocked {
 public:
  // A new thread inherits its creator's signal mask, which is why blocking here, around the
  // creation, leaves no moment in which the thread could run a handler.
  AllSignalsBlocked() {
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved_);
  }
  ~AllSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t saved_{};
};

}  // namespace

// The detector gets a copy of the lines, because the body below still reads them. thread_ is the
// last member declared, so everything its loop uses is built before it.
EdgeWatcher::EdgeWatcher(std::unique_ptr<LineSource> source, std::vector<WatchedLine> lines,
                         const WatchSettings& settings)
    : source_(std::move(source)),
      settings_(settings),
      detector_(lines, settings.filter, settings.debounce),
      queue_(settings.queue_size),
      stop_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!stop_fd_.IsOpen()) {
    const int error = errno;
    throw PortError(diagnostics::WatchDescriptorFailed(error), KindOfErrno(error), error);
  }
  // Several lines may share a register; marking registers rather than lines makes Take read each
  // one once.
  for (const WatchedLine& line : lines) {
    registers_[line.offset] = true;
  }
  const Reading first = Take();
  // The start's reading is traced, as every later one that changed.
  for (std::uint16_t offset = 0; offset < 3; ++offset) {
    if (registers_[offset]) {
      source_->Traced(offset, first.values[offset]);
    }
  }
  detector_.Start(first);
  for (const WatchedLine& line : lines) {
    start_levels_.push_back(LevelIn(line, first));
  }
  if (settings_.mode == WatchMode::kInterrupt) {
    // Interrupts before the start are not this watch's. Cleared here, not
    // on the thread: one that comes between this return and the thread's
    // first wait is the caller's, and must be counted.
    source_->ClearInterrupts();
  }
  {
    // The guard lives only for this block, so the caller gets its own signal mask back as soon as
    // the thread exists.
    const AllSignalsBlocked blocked;
    thread_ = std::thread([this] { Run(); });
  }
  if (settings_.cpu >= 0) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(static_cast<std::size_t>(settings_.cpu), &cpus);
    // This call returns its error number and does not set errno.
    const int error = ::pthread_setaffinity_np(thread_.native_handle(), sizeof cpus, &cpus);
    if (error != 0) {
      stop_.store(true, std::memory_order_release);
      thread_.join();
      throw PortError(diagnostics::WatchCpuFailed(settings_.cpu, error, ::getpid()),
                      ErrorKind::kInvalid, error);
    }
  }
}

EdgeWatcher::~EdgeWatcher() {
  // The flag is set before the write, so that a thread woken by the descriptor already finds it
  // set. The write is for AwaitInterrupts, which sleeps in poll(); Spin and Poll look at the flag
  // between readings. The join must come before the members are destroyed, as the thread still
  // uses them.
  stop_.store(true, std::memory_order_release);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(stop_fd_.Get(), &one, sizeof one);
  thread_.join();
}

Reading EdgeWatcher::Take() {
  Reading reading;
  reading.has_counts = source_->CountsChanges();
  for (std::uint16_t offset = 0; offset < 3; ++offset) {
    if (!registers_[offset]) {
      continue;
    }
    if (reading.has_counts) {
      // The counts are read before the values. A change between the two reads then shows in the
      // value with its count still to come, the case that EdgeDetector::Next evens out.
      reading.counts[offset] = source_->ChangeCounts(offset);
    }
    reading.values[offset] = source_->Read(offset);
  }
  // Taken after the reads, so the time is when the values were known, never earlier than the read
  // itself.
  reading.time_ns = MonotonicNow();
  return reading;
}

void EdgeWatcher::Run() {
  try {
    switch (settings_.mode) {
      case WatchMode::kSpin:
        Spin();
        break;
      case WatchMode::kPoll:
        Poll();
        break;
      case WatchMode::kInterrupt:
        AwaitInterrupts();
        break;
    }
  } catch (...) {
    // An exception leaving a thread's function would end the whole program. The queue keeps it
    // instead and throws it to the reader in Wait, after the events queued before it.
    queue_.Fail(std::current_exception());
  }
}

namespace {

bool SameReading(const Reading& a, const Reading& b, const std::array<bool, 3>& registers) {
  for (std::size_t offset = 0; offset < 3; ++offset) {
    // The counts are compared too: a pulse that came and went between two readings leaves the
    // value alike but not the count. The time is left out, as it moves on with each reading.
    if (registers[offset] &&
        (a.values[offset] != b.values[offset] || a.counts[offset] != b.counts[offset])) {
      return false;
    }
  }
  return true;
}

}  // namespace

void EdgeWatcher::Spin() {
  const timing::ScopedRealtime realtime(true);
  realtime_.store(realtime.Active(), std::memory_order_release);
  Reading last = Take();
  events_.clear();
  // This compares with the constructor's reading, so a change made while the thread was starting
  // is not lost.
  detector_.Next(last, events_);
  for (;;) {
    for (const Event& event : events_) {
      queue_.Push(event);
    }
    events_.clear();
    // The stop flag is looked at between readings: one load.
    Reading reading;
    // A settling line ends this loop even when nothing changed, since the detector can notice the
    // end of the debounce time only when it is given a reading.
    do {
      if (Stopping()) {
        return;
      }
      reading = Take();
    } while (SameReading(reading, last, registers_) && !detector_.Settling());
    for (std::uint16_t offset = 0; offset < 3; ++offset) {
      if (registers_[offset] && reading.values[offset] != last.values[offset]) {
        source_->Traced(offset, reading.values[offset]);
      }
    }
    detector_.Next(reading, events_);
    last = reading;
  }
}

void EdgeWatcher::Poll() {
  Reading last;
  Nanoseconds next = MonotonicNow();
  for (;;) {
    // Adding to the planned time and not to the present one keeps small delays from adding up.
    next += settings_.interval;
    SleepUntilMonotonic(next);
    if (Stopping()) {
      return;
    }
    const Reading reading = Take();
    for (std::uint16_t offset = 0; offset < 3; ++offset) {
      if (registers_[offset] && reading.values[offset] != last.values[offset]) {
        source_->Traced(offset, reading.values[offset]);
      }
    }
    events_.clear();
    detector_.Next(reading, events_);
    for (const Event& event : events_) {
      queue_.Push(event);
    }
    last = reading;
    // A reading that came late is followed by the next on the interval's
    // grid, not by a burst of catching up.
    if (const Nanoseconds now = MonotonicNow(); now > next + settings_.interval) {
      next = now;
    }
  }
}

void EdgeWatcher::AwaitInterrupts() {
  const timing::ScopedRealtime realtime(true);
  realtime_.store(realtime.Active(), std::memory_order_release);
  // The stop descriptor is waited on together with the port's, as the wait has no time limit and
  // the destructor must be able to end it.
  pollfd waits[2] = {{source_->InterruptDescriptor(), POLLIN, 0}, {stop_fd_.Get(), POLLIN, 0}};
  for (;;) {
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      const int error = errno;
      throw PortError(diagnostics::InterruptWaitFailed(error), KindOfErrno(error), error);
    }
    // The time is taken right after waking, before any other work can delay it.
    const Nanoseconds time = MonotonicNow();
    // Looked at before the port's flags, so that closing the watch is not reported as a failure of
    // the device.
    if (Stopping()) {
      return;
    }
    if ((waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      throw PortError(diagnostics::InterruptsStopped(), ErrorKind::kIo);
    }
    // The count returned covers the interrupts since the last clearing; more than one means that
    // some came too close together to be woken for singly.
    const unsigned count = source_->ClearInterrupts();
    events_.clear();
    detector_.Interrupts(time, count, events_);
    for (const Event& event : events_) {
      queue_.Push(event);
    }
  }
}

}  // namespace portio::events
