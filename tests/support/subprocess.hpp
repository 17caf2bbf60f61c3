#pragma once

#include <map>
#include <string>
#include <vector>

namespace lpt_test {

struct ProcessResult {
  int exit_status = -1;
  std::string out;
  std::string err;
};

// Runs a program with exactly this environment (plus PATH and the
// sanitizers' settings) and collects
// what it prints.
ProcessResult RunProcess(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment);

}  // namespace lpt_test
