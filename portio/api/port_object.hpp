#pragma once
// Internal to the library: the object behind the public struct portio_port.

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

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

}  // namespace portio::api

// One open port of the public API. Its accesses go through Locked(), so that
// each access (or a read and its write, for set_pins) is whole when many
// threads use the port at once.
struct portio_port {
  explicit portio_port(portio::OpenedPort opened) : port(std::move(opened)) {}
  portio_port(const portio_port&) = delete;
  portio_port& operator=(const portio_port&) = delete;
  // The activity ends first (a pulse's rest value written), then the port
  // closes: the claim released, the device closed; nothing else written.
  ~portio_port() { delete activity.load(std::memory_order_acquire); }

  // Runs access with the port's lock held; its result is access's.
  template <typename Access>
  auto Locked(Access&& access) {
    const std::lock_guard lock(mutex);
    return std::forward<Access>(access)(port);
  }

  // Waits for the running activity, if any, to end: the writes call it
  // before they take the lock.
  void AwaitIdle() noexcept {
    if (portio::api::PortActivity* running = activity.load(std::memory_order_acquire)) {
      running->AwaitIdle();
    }
  }

  // Sets the port's activity once (the first pulse); it stays until close.
  // False when one was set already: `made` is then left to its caller.
  bool SetActivity(std::unique_ptr<portio::api::PortActivity>& made) noexcept {
    portio::api::PortActivity* none = nullptr;
    if (!activity.compare_exchange_strong(none, made.get(), std::memory_order_acq_rel)) {
      return false;
    }
    static_cast<void>(made.release());
    return true;
  }

  portio::OpenedPort port;
  // Held for each access to port.
  std::mutex mutex;
  // Owned by the port once set (SetActivity); ended and freed at close.
  std::atomic<portio::api::PortActivity*> activity{nullptr};
};
