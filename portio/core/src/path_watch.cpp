#include "portio_internal/path_watch.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace portio {
namespace {

// Grows in every child made by fork: a watch made before it is the
// parent's, and taking its news there would hide them from the parent.
std::atomic<unsigned> g_generation{0};

unsigned Generation() {
  static const bool installed = [] {
    ::pthread_atfork(nullptr, nullptr,
                     [] { g_generation.fetch_add(1, std::memory_order_relaxed); });
    return true;
  }();
  (void)installed;
  return g_generation.load(std::memory_order_relaxed);
}

constexpr std::uint32_t kFolderNews = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB | IN_ONLYDIR |
                                      IN_DONT_FOLLOW;
// A link fewer (unlink, a rename over it), moved, cut, chmod'ed.
constexpr std::uint32_t kFileNews =
    IN_ATTRIB | IN_MODIFY | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW;

}  // namespace

PathWatch::PathWatch(UniqueFd events, UniqueFd mounts, UniqueFd poller,
                     std::vector<Watched> watched)
    : events_(std::move(events)),
      mounts_(std::move(mounts)),
      poller_(std::move(poller)),
      watched_(std::move(watched)),
      generation_(Generation()) {}

std::unique_ptr<PathWatch> PathWatch::Start(const std::string& path) {
  if (path.empty() || path.front() != '/' || path.back() == '/') {
    return nullptr;
  }
  UniqueFd events(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  UniqueFd mounts(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
  UniqueFd poller(::epoll_create1(EPOLL_CLOEXEC));
  if (!events.IsOpen() || !mounts.IsOpen() || !poller.IsOpen()) {
    return nullptr;
  }
  // Each folder from the root, each a folder and no link ("." and ".."
  // would make the walk another than the names say).
  std::vector<Watched> watched;
  const auto add = [&](const std::string& place, std::uint32_t news, const std::string& name) {
    const int watch = ::inotify_add_watch(events.Get(), place.c_str(), news);
    for (const Watched& known : watched) {
      if (known.watch == watch) {
        return false;  // the same folder twice: a mount of it inside itself
      }
    }
    watched.push_back({watch, name});
    return watch >= 0;
  };
  std::size_t from = 0;
  for (;;) {
    const std::size_t slash = path.find('/', from);
    if (slash == std::string::npos) {
      break;
    }
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::string name = path.substr(from, slash - from);
    const std::size_t next = path.find('/', slash + 1);
    const std::string inside =
        path.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1);
    // IN_ONLYDIR with IN_DONT_FOLLOW refuses a link where a folder should be.
    if (name == "." || name == ".." || (slash != 0 && name.empty()) || inside.empty() ||
        !add(folder, kFolderNews, inside)) {
      return nullptr;
    }
    from = slash + 1;
  }
  const std::string leaf = path.substr(from);
  if (leaf == "." || leaf == ".." || !add(path, kFileNews, std::string())) {
    return nullptr;
  }
  epoll_event readable{};
  readable.events = EPOLLIN;
  readable.data.fd = events.Get();
  epoll_event mounted{};
  mounted.events = EPOLLPRI;
  mounted.data.fd = mounts.Get();
  if (::epoll_ctl(poller.Get(), EPOLL_CTL_ADD, events.Get(), &readable) != 0 ||
      ::epoll_ctl(poller.Get(), EPOLL_CTL_ADD, mounts.Get(), &mounted) != 0) {
    return nullptr;
  }
  return std::unique_ptr<PathWatch>(
      new PathWatch(std::move(events), std::move(mounts), std::move(poller), std::move(watched)));
}

void PathWatch::Listening(bool listening) noexcept {
  listening_.store(listening, std::memory_order_release);
}

// On the listener's thread: the news is taken there, and only what may
// change what the path names is left for the next look to act on, so that
// the entries made and removed beside the path in its folders (a busy
// /tmp) cost the looks nothing.
void PathWatch::Heard() noexcept {
  const std::lock_guard lock(news_mutex_);
  if (TakeQueuedNews()) {
    maybe_.store(true, std::memory_order_release);
  }
}

bool PathWatch::Quiet() {
  if (lost_.load(std::memory_order_acquire) || generation_ != Generation()) {
    return false;
  }
  // The listener waits and has heard of nothing that matters: nothing came
  // but what it has not yet woken up to.
  if (!first_ && listening_.load(std::memory_order_acquire) &&
      !maybe_.load(std::memory_order_acquire)) {
    return true;
  }
  const std::lock_guard lock(news_mutex_);
  const bool told = maybe_.exchange(false, std::memory_order_acq_rel);
  const bool news = TakeQueuedNews();
  const bool first = std::exchange(first_, false);
  return !first && !told && !news && !lost_.load(std::memory_order_acquire);
}

bool PathWatch::TakeQueuedNews() {
  std::array<epoll_event, 2> ready{};
  const int count = ::epoll_wait(poller_.Get(), ready.data(), static_cast<int>(ready.size()), 0);
  if (count <= 0) {
    return false;
  }
  bool mounted = false;
  for (int i = 0; i < count; ++i) {
    mounted = mounted || ready[static_cast<std::size_t>(i)].data.fd == mounts_.Get();
  }
  const bool changed = TakeNews();
  return mounted || changed;
}

// Empties the queue; true when some news may change what the path names.
// News of other names in a folder on the path changes nothing of it; a lost
// event, or a watch the kernel dropped (a folder deleted), leaves nothing to
// trust from now on. (The mounts' news is taken by the poll itself.)
bool PathWatch::TakeNews() {
  bool relevant = false;
  alignas(inotify_event) std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = ::read(events_.Get(), buffer.data(), buffer.size());
    if (got <= 0) {
      if (got < 0 && errno == EINTR) {
        continue;
      }
      return relevant;
    }
    for (ssize_t at = 0; at < got;) {
      inotify_event event{};
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const char* name = buffer.data() + at + sizeof event;
      if ((event.mask & (IN_Q_OVERFLOW | IN_IGNORED)) != 0) {
        lost_.store(true, std::memory_order_release);
      }
      relevant = relevant || Relevant(event.wd, event.len == 0 ? "" : name);
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
}

bool PathWatch::Relevant(int watch, const char* name) const {
  for (const Watched& known : watched_) {
    if (known.watch == watch) {
      // The file's own news, a folder's own (moved, deleted), or its entry
      // of the path's next name.
      return known.name.empty() || name[0] == '\0' || known.name == name;
    }
  }
  return true;
}

}  // namespace portio
