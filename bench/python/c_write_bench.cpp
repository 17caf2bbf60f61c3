// A data register write through the public C API on the simulated port: the
// figure a write from the Python module is compared with (run.sh).
#include <benchmark/benchmark.h>
#include <portio/port.h>

#include <cstdint>

namespace {

void WriteFromC(benchmark::State& state) {
  portio_port* port = portio_port_open("0x378", PORTIO_BACKEND_SIM);
  if (port == nullptr) {
    state.SkipWithError(portio_error_message());
    return;
  }
  std::uint8_t value = 0;
  for (auto _ : state) {
    if (portio_port_write(port, PORTIO_REGISTER_DATA, value++) != 0) {
      state.SkipWithError(portio_error_message());
      break;
    }
  }
  portio_port_close(port);
}
BENCHMARK(WriteFromC);

void ReadFromC(benchmark::State& state) {
  portio_port* port = portio_port_open("0x378", PORTIO_BACKEND_SIM);
  if (port == nullptr) {
    state.SkipWithError(portio_error_message());
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(portio_port_read(port, PORTIO_REGISTER_STATUS));
  }
  portio_port_close(port);
}
BENCHMARK(ReadFromC);

}  // namespace

BENCHMARK_MAIN();
