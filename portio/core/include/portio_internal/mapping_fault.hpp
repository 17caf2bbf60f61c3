#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace portio::mapping_fault {

// One watched mapping. The handler reads the slots without a lock, so a slot
// holds its range itself rather than a pointer to an object that may go.
struct Slot {
  std::atomic<std::uintptr_t> begin{0};  // 0: free
  std::atomic<std::size_t> size{0};
  std::atomic<bool> shrunk{false};
};

// A file another process cuts short (truncate, "> file") takes its pages from
// every mapping of it, and the next access there raises SIGBUS, whose default
// ends the process. A mapping watched by a Watch survives that: the SIGBUS
// handler puts a private page in place of the lost one, so the access goes on
// and returns, and marks the mapping as shrunk; the caller asks Shrunk()
// after every access and reports the file instead of using what it read.
//
// The handler is installed once per process, at the first Watch. It acts only
// on a fault inside a watched mapping and hands every other SIGBUS to the
// handler that was there before, so the program's own handling, or its death
// by default, stays as it was.
class Watch {
 public:
  Watch() = default;
  // begin: the page-aligned start of the mapping. Throws PortError when too
  // many mappings are watched at once. The Watch must end before the mapping
  // is unmapped, so that the handler never takes a later mapping for it.
  Watch(const void* begin, std::size_t size);
  Watch(Watch&& other) noexcept;
  Watch& operator=(Watch&& other) noexcept;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch();

  // True once an access hit a page the file no longer has. From then on the
  // mapping holds private pages, not the file.
  bool Shrunk() const {
    // The flag is set by a signal handler in the middle of the access just
    // made: the fence keeps the compiler from reading it before the access.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return slot_ != nullptr && slot_->shrunk.load(std::memory_order_relaxed);
  }

 private:
  void Release();

  Slot* slot_ = nullptr;
};

// A shared mapping, watched while it lives and unmapped when it goes: the
// watch always ends first.
class WatchedMapping {
 public:
  WatchedMapping() = default;
  // Takes over a mapping made by mmap; unmaps it again when no Watch can be
  // had (the PortError of Watch).
  WatchedMapping(void* begin, std::size_t size);
  WatchedMapping(WatchedMapping&& other) noexcept = default;
  WatchedMapping& operator=(WatchedMapping&& other) noexcept;

  unsigned char* Bytes() const { return region_.get(); }
  bool Shrunk() const { return watch_.Shrunk(); }

 private:
  struct Unmap {
    std::size_t size = 0;
    void operator()(unsigned char* begin) const;
  };

  // In this order: the watch is destroyed before the region is unmapped.
  std::unique_ptr<unsigned char, Unmap> region_;
  Watch watch_;
};

}  // namespace portio::mapping_fault
