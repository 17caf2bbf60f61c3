#pragma once

#include <map>
#include <string>
#include <vector>

namespace lpt_test {

struct ProcessResult {
  int exit_status = -1;    // 128 + the signal's number when a signal ended it
  int signal = 0;          // the signal that ended it, 0 when it exited
  bool timed_out = false;  // still running at the time limit, and killed
  std::string out;
  std::string err;
};

// Runs a program with exactly this environment (plus PATH and the
// sanitizers' settings) and collects what it prints. A program still running
// after time_limit_ms is killed, so a hang fails the test instead of holding it.
ProcessResult RunProcess(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         int time_limit_ms = 30'000);

}  // namespace lpt_test
