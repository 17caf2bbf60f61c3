// One register access of the simulated port by itself, without the panel and
// the binding around it: what a write and a read of the shared file cost.
// Run: build/dev/bench/core/sim_access_bench
#include <benchmark/benchmark.h>

#include <cstdint>

#include "portio_internal/sim_port_file.hpp"
#include "temp_dir.hpp"

namespace {

void SimWrite(benchmark::State& state) {
  const lpt_test::TempDir dir;
  portio::SimPortFile file = portio::SimPortFile::Open(dir.File("sim"));
  std::uint8_t value = 0;
  for (auto _ : state) {
    file.Write(0x378, value++);
  }
}
BENCHMARK(SimWrite);

void SimRead(benchmark::State& state) {
  const lpt_test::TempDir dir;
  const portio::SimPortFile file = portio::SimPortFile::Open(dir.File("sim"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(file.Read(0x379));
  }
}
BENCHMARK(SimRead);

}  // namespace

BENCHMARK_MAIN();
