#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace lpt_test {

// The main() of a benchmark of the simulated port: the registered benchmarks
// run on a private simulated port (named after the benchmark and the
// process), untraced, so the run touches nothing of the user's.
inline int RunBenchmarksOnPrivateSimPort(int argc, char** argv, std::string_view name) {
  const std::string sim_file = (std::filesystem::temp_directory_path() /
                                (std::string(name) + "-" + std::to_string(::getpid())))
                                   .string();
  ::setenv("PORTIO_BACKEND", "sim", 1);
  ::setenv("PORTIO_SIM_FILE", sim_file.c_str(), 1);
  ::unsetenv("PORTIO_TRACE");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(sim_file);
  return 0;
}

}  // namespace lpt_test
