// lptctl killed by SIGKILL at random moments of its pulses: how long the
// lines take to reach the safe state (the pulse's rest value, written by
// the port's guardian), on the simulated port. A measurement, never a test.
//   lptctl_kill_bench LPTCTL SIM_FILE [KILLS]
// Prints each kill's time from the kill to the rest value seen, then
// p50/p99/max and how many were left high.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "portio_internal/sim_port_file.hpp"

namespace {

std::int64_t Now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

constexpr std::uint16_t kData = 0x378;
constexpr std::int64_t kWidthNs = 20'000'000;
constexpr std::int64_t kGiveUpNs = 1'000'000'000;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: lptctl_kill_bench LPTCTL SIM_FILE [KILLS]\n");
    return 2;
  }
  const std::string lptctl = argv[1];
  ::setenv("PORTIO_BACKEND", "sim", 1);
  ::setenv("PORTIO_SIM_FILE", argv[2], 1);
  const int kills = argc > 3 ? std::atoi(argv[3]) : 1000;
  auto port = portio::SimPortFile::Open(argv[2]);
  port.Write(kData, 0x00);
  std::mt19937 random(25);
  std::uniform_int_distribution<std::int64_t> moment(0, kWidthNs - 1);
  std::vector<std::int64_t> latencies;
  int left_high = 0;
  for (int i = 0; i < kills; ++i) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl(lptctl.c_str(), "lptctl", "pulse", "0xff", "--width", "20ms", "--rest", "0",
              "--repeat", "1000", "--every", "25ms", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    while (port.Read(kData) != 0xFF) {
    }
    // A random moment of a pulse: some come in the pulse, some in its rest.
    const std::int64_t at = Now() + moment(random);
    while (Now() < at) {
    }
    const std::int64_t killed = Now();
    ::kill(child, SIGKILL);
    std::int64_t seen = 0;
    while (port.Read(kData) != 0x00) {
      if (Now() - killed > kGiveUpNs) {
        break;
      }
    }
    seen = Now();
    int status = 0;
    ::waitpid(child, &status, 0);
    if (port.Read(kData) != 0x00) {
      ++left_high;
      port.Write(kData, 0x00);
      continue;
    }
    latencies.push_back(seen - killed);
    std::printf("%lld\n", static_cast<long long>(seen - killed));
  }
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double fraction) {
    return latencies.empty() ? 0.0
                             : static_cast<double>(latencies[static_cast<std::size_t>(
                                   fraction * static_cast<double>(latencies.size() - 1))]) /
                                   1000.0;
  };
  std::fprintf(stderr,
               "%d kills: safe state after p50 %.1f us, p99 %.1f us, max %.1f us; left high %d\n",
               kills, at(0.5), at(0.99), at(1.0), left_high);
  return 0;
}
