#include "portio_internal/mapping_fault.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <utility>

#include "portio_internal/port_error.hpp"
#include "portio_internal/sim_file_failures.hpp"

namespace portio::mapping_fault {

namespace {

constexpr std::size_t kSlots = 64;
std::array<Slot, kSlots> g_slots;
// The handler may only touch atomics that need no lock.
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
std::mutex g_claiming;  // taking and freeing slots; never in the handler
struct sigaction g_previous {};
std::size_t g_page_size = 4096;

// A signal sent by a process (kill, sigqueue) has an si_code of 0 or less;
// only a fault has an address.
bool IsFault(const siginfo_t* info) {
  return info->si_code > 0;
}

void HandOn(int signal, siginfo_t* info, void* context) {
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(signal, info, context);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(signal);
  } else if (IsFault(info)) {
    // The default put back: the faulting access runs again and the process
    // ends as it would have without this handler.
    sigaction(SIGBUS, &g_previous, nullptr);
  } else if (g_previous.sa_handler == SIG_DFL) {
    // Sent, not a fault: nothing runs again, so it is raised again to end
    // the process. One that was ignored stays ignored.
    sigaction(SIGBUS, &g_previous, nullptr);
    raise(signal);
  }
}

// The errno of the code the signal interrupted, kept across the handler.
class SavedErrno {
 public:
  SavedErrno() : saved_(errno) {}
  SavedErrno(const SavedErrno&) = delete;
  SavedErrno& operator=(const SavedErrno&) = delete;
  ~SavedErrno() { errno = saved_; }

 private:
  int saved_;
};

void OnBusError(int signal, siginfo_t* info, void* context) {
  const SavedErrno saved_errno;
  const auto address = IsFault(info) ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
  for (Slot& slot : g_slots) {
    const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    if (begin != 0 && address >= begin && address < begin + slot.size.load()) {
      const std::uintptr_t page = address & ~(g_page_size - 1);
      // A private zero page where the file's page was: the access completes.
      if (mmap(reinterpret_cast<void*>(page), g_page_size, PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
        slot.shrunk.store(true, std::memory_order_relaxed);
        return;
      }
    }
  }
  HandOn(signal, info, context);
}

void InstallHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (const long page = sysconf(_SC_PAGESIZE); page > 0) {
      g_page_size = static_cast<std::size_t>(page);
    }
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // The one there before is known before this one can run and hand on to it.
    sigaction(SIGBUS, nullptr, &g_previous);
    sigaction(SIGBUS, &action, nullptr);
  });
}

}  // namespace

Watch::Watch(const void* begin, std::size_t size) {
  InstallHandler();
  const std::lock_guard lock(g_claiming);
  for (Slot& slot : g_slots) {
    if (slot.begin.load(std::memory_order_relaxed) == 0) {
      slot.shrunk.store(false, std::memory_order_relaxed);
      slot.size.store(size, std::memory_order_relaxed);
      slot.begin.store(reinterpret_cast<std::uintptr_t>(begin), std::memory_order_release);
      slot_ = &slot;
      return;
    }
  }
  throw PortError(sim_file_failures::TooManyMapped(kSlots));
}

Watch::Watch(Watch&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)) {}

Watch& Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
    Release();
    slot_ = std::exchange(other.slot_, nullptr);
  }
  return *this;
}

Watch::~Watch() {
  Release();
}

void Watch::Release() {
  if (slot_ != nullptr) {
    const std::lock_guard lock(g_claiming);
    slot_->begin.store(0, std::memory_order_release);
    slot_ = nullptr;
  }
}

WatchedMapping::WatchedMapping(void* begin, std::size_t size)
    : region_(static_cast<unsigned char*>(begin), Unmap{size}), watch_(begin, size) {}

WatchedMapping& WatchedMapping::operator=(WatchedMapping&& other) noexcept {
  watch_ = std::move(other.watch_);  // the old watch ends before its mapping
  region_ = std::move(other.region_);
  return *this;
}

void WatchedMapping::Unmap::operator()(unsigned char* begin) const {
  ::munmap(begin, size);
}

}  // namespace portio::mapping_fault
