#pragma once

namespace portio {

// News of changes that another thread, one that waits anyway, listens for
// on the owner's behalf: while it waits and has heard nothing, the owner's
// look costs two loads instead of a system call. What the listener has not
// yet woken up to is not known: a change is told from the listener's
// wake-up on, not from the moment the kernel queued it.
class ChangeNews {
 public:
  virtual ~ChangeNews() = default;
  // Readable when news waits; the listener watches it edge-triggered, so
  // that news it has heard does not wake it again.
  virtual int Descriptor() const = 0;
  // The listener is in its wait (true) or out of it (false).
  virtual void Listening(bool listening) noexcept = 0;
  // The listener found Descriptor() readable; on its thread, which may
  // take the news there.
  virtual void Heard() noexcept = 0;
};

}  // namespace portio
