// In the emulated machine (one emulated CPU, no KVM): after a SIGKILL, when
// could a guardian learn of the death, and when do the lines reach the safe
// state? A measurement, never a test. Prints "bench:" lines and closes with
// "N passed, N failed" (a pass for each figure it could take).
//
// First the ways a process can hear of another's death, each timed from the
// kill to the moment a waiter under SCHED_FIFO wakes, for a victim that
// holds a few megabytes, as lptctl does:
// - its robust futex list, which the kernel walks as the victim's memory is
//   let go, first of all it tears down;
// - the hang-up of a socket whose other end the victim held, when its
//   descriptors are closed;
// - its pidfd, readable once it has ended;
// - waitpid by its parent, the moment it is reaped.
// Then lptctl's pulses killed as the emulated-port test kills them, with the
// watcher of the lines spinning beside them (as that test does) and with the
// watcher at SCHED_IDLE, so that it never takes the CPU from the dying
// process and its guardian.
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/io.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "guest_process.hpp"

namespace {

constexpr unsigned short kData = 0x378;
constexpr const char* kLptctl = "/bin/lptctl";

std::int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void Pause(long ns) {
  const timespec length{ns / 1'000'000'000, ns % 1'000'000'000};
  nanosleep(&length, nullptr);
}

int passed = 0;
int failed = 0;

void Report(const std::string& what, std::vector<std::int64_t> values) {
  if (values.empty()) {
    std::printf("FAIL: %s: nothing measured\n", what.c_str());
    ++failed;
    return;
  }
  std::sort(values.begin(), values.end());
  const auto at = [&](double fraction) {
    return static_cast<double>(values[static_cast<std::size_t>(
               fraction * static_cast<double>(values.size() - 1))]) /
           1e6;
  };
  std::printf("bench: %s: p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu)\n", what.c_str(), at(0.5),
              at(0.99), at(1.0), values.size());
  ++passed;
}

void Realtime(int policy, int priority) {
  const sched_param param{priority};
  sched_setscheduler(0, policy, &param);
}

// The page a victim and its waiter share: the victim's robust list and the
// word it owns.
struct Shared {
  robust_list_head head;
  robust_list entry;
  std::uint32_t owner;
};

enum class Way { kRobustFutex, kSocket, kPidfd, kReaped };

const char* Name(Way way) {
  switch (way) {
    case Way::kRobustFutex:
      return "robust futex marked";
    case Way::kSocket:
      return "socket hung up";
    case Way::kPidfd:
      return "pidfd readable";
    case Way::kReaped:
      return "reaped by waitpid";
  }
  return "";
}

// One victim killed while it sleeps between its ticks; the time from the
// kill until the waiter of that way woke.
std::int64_t OneDeath(Way way, Shared& shared) {
  std::memset(&shared, 0, sizeof shared);
  int ends[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
  const pid_t victim = fork();
  if (victim == 0) {
    close(ends[0]);
    std::atomic_ref<std::uint32_t>(shared.owner)
        .store(static_cast<std::uint32_t>(gettid()) | FUTEX_WAITERS);
    shared.entry.next = &shared.head.list;
    shared.head.list.next = &shared.entry;
    shared.head.futex_offset = static_cast<long>(reinterpret_cast<char*>(&shared.owner) -
                                                 reinterpret_cast<char*>(&shared.entry));
    syscall(SYS_set_robust_list, &shared.head, sizeof shared.head);
    // A few megabytes of its own, as a small program has.
    std::vector<char> memory(8 << 20, 1);
    const char ready = 'r';
    if (write(ends[1], &ready, 1) != 1) {
      _exit(1);
    }
    for (;;) {
      Pause(1'000'000);
      memory[static_cast<std::size_t>(Now()) % memory.size()]++;
    }
  }
  close(ends[1]);
  char ready = 0;
  if (read(ends[0], &ready, 1) != 1) {
    return -1;
  }
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, victim, 0));
  Pause(3'000'000);
  const std::int64_t killed = Now();
  kill(victim, SIGKILL);
  std::int64_t woke = 0;
  switch (way) {
    case Way::kRobustFutex:
      while ((std::atomic_ref<std::uint32_t>(shared.owner).load() & FUTEX_OWNER_DIED) == 0) {
        const std::uint32_t seen = std::atomic_ref<std::uint32_t>(shared.owner).load();
        if ((seen & FUTEX_OWNER_DIED) == 0) {
          syscall(SYS_futex, &shared.owner, FUTEX_WAIT, seen, nullptr, nullptr, 0);
        }
      }
      break;
    case Way::kSocket: {
      pollfd hangup{ends[0], POLLIN | POLLRDHUP, 0};
      poll(&hangup, 1, 5000);
      break;
    }
    case Way::kPidfd: {
      pollfd ended{pidfd, POLLIN, 0};
      poll(&ended, 1, 5000);
      break;
    }
    case Way::kReaped:
      break;
  }
  woke = Now();
  waitpid(victim, nullptr, 0);
  if (way == Way::kReaped) {
    woke = Now();
  }
  close(pidfd);
  close(ends[0]);
  return woke - killed;
}

void Deaths(int count) {
  auto* shared = static_cast<Shared*>(
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  Realtime(SCHED_FIFO, 50);
  for (const Way way : {Way::kRobustFutex, Way::kSocket, Way::kPidfd, Way::kReaped}) {
    std::vector<std::int64_t> times;
    for (int i = 0; i < count; ++i) {
      const std::int64_t taken = OneDeath(way, *shared);
      if (taken >= 0) {
        times.push_back(taken);
      }
    }
    Report(std::string("kill to ") + Name(way), times);
  }
  Realtime(SCHED_OTHER, 0);
  munmap(shared, sizeof(Shared));
}

pid_t StartLptctl(const lpt_guest::Identity& identity, const lpt_guest::Environment& environment,
                  const std::vector<const char*>& arguments) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    Realtime(SCHED_OTHER, 0);
    try {
      lpt_guest::Prepare(identity, environment);
    } catch (...) {
      _exit(126);
    }
    std::vector<char*> argv{const_cast<char*>(kLptctl)};
    for (const char* argument : arguments) {
      argv.push_back(const_cast<char*>(argument));
    }
    argv.push_back(nullptr);
    execv(kLptctl, argv.data());
    _exit(127);
  }
  return child;
}

// lptctl's train killed at a random moment of a pulse; the lines watched by
// inb, the watcher spinning or at SCHED_IDLE.
void Kills(const std::string& way, const lpt_guest::Identity& identity,
           const lpt_guest::Environment& environment, int count, bool idle_watcher) {
  std::mt19937 random(25);
  std::uniform_int_distribution<std::int64_t> moment(0, 20'000'000 - 1);
  std::vector<std::int64_t> rest;
  std::vector<std::int64_t> reaped;
  int high = 0;
  if (idle_watcher) {
    Realtime(SCHED_IDLE, 0);
  }
  for (int i = 0; i < count; ++i) {
    const pid_t child = StartLptctl(
        identity, environment,
        {"pulse", "0xff", "--width", "20ms", "--rest", "0", "--repeat", "1000", "--every", "25ms"});
    const std::int64_t started = Now();
    while (inb(kData) != 0xFF && Now() - started < 5'000'000'000) {
    }
    const std::int64_t at = Now() + moment(random);
    while (Now() < at) {
    }
    const std::int64_t killed = Now();
    kill(child, SIGKILL);
    std::int64_t seen = 0;
    std::int64_t gone = 0;
    while ((seen == 0 || gone == 0) && Now() - killed < 1'000'000'000) {
      if (seen == 0 && inb(kData) == 0x00) {
        seen = Now();
      }
      if (gone == 0 && waitpid(child, nullptr, WNOHANG) == child) {
        gone = Now();
      }
    }
    if (gone == 0) {
      waitpid(child, nullptr, 0);
    }
    if (seen == 0) {
      ++high;
      outb(0x00, kData);
      continue;
    }
    rest.push_back(seen - killed);
    reaped.push_back(gone - killed);
    // The port free for the next program: its guardian gone too.
    Pause(50'000'000);
  }
  Realtime(SCHED_OTHER, 0);
  const std::string watcher = idle_watcher ? "watcher at SCHED_IDLE" : "watcher spinning";
  Report(way + ", " + watcher + ": kill to the lines at rest", rest);
  Report(way + ", " + watcher + ": kill to reaped", reaped);
  std::printf("bench: %s, %s: %d of %d left high\n", way.c_str(), watcher.c_str(), high, count);
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Deaths(30);
  if (ioperm(kData, 3, 1) != 0) {
    std::printf("FAIL: ioperm refused\n");
    ++failed;
  } else {
    Kills("ppdev", lpt_guest::kLpUser, {{"PORTIO_BACKEND", "ppdev"}}, 30, false);
    Kills("direct I/O", lpt_guest::kRoot, {{"PORTIO_BACKEND", "direct"}}, 15, false);
    Kills("ppdev", lpt_guest::kLpUser, {{"PORTIO_BACKEND", "ppdev"}}, 30, true);
    // As the emulated-port test kills them: beside an idle lp.
    std::fflush(stdout);
    if (std::system("insmod /lib/modules/lp.ko") == 0) {
      Kills("ppdev beside an idle lp", lpt_guest::kLpUser, {{"PORTIO_BACKEND", "ppdev"}}, 30,
            false);
      Kills("direct I/O beside an idle lp", lpt_guest::kRoot, {{"PORTIO_BACKEND", "direct"}}, 15,
            false);
      std::fflush(stdout);
      std::system("rmmod lp");
    } else {
      std::printf("FAIL: lp could not be loaded\n");
      ++failed;
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
