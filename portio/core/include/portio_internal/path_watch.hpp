#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "portio_internal/change_news.hpp"
#include "portio_internal/unique_fd.hpp"

namespace portio {

// Tells, in one system call that looks at no path, whether anything that
// could change what a path names has happened since the last look: a change
// of the file itself (its links, a move, a cut), of any entry of any folder
// on the path, or of the process's mounts. A "maybe" is the caller's cue to
// look at the path itself; a "nothing" is as sure as that look, since the
// kernel queues the news before the call that made the change returns.
// A thread that waits anyway may listen for the news (ChangeNews): while it
// waits and has heard nothing, the look makes no system call; a change is
// then told once that thread has woken up to it.
class PathWatch final : public ChangeNews {
 public:
  // Watches path, which must be absolute and have no symbolic link on it
  // (its meaning would then depend on other folders); nullptr when it
  // cannot be watched, and the caller looks at the path each time.
  static std::unique_ptr<PathWatch> Start(const std::string& path);

  // True when nothing happened since the last call. False means maybe: the
  // news is taken, so that what happens after the caller's own look is told
  // next time. False for the first call (nothing was looked at before it),
  // always false in a process made by fork, whose news is the parent's, and
  // once the kernel has lost news (a full queue, a folder gone).
  bool Quiet();

  // ChangeNews: readable when news waits to be taken.
  int Descriptor() const override { return poller_.Get(); }
  void Listening(bool listening) noexcept override;
  void Heard() noexcept override;

  PathWatch(const PathWatch&) = delete;
  PathWatch& operator=(const PathWatch&) = delete;
  ~PathWatch() override = default;

 private:
  // An inotify watch, and the one name of its folder the path goes
  // through ("" for the file itself).
  struct Watched {
    int watch;
    std::string name;
  };
  PathWatch(UniqueFd events, UniqueFd mounts, UniqueFd poller, std::vector<Watched> watched);
  // Takes what the kernel queued (under news_mutex_): true when any of it
  // may change what the path names.
  bool TakeQueuedNews();
  bool TakeNews();
  bool Relevant(int watch, const char* name) const;

  UniqueFd events_;  // inotify
  UniqueFd mounts_;  // /proc/self/mountinfo, whose poll tells a mount
  UniqueFd poller_;  // epoll of both
  std::vector<Watched> watched_;
  unsigned generation_;
  std::atomic<bool> lost_{false};
  bool first_ = true;
  // The news is taken by the look or by the listener, one at a time.
  std::mutex news_mutex_;
  // Set by the listener, read by Quiet without a lock: it waits, and news
  // it took that may matter is not yet told.
  std::atomic<bool> listening_{false};
  std::atomic<bool> maybe_{false};
};

}  // namespace portio
