#pragma once
// Internal to the library: the object behind the public struct portio_port.

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "exit_finisher.hpp"
#include "line_guardian.hpp"
#include "opened_port.hpp"
#include "portio/port.h"

namespace portio::api {

// What runs on a port beside its plain accesses (a pulse that ends on its
// own): the port object keeps it, waits for it before each write, and ends
// it before the port goes.
class PortActivity {
 public:
  virtual ~PortActivity() = default;
  // Returns once nothing runs on the port any more. Called WITHOUT the
  // port's access lock held (the activity takes it for each of its own
  // accesses); never throws.
  virtual void AwaitIdle() noexcept = 0;
};

// Where a port keeps its activity: set once, under portio_port's
// activity_mutex, and kept until close. Reading it takes no lock (Load), so
// the writes see at the cost of one load whether anything runs beside them.
class ActivitySlot {
 public:
  ActivitySlot() = default;
  ActivitySlot(const ActivitySlot&) = delete;
  ActivitySlot& operator=(const ActivitySlot&) = delete;
  ~ActivitySlot() { delete Load(); }

  // Only under activity_mutex, and only while the slot is empty.
  ActivitySlot& operator=(std::unique_ptr<PortActivity> activity) noexcept {
    pointer_.store(activity.release(), std::memory_order_release);
    return *this;
  }
  PortActivity* Load() const noexcept { return pointer_.load(std::memory_order_acquire); }
  explicit operator bool() const noexcept { return Load() != nullptr; }
  PortActivity& operator*() const noexcept { return *Load(); }
  // Ends the activity now (its destructor ends what runs).
  void Reset() noexcept { delete pointer_.exchange(nullptr, std::memory_order_acq_rel); }

 private:
  std::atomic<PortActivity*> pointer_{nullptr};
};

}  // namespace portio::api

// One open port of the public API. Its accesses go through Locked(), so that
// each access (or a read and its write, for set_pins) is whole when many
// threads use the port at once.
struct portio_port {
  explicit portio_port(portio::OpenedPort opened)
      : port(std::move(opened)), generation(portio::timing::WatchForks()) {}
  portio_port(const portio_port&) = delete;
  portio_port& operator=(const portio_port&) = delete;
  // The activity ends first (a pulse's rest value written), then the
  // guardian of the safe state goes without a write, then the port closes:
  // the claim released, the device closed; nothing else written.
  ~portio_port() {
    activity.Reset();
    guardian.reset();
    guardian_word_page.reset();
  }

  // Runs access with the port's lock held; its result is access's.
  template <typename Access>
  auto Locked(Access&& access) {
    const std::lock_guard lock(mutex);
    return std::forward<Access>(access)(port);
  }

  // Waits for the running activity, if any, to end: the writes call it
  // before they take the lock.
  void AwaitIdle() noexcept {
    if (portio::api::PortActivity* running = activity.Load()) {
      running->AwaitIdle();
    }
  }

  portio::OpenedPort port;
  // ForkGeneration() of the process that opened the port: a child made by
  // fork has a copy it may close but not use.
  const unsigned generation;
  // Held for each access to port.
  std::mutex mutex;
  // Held to set the activity, at the first pulse; it is kept until close.
  std::mutex activity_mutex;
  portio::api::ActivitySlot activity;
  // The process that writes the safe state when this one ends; made by
  // portio_port_set_safe_state, under guardian_mutex.
  std::mutex guardian_mutex;
  std::unique_ptr<portio::LineGuardian> guardian;
  // The guardians' word, made with the first and kept until close; while a
  // guardian is set, guardian_word points at it, and every write reads it
  // there without the lock.
  std::unique_ptr<portio::GuardianWord> guardian_word_page;
  std::atomic<const portio::GuardianWord*> guardian_word{nullptr};
};
