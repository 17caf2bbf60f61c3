#include "line_guardian.hpp"

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "access_trace.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/port_error.hpp"
#include "runtime_failures.hpp"
#include "thread_timing.hpp"

namespace portio {

// The guardian's robust futex list, in a page shared with the program: as
// any process ends (SIGKILL and the OOM killer too), the kernel marks each
// word of its list whose owner it was with FUTEX_OWNER_DIED, before its
// memory and descriptors go. The guardian owns the one word; the program
// reads it. The list is in the shared page too, where the OOM killer's
// reaping of private memory never takes it away first.
struct GuardianWord::Shared {
  robust_list_head head;
  robust_list entry;
  std::uint32_t owner;  // the guardian's thread id, then FUTEX_OWNER_DIED
};

namespace {

// One message from the program: a state to keep, or "go without a write".
struct Message {
  std::uint8_t kind;       // kKeep or kGo
  std::uint8_t registers;  // bit 0: data, bit 1: control
  std::uint8_t data;
  std::uint8_t control;
};
constexpr std::uint8_t kKeep = 'K';
constexpr std::uint8_t kGo = 'G';

Message KeepMessage(const SafeState& state) {
  return Message{kKeep,
                 static_cast<std::uint8_t>((state.data ? 1U : 0U) | (state.control ? 2U : 0U)),
                 state.data.value_or(0), state.control.value_or(0)};
}

// The program's ends of every guardian's socket, closed in each child the
// program forks: a child must never keep a guardian waiting. Held across
// fork() so that the list is whole in the child (a plain mutex: the child
// unlocks it, as a thread other than the one that locked it).
pthread_mutex_t g_ends_lock = PTHREAD_MUTEX_INITIALIZER;
constexpr int kNoEnd = -1;
std::array<int, 64> g_program_ends = [] {
  std::array<int, 64> ends{};
  ends.fill(kNoEnd);
  return ends;
}();

void LockEnds() {
  ::pthread_mutex_lock(&g_ends_lock);
}
void UnlockEnds() {
  ::pthread_mutex_unlock(&g_ends_lock);
}

// The list's lock for a scope.
class EndsLock {
 public:
  EndsLock() { LockEnds(); }
  ~EndsLock() { UnlockEnds(); }
  EndsLock(const EndsLock&) = delete;
  EndsLock& operator=(const EndsLock&) = delete;
};
void CloseEndsInChild() {
  for (int& end : g_program_ends) {
    if (end != kNoEnd) {
      ::close(end);
      end = kNoEnd;
    }
  }
  UnlockEnds();
}

void InstallForkHandlerOnce() {
  static const bool installed = [] {
    ::pthread_atfork(&LockEnds, &UnlockEnds, &CloseEndsInChild);
    return true;
  }();
  (void)installed;
}

// Both under g_ends_lock.
bool RememberEnd(int fd) {
  const auto free_slot = std::find(g_program_ends.begin(), g_program_ends.end(), kNoEnd);
  if (free_slot == g_program_ends.end()) {
    return false;
  }
  *free_slot = fd;
  return true;
}

void ForgetEnd(int fd) {
  std::replace(g_program_ends.begin(), g_program_ends.end(), fd, kNoEnd);
}

// Every descriptor but the kept ones closed; 0-2 on /dev/null.
void KeepOnly(std::vector<int> kept) {
  const int null = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) {
    if (null >= 0 && std::find(kept.begin(), kept.end(), fd) == kept.end()) {
      ::dup2(null, fd);
    }
  }
  kept.push_back(0);
  kept.push_back(1);
  kept.push_back(2);
  std::sort(kept.begin(), kept.end());
  int from = 0;
  for (const int fd : kept) {
    if (fd > from) {
      ::close_range(static_cast<unsigned>(from), static_cast<unsigned>(fd - 1), 0);
    }
    from = std::max(from, fd + 1);
  }
  ::close_range(static_cast<unsigned>(from), ~0U, 0);
}

// The guardian's life: wait for the program's end, then write and go. The
// end is the socket's, not PR_SET_PDEATHSIG's: that one comes when the
// thread that forked ends (a program's short-lived thread would set the
// lines while the program lives), is lost by the double fork, and does not
// see an exec.
// The guardian's word and its list: set before the program hears that the
// guardian is there, so that no death of it goes unmarked.
void OwnWord(GuardianWord::Shared& shared) {
  std::atomic_ref<std::uint32_t>(shared.owner)
      .store(static_cast<std::uint32_t>(::gettid()) & FUTEX_TID_MASK, std::memory_order_release);
  shared.entry.next = &shared.head.list;
  shared.head.list.next = &shared.entry;
  shared.head.futex_offset = static_cast<long>(reinterpret_cast<char*>(&shared.owner) -
                                               reinterpret_cast<char*>(&shared.entry));
  shared.head.list_op_pending = nullptr;
  ::syscall(SYS_set_robust_list, &shared.head, sizeof shared.head);
}

[[noreturn]] void Guard(std::uint16_t base, PortBackend& way, int socket, Message state,
                        GuardianWord::Shared& shared) {
  ::setsid();
  sigset_t all;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
  ::prctl(PR_SET_NAME, "portio-guard", 0, 0, 0);
  // Where the process may use SCHED_FIFO, the wake-up at the program's end
  // comes first on a busy machine; it sleeps until then, so it costs
  // nothing. Refused is no failure.
  const sched_param realtime{timing::PulsePriority()};
  ::sched_setscheduler(0, SCHED_FIFO, &realtime);
  const int device = way.ChildDescriptor();
  KeepOnly({socket, device, TraceDescriptor()});
  OwnWord(shared);
  // The program waits for this byte: from now on its death is marked.
  const char here = 'H';
  if (::send(socket, &here, 1, MSG_NOSIGNAL) != 1) {
    ::_exit(0);
  }
  for (;;) {
    Message message{};
    const ssize_t got = ::recv(socket, &message, sizeof message, MSG_WAITALL);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got == static_cast<ssize_t>(sizeof message) && message.kind == kKeep) {
      state = message;
      continue;
    }
    if (got == static_cast<ssize_t>(sizeof message) && message.kind == kGo) {
      break;
    }
    // The end of the program (or a message cut short by it): the lines go
    // to the safe state, data first, each write traced as any other.
    for (const auto& [bit, offset, value] :
         {std::tuple{1U, kDataOffset, state.data}, std::tuple{2U, kControlOffset, state.control}}) {
      if ((state.registers & bit) == 0) {
        continue;
      }
      try {
        way.Write(offset, value);
        TraceOut(static_cast<std::uint16_t>(base + offset), value);
      } catch (...) {
        // Nobody is left to tell: the other register is still written.
      }
    }
    break;
  }
  // The device first: once the program sees the socket close, the port is
  // free for the next one.
  if (device >= 0) {
    ::close(device);
  }
  ::close(socket);
  ::_exit(0);
}

// The program's end of the socket moved to a number above those it uses.
// As a process ends the kernel lets go of its files from the highest number
// down, and some take milliseconds (an inotify instance waits for the
// kernel's marks to be freed: the simulated file's watch made a guardian 17
// to 20 ms late at p99 when its socket came first); the socket, let go of
// first, wakes the guardian before them. At most 1008, so that the table
// of descriptors never grows past 1024 for it; where that cannot be had,
// the socket stays where it is.
int HighDescriptor(int fd) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur < 64) {
    return fd;
  }
  const int least = static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1024) - 16);
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, least);
  if (high < 0) {
    return fd;
  }
  ::close(fd);
  return high;
}

[[noreturn]] void ThrowSystem(const char* call) {
  const int error = errno;
  throw PortError(diagnostics::GuardianCallFailed(call, error), ErrorKind::kFailed, error);
}

}  // namespace

GuardianWord::GuardianWord() {
  void* page =
      ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) {
    ThrowSystem("mmap");
  }
  shared_ = new (page) Shared{};
}

GuardianWord::~GuardianWord() {
  ::munmap(shared_, sizeof(Shared));
}

bool GuardianWord::OwnerGone() const {
  return (std::atomic_ref<std::uint32_t>(shared_->owner).load(std::memory_order_acquire) &
          FUTEX_OWNER_DIED) != 0;
}

LineGuardian::LineGuardian(std::uint16_t base, PortBackend& way, SafeState state,
                           GuardianWord& word)
    : owner_(::getpid()), state_(state), word_(word) {
  InstallForkHandlerOnce();
  way.PrepareForChild();
  // A guardian before this one that is still ending marks no word it does
  // not own: the kernel compares the owner first. A start that fails leaves
  // the word as a dead guardian's, so that the next write tries again.
  std::atomic_ref<std::uint32_t> owner(word_.Page().owner);
  owner.store(0, std::memory_order_release);
  struct MarkGoneUnlessStarted {
    std::atomic_ref<std::uint32_t>& owner;
    bool started = false;
    ~MarkGoneUnlessStarted() {
      if (!started) {
        owner.store(FUTEX_OWNER_DIED, std::memory_order_release);
      }
    }
  } failed_start{owner};
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    ThrowSystem("socketpair");
  }
  ends[0] = HighDescriptor(ends[0]);
  // Undoes all but the guardian: for a start that failed.
  const auto undo = [&] {
    {
      const EndsLock lock;
      ForgetEnd(ends[0]);
    }
    ::close(ends[0]);
  };
  {
    // Known before any fork, this one's too: the middle process closes it.
    const EndsLock lock;
    if (!RememberEnd(ends[0])) {
      ::close(ends[0]);
      ::close(ends[1]);
      throw PortError(diagnostics::GuardianPortsFull());
    }
  }
  const Message first = KeepMessage(state);
  const pid_t middle = ::fork();
  if (middle < 0) {
    const int error = errno;
    ::close(ends[1]);
    undo();
    errno = error;
    ThrowSystem("fork");
  }
  if (middle == 0) {
    // The middle process ends at once: the guardian is no child of the
    // program's, and init (or the subreaper) reaps it.
    if (::fork() == 0) {
      Guard(base, way, ends[1], first, word_.Page());
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // Once the guardian owns its word; nothing comes when it could not start.
  char here = 0;
  ssize_t got = 0;
  while ((got = ::recv(ends[0], &here, 1, 0)) < 0 && errno == EINTR) {
  }
  if (got != 1) {
    undo();
    throw PortError(diagnostics::GuardianEndedAtStart());
  }
  socket_ = ends[0];
  failed_start.started = true;
}

LineGuardian::~LineGuardian() {
  if (::getpid() != owner_ || socket_ < 0) {
    return;
  }
  {
    const EndsLock lock;
    ForgetEnd(socket_);
  }
  const Message go{kGo, 0, 0, 0};
  ::send(socket_, &go, sizeof go, MSG_NOSIGNAL);
  // Its end closes when it has let go of the port.
  char byte = 0;
  while (::recv(socket_, &byte, 1, 0) < 0 && errno == EINTR) {
  }
  ::close(socket_);
}

void LineGuardian::Set(const SafeState& state) {
  const Message keep = KeepMessage(state);
  if (::send(socket_, &keep, sizeof keep, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof keep)) {
    throw PortError(diagnostics::GuardianGone());
  }
  state_ = state;
}

}  // namespace portio
