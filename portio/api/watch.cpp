// The public API's watches of the input pins (portio/port.h): the pins and
// the mode checked, the port given to the watch as a LineSource.
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "c_boundary.hpp"
#include "call_refusals.hpp"
#include "edge_watcher.hpp"
#include "kernel_facts.hpp"
#include "port_object.hpp"
#include "portio/port.h"
#include "portio_internal/no_cancel.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/sim_port_file.hpp"
#include "public_call.hpp"
#include "runtime_failures.hpp"
#include "system_tree.hpp"

namespace {

using portio::ErrorKind;
using portio::PortError;
namespace diagnostics = portio::diagnostics;
namespace events = portio::events;

constexpr unsigned kAckPin = 10;
constexpr std::uint8_t kReverseBit = 0x20;

// The port as its watch reads it: no lock (reads change nothing on the
// port), no trace line but for a reading that changed.
class PortLines final : public events::LineSource {
 public:
  // sim_ is null unless the port is a simulated one, and device_ is -1 unless the watch uses
  // interrupts. The other methods tell the watcher through these two what it may ask for.
  PortLines(portio::OpenedPort& port, bool interrupts)
      : port_(port),
        sim_(port.Way().SimFile()),
        device_(interrupts ? port.Way().DeviceDescriptor() : -1) {}

  std::uint8_t Read(std::uint16_t offset) override { return port_.ReadUntraced(offset); }
  bool CountsChanges() const override { return sim_ != nullptr; }
  // Only to be called when CountsChanges() is true, since sim_ is used here without a test.
  std::array<std::uint32_t, 8> ChangeCounts(std::uint16_t offset) override {
    return sim_->EdgeCounts(static_cast<std::uint16_t>(port_.Base() + offset));
  }
  int InterruptDescriptor() const override { return device_; }
  // PPCLRIRQ gives the number of interrupts since it was last asked and sets the count back to
  // zero, so each result covers only the time since the previous call.
  unsigned ClearInterrupts() override {
    int count = 0;
    if (::ioctl(device_, PPCLRIRQ, &count) != 0) {
      // Kept at once, because building the message could change errno before it is used.
      const int error = errno;
      throw PortError(diagnostics::InterruptCountFailed(error),
                      portio::KindOfErrno(error, ErrorKind::kIo), error);
    }
    return count > 0 ? static_cast<unsigned>(count) : 0;
  }
  void Traced(std::uint16_t offset, std::uint8_t value) override {
    port_.TraceReading(offset, value);
  }

 private:
  // Refers into the portio_port, so a watch must be closed before its port is.
  portio::OpenedPort& port_;
  const portio::SimPortFile* sim_;
  int device_;
};

// "parport0" of "/dev/parport0".
std::string ParportName(const std::string& node) {
  const auto slash = node.rfind('/');
  return slash == std::string::npos ? node : node.substr(slash + 1);
}

}  // namespace

// One watch of the public API: the watcher, and the count of the threads
// in a wait, so that a close from another thread ends them first.
struct portio_watch {
  std::unique_ptr<events::EdgeWatcher> watcher;
  std::vector<unsigned> pins;
  // The mode in use, settled by ChooseMode; AUTO is never stored here.
  events::WatchMode mode = events::WatchMode::kSpin;
  std::mutex mutex;
  std::condition_variable left;
  // Changed and read under mutex. portio_watch_close deletes the watch only once this is 0.
  int waiting = 0;
};

namespace {

// A mode asked for by name is given back as it is; portio_watch_open checks afterwards whether
// interrupts can serve. AUTO takes interrupts only for pin 10 alone on its rising edge with an
// interrupt line. Pin 10 on both edges with four processors gives kSpin.
events::WatchMode ChooseMode(enum portio_watch_mode asked, const std::vector<unsigned>& pins,
                             enum portio_edge edge, bool has_irq) {
  switch (asked) {
    case PORTIO_WATCH_SPIN:
      return events::WatchMode::kSpin;
    case PORTIO_WATCH_POLL:
      return events::WatchMode::kPoll;
    case PORTIO_WATCH_INTERRUPT:
      return events::WatchMode::kInterrupt;
    case PORTIO_WATCH_AUTO:
      if (has_irq && pins.size() == 1 && pins[0] == kAckPin && edge == PORTIO_EDGE_RISING) {
        return events::WatchMode::kInterrupt;
      }
      // Spinning keeps a processor busy, so it needs a second one for the rest of the program. A
      // failed sysconf gives -1 and so ends in polling.
      return ::sysconf(_SC_NPROCESSORS_ONLN) >= 2 ? events::WatchMode::kSpin
                                                  : events::WatchMode::kPoll;
  }
  // Reached by a number outside the enum, which a C caller can pass; the switch has no default for
  // that reason.
  throw PortError(diagnostics::WatchModeRefused(static_cast<int>(asked)), ErrorKind::kInvalid);
}

// Why the port gives no interrupt, with the fix; "" when it gives one.
std::string WhyNoInterrupt(const portio::OpenedPort& port) {
  if (port.Kind() != portio::Backend::kPpdev || port.Way().DeviceDescriptor() < 0) {
    return diagnostics::InterruptNeedsPpdev();
  }
  return "";
}

// Turns the caller's pins into lines in the same order, and refuses the whole list at the first
// wrong one. control is the control register's value, needed to know which way the data lines
// point.
std::vector<events::WatchedLine> CheckedLines(const unsigned* pins, std::size_t count,
                                              std::uint8_t control) {
  if (pins == nullptr || count == 0 || count > portio::kSignalPins.size()) {
    throw PortError(diagnostics::WatchPinCountRefused(), ErrorKind::kInvalid);
  }
  // Indexed by the connector's pin number, which starts at 1, hence one element more than there
  // are signal pins.
  std::array<bool, portio::kSignalPins.size() + 1> seen{};
  std::vector<events::WatchedLine> lines;
  for (std::size_t i = 0; i < count; ++i) {
    const portio::ConnectorPin& pin = portio::api::CheckedSignalPin(pins[i]);
    if (seen[pin.number]) {
      throw PortError(diagnostics::WatchedPinGivenTwice(pin.number), ErrorKind::kInvalid);
    }
    seen[pin.number] = true;
    // Bit 5 of the control register turns the data lines into inputs. While it is clear the port
    // drives them itself, and a watch would see only its own output: with control at 0x0C pin 2 is
    // refused, with 0x2C it is accepted. Pins of the other registers are not concerned.
    if (pin.offset == portio::kDataOffset && (control & kReverseBit) == 0) {
      throw PortError(diagnostics::WatchedDataLineIsOutput(pin.number), ErrorKind::kInvalid);
    }
    lines.push_back(events::WatchedLine{pin.number, pin.offset, pin.bit, pin.inverted});
  }
  return lines;
}

}  // namespace

extern "C" {

// Gives a watch that the caller owns and ends with portio_watch_close, or NULL with the thread's
// error set. The arguments and the mode are settled before the watcher is made, so a refusal
// leaves nothing running.
struct portio_watch* portio_watch_open(struct portio_port* port, const unsigned* pins, size_t count,
                                       enum portio_edge edge, enum portio_watch_mode mode,
                                       const struct portio_watch_options* options) {
  return portio::api::Returning(static_cast<portio_watch*>(nullptr), [&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    // Tested value by value because the number is later cast to an EdgeFilter without another
    // look.
    if (edge != PORTIO_EDGE_RISING && edge != PORTIO_EDGE_FALLING && edge != PORTIO_EDGE_BOTH) {
      throw PortError(diagnostics::WatchEdgeRefused(static_cast<int>(edge)), ErrorKind::kInvalid);
    }
    // No options is the same as options of all zeros, and a zero interval or queue size leaves the
    // default of WatchSettings in place.
    const portio_watch_options defaults{};
    const portio_watch_options& given = options != nullptr ? *options : defaults;
    if (given.interval_ns < 0 || given.debounce_ns < 0) {
      throw PortError(diagnostics::WatchTimesRefused(), ErrorKind::kInvalid);
    }
    // Processor 0 is a valid choice, so a separate field says whether cpu was given; otherwise its
    // value is ignored.
    if (given.cpu_given != 0 && given.cpu < 0) {
      throw PortError(diagnostics::WatchCpuRefused(), ErrorKind::kInvalid);
    }
    portio::OpenedPort& opened = checked.port;
    // The data lines' direction is judged once, as it is at this moment.
    const std::uint8_t control = opened.ReadUntraced(portio::kControlOffset);
    std::vector<events::WatchedLine> lines = CheckedLines(pins, count, control);
    auto watch = std::make_unique<portio_watch>();
    // Only after CheckedLines, which has refused NULL pins and a wrong count.
    watch->pins.assign(pins, pins + count);

    bool has_irq = false;
    // The reason is kept and not thrown yet: spinning and polling work without an interrupt, and
    // AUTO falls back on them.
    std::string why_no_irq = WhyNoInterrupt(opened);
    if (why_no_irq.empty()) {
      // The device's port is the one the kernel names after its node.
      const portio::SystemTree tree;
      // The link in /proc leads from the open descriptor back to its device node, for example
      // /dev/parport0, which gives the name parport0 to look up.
      std::string node = "/proc/self/fd/" + std::to_string(opened.Way().DeviceDescriptor());
      std::array<char, 256> target{};
      // readlink writes no end mark, so the string below is built from the returned length. On
      // failure the name stays empty.
      const ssize_t length = ::readlink(node.c_str(), target.data(), target.size() - 1);
      const std::string name =
          length > 0 ? ParportName(std::string(target.data(), static_cast<std::size_t>(length)))
                     : "";
      const std::optional<int> irq = portio::ParportIrq(tree, name);
      // Both a missing answer and a negative number count as no interrupt line: 7 gives true, -1
      // gives false.
      has_irq = irq && *irq >= 0;
      if (!has_irq) {
        why_no_irq = diagnostics::NoInterruptLine(name, portio::FormatAddress(opened.Base()));
      }
    }
    watch->mode = ChooseMode(mode, watch->pins, edge, has_irq);
    // AUTO picks interrupts only when these conditions hold, so the refusals here meet a caller
    // who asked for PORTIO_WATCH_INTERRUPT by name.
    if (watch->mode == events::WatchMode::kInterrupt) {
      if (!has_irq) {
        throw PortError(why_no_irq, ErrorKind::kInvalid);
      }
      if (watch->pins.size() != 1 || watch->pins[0] != kAckPin || edge != PORTIO_EDGE_RISING) {
        throw PortError(diagnostics::InterruptOnlyOnAckRising(), ErrorKind::kInvalid);
      }
    }
    events::WatchSettings settings;
    settings.mode = watch->mode;
    // Relies on EdgeFilter having the same numbers as portio_edge; a change to one needs the same
    // change to the other.
    settings.filter = static_cast<events::EdgeFilter>(edge);
    settings.debounce = given.debounce_ns;
    if (given.interval_ns > 0) {
      settings.interval = given.interval_ns;
    }
    if (given.queue_size > 0) {
      settings.queue_size = given.queue_size;
    }
    // -1 tells the watcher that no processor was chosen.
    settings.cpu = given.cpu_given != 0 ? given.cpu : -1;
    watch->watcher = std::make_unique<events::EdgeWatcher>(
        std::make_unique<PortLines>(opened, watch->mode == events::WatchMode::kInterrupt),
        std::move(lines), settings);
    // Given up by the unique_ptr only as the last step, so an exception from any step above still
    // frees the watch.
    return watch.release();
  });
}

// -1 for NULL. This does not go through the guard, so no error text is set for it.
int portio_watch_get_mode(const struct portio_watch* watch) {
  if (watch == nullptr) {
    return -1;
  }
  switch (watch->mode) {
    case events::WatchMode::kSpin:
      return PORTIO_WATCH_SPIN;
    case events::WatchMode::kInterrupt:
      return PORTIO_WATCH_INTERRUPT;
    case events::WatchMode::kPoll:
      return PORTIO_WATCH_POLL;
  }
  return -1;
}

int portio_watch_realtime(const struct portio_watch* watch) {
  return watch == nullptr ? -1 : (watch->watcher->Realtime() ? 1 : 0);
}

// levels needs room for every value in StartLevels(); its size is not passed and so cannot be
// checked here.
int portio_watch_levels(const struct portio_watch* watch, int* levels) {
  return portio::api::Returning(-1, [&] {
    if (watch == nullptr || levels == nullptr) {
      portio::api::Refuse(diagnostics::WatchOrLevelsMissing());
    }
    const std::vector<int>& start = watch->watcher->StartLevels();
    std::copy(start.begin(), start.end(), levels);
    return 0;
  });
}

// 1 with an event, 0 on a timeout, -1 on an error; event is written only in the first case.
int portio_watch_wait(struct portio_watch* watch, struct portio_event* event, int64_t timeout_ns) {
  return portio::api::Returning(-1, [&] {
    if (watch == nullptr || event == nullptr) {
      portio::api::Refuse(diagnostics::WatchOrEventMissing());
    }
    {
      // Counted before the wait begins, so that a close from another thread knows to hold on. The
      // block ends here to free the mutex, or no other thread could enter or leave meanwhile.
      const std::lock_guard lock(watch->mutex);
      ++watch->waiting;
    }
    // Its destructor counts the thread out on each way from here, the returns and the throws
    // alike. It notifies with the mutex still held: the closing thread cannot see 0 and delete the
    // condition variable before the notification is made.
    struct Leave {
      portio_watch* watch;
      ~Leave() {
        const std::lock_guard lock(watch->mutex);
        --watch->waiting;
        watch->left.notify_all();
      }
    } leave{watch};
    events::Event taken;
    switch (watch->watcher->Queue().Wait(taken, timeout_ns)) {
      case events::EventQueue::Result::kTimeout:
        return 0;
      case events::EventQueue::Result::kSignal:
        // A signal and a close both give kInterrupted; only the signal carries EINTR, which tells
        // them apart.
        throw PortError(diagnostics::WaitEndedBySignal(), ErrorKind::kInterrupted, EINTR);
      case events::EventQueue::Result::kCancelled:
        throw PortError(diagnostics::WaitEndedByClose(), ErrorKind::kInterrupted);
      case events::EventQueue::Result::kEvent:
        break;
    }
    // Relies on the watcher's kinds having the same numbers as portio_event_kind.
    event->kind = static_cast<portio_event_kind>(taken.kind);
    event->pin = taken.pin;
    event->level = taken.level;
    event->count = taken.count;
    event->time_ns = taken.time_ns;
    event->since_ns = taken.since_ns;
    event->sequence = taken.sequence;
    return 1;
  });
}

// Ends waits with an error but frees nothing; the watch still has to be closed.
void portio_watch_cancel(struct portio_watch* watch) {
  if (watch != nullptr) {
    watch->watcher->Queue().Cancel();
  }
}

void portio_watch_close(struct portio_watch* watch) {
  if (watch == nullptr) {
    return;
  }
  const portio::NoCancel no_cancel;  // the wait below and the descriptors' close()
  // Has to come before waiting for the count: a thread in a wait without a timeout might otherwise
  // never leave.
  watch->watcher->Queue().Cancel();
  {
    // The block gives the mutex back before the delete, since the mutex is part of the watch. No
    // thread may begin a new wait once the close has started, as the count is not looked at again.
    std::unique_lock lock(watch->mutex);
    watch->left.wait(lock, [&] { return watch->waiting == 0; });
  }
  delete watch;
}

}  // extern "C"
