// One output-line toggle along the program's whole software path (panel,
// binding, port library, simulated port), beside the cheapest system call a
// real port write costs (one ioctl). Run: build/dev/bench/core/toggle_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "external/port_library.hpp"
#include "external/system_port_access.hpp"
#include "panel/port_panel.hpp"
#include "private_sim_port_benchmarks.hpp"

namespace {

void OutputLineToggle(benchmark::State& state) {
  external::PortLibrary library;
  external::SystemPortAccess access(library);
  panel::NullPanelView view;
  panel::PortPanel port_panel(access, view);
  port_panel.InitPanel();
  port_panel.SetOutputLine(3, panel::LineState::Checked);  // loads and binds everything once
  for (auto _ : state) {
    port_panel.SetOutputLine(3, panel::Opposite(port_panel.OutputLine(3)));
  }
}
BENCHMARK(OutputLineToggle);

void IoctlOnDevNull(benchmark::State& state) {
  const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  termios settings{};
  for (auto _ : state) {
    // /dev/null is no terminal: the kernel answers ENOTTY, a full round trip.
    benchmark::DoNotOptimize(::ioctl(fd, TCGETS, &settings));
  }
  ::close(fd);
}
BENCHMARK(IoctlOnDevNull);

}  // namespace

int main(int argc, char** argv) {
  return lpt_test::RunBenchmarksOnPrivateSimPort(argc, argv, "toggle-bench");
}
