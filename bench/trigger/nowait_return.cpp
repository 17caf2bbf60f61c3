// How long a pulse that does not wait (PORTIO_PULSE_NOWAIT) takes to return,
// and where the time goes: beside the library's call, under the same
// conditions (the same pause before each, the same CPU), the machine's own
// floor (two clock reads in a row, one trivial system call) and the bare
// system calls a call makes or could make on the simulated port: the file's
// identity check by its path and by the news of its watch, the arming of
// the port thread's timer, and the wake-up of a sleeping thread that the
// timer spares the caller; and 20 µs of spinning, for what any call that
// long meets. A measurement, never a test.
//   trigger_nowait_return COUNT [--cpu N] [--busy] [--width MS]
// The simulated port is a private file made here; --cpu pins the process,
// --busy runs a spinning process on every CPU meanwhile, --width is the
// pulses' width (1 ms by default). The timer is armed, as the library arms
// it, half a millisecond before the width's end: whether that comes before
// the CPU's next tick decides whether the kernel reprograms the timer
// hardware, which a virtual machine's host does for it at a high price.
// Prints one line a way: p50 / p90 / p99 / max in µs.
#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "portio/port.h"
#include "pulse_pace.hpp"

namespace {

using trigger_bench::Now;
using trigger_bench::Pause;

double At(std::vector<std::int64_t> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return static_cast<double>(values[index]) / 1000.0;
}

void Report(const char* way, const std::vector<std::int64_t>& values) {
  std::printf("%-34s p50 %6.1f  p90 %6.1f  p99 %6.1f  max %7.1f\n", way, At(values, 0.5),
              At(values, 0.9), At(values, 0.99), At(values, 1.0));
}

// The busy machine: a spinning process on every CPU, for the run's length.
class Spinners {
 public:
  explicit Spinners(bool wanted) {
    const long cpus = wanted ? sysconf(_SC_NPROCESSORS_ONLN) : 0;
    for (long i = 0; i < cpus; ++i) {
      const pid_t child = fork();
      if (child == 0) {
        for (;;) {
        }
      }
      children_.push_back(child);
    }
  }
  ~Spinners() {
    for (const pid_t child : children_) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }
  Spinners(const Spinners&) = delete;
  Spinners& operator=(const Spinners&) = delete;

 private:
  std::vector<pid_t> children_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: trigger_nowait_return COUNT [--cpu N] [--busy]\n");
    return 2;
  }
  const long count = std::atol(argv[1]);
  bool busy = false;
  std::int64_t width = 1'000'000;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--busy") == 0) {
      busy = true;
    } else if (std::strcmp(argv[i], "--width") == 0 && i + 1 < argc) {
      width = static_cast<std::int64_t>(std::atof(argv[++i]) * 1e6);
      if (width < 1'000'000) {
        std::fprintf(stderr, "trigger_nowait_return: --width is at least 1 (ms)\n");
        return 2;
      }
    } else if (std::strcmp(argv[i], "--cpu") == 0 && i + 1 < argc) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(static_cast<std::size_t>(std::atoi(argv[++i])), &one);
      if (sched_setaffinity(0, sizeof one, &one) != 0) {
        std::perror("sched_setaffinity");
        return 1;
      }
    }
  }
  const Spinners spinners(busy);
  // The file in a folder of its own, as the library's default is.
  char folder[] = "/tmp/nowait-return-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string path_text = std::string(folder) + "/sim";
  const char* path = path_text.c_str();
  setenv("PORTIO_BACKEND", "sim", 1);
  setenv("PORTIO_SIM_FILE", path, 1);
  unsetenv("PORTIO_TRACE");
  portio_port* port = portio_port_open("0x378", PORTIO_BACKEND_SIM);
  if (port == nullptr) {
    std::fprintf(stderr, "trigger_nowait_return: %s\n", portio_error_message());
    return 1;
  }
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  const std::int64_t wake_before_end = width - 500'000;
  // The port's thread is made by the first pulse that does not wait.
  portio_port_pulse(port, PORTIO_REGISTER_DATA, 0x01, 0x00, width, PORTIO_PULSE_NOWAIT, nullptr);
  portio_port_wait_pulse(port, nullptr);

  const int poller = epoll_create1(EPOLL_CLOEXEC);
  std::atomic<std::uint32_t> word{0};
  std::atomic<bool> done{false};
  std::thread sleeper([&] {
    while (!done) {
      const std::uint32_t seen = word.load();
      syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
    }
  });
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"machine floor (two clock reads)", [] {}},
      {"one system call (getppid)", [] { getppid(); }},
      // What any call of that length meets: the interrupts and the host's
      // pauses that fall inside it, with no system call of its own.
      {"20 us of the CPU's own work (spin)",
       [] {
         const std::int64_t end = Now() + 20'000;
         while (Now() < end) {
         }
       }},
      {"file check by path (lstat, fstat)",
       [&] {
         struct stat named {};
         struct stat open_file {};
         lstat(path, &named);
         fstat(file, &open_file);
       }},
      {"file check by news (epoll_wait)",
       [&] {
         epoll_event ready{};
         epoll_wait(poller, &ready, 1, 0);
       }},
      {"thread's timer armed (width - 0.5 ms)",
       [&] {
         const std::int64_t at = Now() + wake_before_end;
         const itimerspec when{{0, 0}, {at / 1'000'000'000, at % 1'000'000'000}};
         timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr);
       }},
      {"sleeping thread woken (futex)",
       [&] {
         word.fetch_add(1);
         syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
       }},
      {"library pulse, PORTIO_PULSE_NOWAIT",
       [&] {
         portio_port_pulse(port, PORTIO_REGISTER_DATA, 0x01, 0x00, width, PORTIO_PULSE_NOWAIT,
                           nullptr);
       }},
  };
  std::mt19937 random(1);
  std::vector<std::vector<std::int64_t>> results(ways.size());
  // The ways in turn, so that the machine's moods fall on all alike.
  for (long i = 0; i < count; ++i) {
    for (std::size_t w = 0; w < ways.size(); ++w) {
      Pause(random);
      const std::int64_t call = Now();
      ways[w].second();
      results[w].push_back(Now() - call);
      portio_port_wait_pulse(port, nullptr);
    }
  }
  // The first pulse of a port makes the port's thread: a port opened anew
  // each time.
  std::vector<std::int64_t> first_pulses;
  for (long i = 0; i < std::min(count, 100L); ++i) {
    portio_port* fresh = portio_port_open("0x278", PORTIO_BACKEND_SIM);
    if (fresh == nullptr) {
      break;
    }
    Pause(random);
    const std::int64_t call = Now();
    portio_port_pulse(fresh, PORTIO_REGISTER_DATA, 0x01, 0x00, width, PORTIO_PULSE_NOWAIT, nullptr);
    first_pulses.push_back(Now() - call);
    portio_port_wait_pulse(fresh, nullptr);
    portio_port_close(fresh);
  }
  for (std::size_t w = 0; w < ways.size(); ++w) {
    Report(ways[w].first, results[w]);
  }
  if (!first_pulses.empty()) {
    Report("first pulse of a port (its thread)", first_pulses);
  }
  portio_port_close(port);
  done = true;
  word.fetch_add(1);
  syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  sleeper.join();
  close(poller);
  close(timer);
  close(file);
  unlink(path);
  rmdir(folder);
  return 0;
}
