// The benchmark's observer: spins on the simulated port's data register
// (0x378) and records the CLOCK_MONOTONIC time of each change, taken right
// after the read that saw it, and how sure that time is: the change came
// after the clock was read before the previous read. Pinned to its own CPU,
// under SCHED_FIFO where it may be, so that nothing of the machine's other
// work takes the CPU from it. Each time it was kept from the register longer
// than 20 µs is written as a blind interval: a pulse then may have come and
// gone unseen. Stops on SIGTERM and then writes "TIME_NS UNCERTAINTY_NS
// VALUE" for each change and "blind FROM_NS TO_NS" for each interval.
//   trigger_observer SIM_FILE OUT_FILE CPU
#include <sched.h>
#include <time.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>
#include <vector>

#include "portio_internal/sim_port_file.hpp"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void Stop(int) {
  g_stop = 1;
}

std::int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: trigger_observer SIM_FILE OUT_FILE CPU\n");
    return 2;
  }
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  CPU_SET(static_cast<std::size_t>(std::atoi(argv[3])), &cpus);
  if (sched_setaffinity(0, sizeof cpus, &cpus) != 0) {
    std::perror("sched_setaffinity");
    return 1;
  }
  // Above the library's pulses (80): the observer must see them, not yield to them.
  const sched_param realtime{.sched_priority = 90};
  if (sched_setscheduler(0, SCHED_FIFO, &realtime) != 0) {
    std::fprintf(stderr, "trigger_observer: no SCHED_FIFO, observing at normal priority\n");
  }
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);
  try {
    const auto port = portio::SimPortFile::Open(argv[1]);
    struct Change {
      std::int64_t time;
      std::int64_t uncertainty;
      std::uint8_t value;
    };
    std::vector<Change> changes;
    changes.reserve(1 << 20);
    constexpr std::int64_t kBlind = 20'000;
    std::vector<std::pair<std::int64_t, std::int64_t>> blind;
    std::uint8_t last = port.Read(0x378);
    std::printf("ready\n");
    std::fflush(stdout);
    std::int64_t second_last_after = Now();
    std::int64_t last_after = second_last_after;
    while (g_stop == 0) {
      const std::uint8_t value = port.Read(0x378);
      const std::int64_t after = Now();
      if (after - last_after > kBlind) {
        blind.emplace_back(last_after, after);
      }
      if (value != last) {
        changes.push_back({after, after - second_last_after, value});
        last = value;
      }
      second_last_after = last_after;
      last_after = after;
    }
    std::FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) {
      std::perror(argv[2]);
      return 1;
    }
    for (const Change& change : changes) {
      std::fprintf(out, "%lld %lld %u\n", static_cast<long long>(change.time),
                   static_cast<long long>(change.uncertainty), change.value);
    }
    for (const auto& [from, to] : blind) {
      std::fprintf(out, "blind %lld %lld\n", static_cast<long long>(from),
                   static_cast<long long>(to));
    }
    return std::fclose(out) == 0 ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "trigger_observer: %s\n", error.what());
    return 1;
  }
}
