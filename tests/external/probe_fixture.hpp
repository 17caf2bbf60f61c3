#pragma once

#include <map>
#include <string>
#include <vector>

#include "subprocess.hpp"
#include "temp_dir.hpp"

namespace lpt_test {

// Runs port_probe in a fresh process on a private simulated port (unless the
// case sets PORTIO_BACKEND or PORTIO_SIM_FILE itself).
class ProbeTest : public ::testing::Test {
 protected:
  ProcessResult Probe(std::vector<std::string> arguments,
                      std::map<std::string, std::string> environment = {}) {
    arguments.insert(arguments.begin(), PORT_PROBE_PATH);
    if (!environment.contains("PORTIO_BACKEND")) environment["PORTIO_BACKEND"] = "sim";
    if (!environment.contains("PORTIO_SIM_FILE")) environment["PORTIO_SIM_FILE"] = sim_file;
    return RunProcess(arguments, environment, kTimeLimitMs);
  }

  // Far more than any probe needs: reaching it means the library hung.
  static constexpr int kTimeLimitMs = 10'000;

  TempDir dir;
  std::string sim_file = dir.File("sim");
};

}  // namespace lpt_test
