// A data write through the public API (portio_port_write) beside the
// window's PortOut, both linked against libportio.so.1, on a private
// simulated port without trace. The API's write adds its checks and the
// port's lock; the target is at most 1.05 times PortOut.
// Run: build/dev/bench/portio/api_write_bench
#include <benchmark/benchmark.h>

#include <cstdint>

#include "portio/port.h"
#include "portio/portio.h"
#include "private_sim_port_benchmarks.hpp"

namespace {

void PortOutWrite(benchmark::State& state) {
  std::uint8_t value = 0;
  for (auto _ : state) {
    PortOut(0x378, value++);
  }
  if (PortioLastCallFailed() != 0) {
    state.SkipWithError(PortioLastError());
  }
}
BENCHMARK(PortOutWrite);

void ApiWrite(benchmark::State& state) {
  struct portio_port* port = portio_port_open("0x378", PORTIO_BACKEND_SIM);
  if (port == nullptr) {
    state.SkipWithError(portio_error_message());
    return;
  }
  std::uint8_t value = 0;
  int failed = 0;
  for (auto _ : state) {
    failed |= portio_port_write(port, PORTIO_REGISTER_DATA, value++);
  }
  if (failed != 0) {
    state.SkipWithError(portio_error_message());
  }
  portio_port_close(port);
}
BENCHMARK(ApiWrite);

}  // namespace

int main(int argc, char** argv) {
  return lpt_test::RunBenchmarksOnPrivateSimPort(argc, argv, "api-bench");
}
