#pragma once
// The clock and the pause between two pulses of the trigger benchmarks.
#include <time.h>

#include <cstdint>
#include <random>

namespace trigger_bench {

inline std::int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// As a program pulses: a few milliseconds between two triggers, the
// caches and the CPU cooled by the sleep.
inline void Pause(std::mt19937& random) {
  const long pause = std::uniform_int_distribution<long>(2'000'000, 4'000'000)(random);
  const timespec length{0, pause};
  nanosleep(&length, nullptr);
}

}  // namespace trigger_bench
