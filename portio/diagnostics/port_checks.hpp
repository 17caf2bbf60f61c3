#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system_view.hpp"

// Why a port can be driven or not, step by step, as the library's own open
// and first access would find it: the checks lptctl doctor prints. Reads
// the system through a SystemView; writes to no port and creates no file.
namespace portio::diagnostics {

enum class CheckResult { kPassed, kFailed, kSkipped };

struct Check {
  CheckResult result = CheckResult::kPassed;
  std::string text;  // what was found: "ppdev: loaded"
  std::string fix;   // for a failure; "" when an earlier check gave the same fix
};

struct Diagnosis {
  std::vector<Check> checks;
  bool usable = false;
  std::string way;      // "ppdev", "direct", "sim"; "" when none would work
  std::string summary;  // "Result: ..."
};

// The port as users name it: a base address, or a device node.
struct DiagnosisTarget {
  std::optional<std::uint16_t> base;
  std::string device;  // "/dev/parport1"
  std::string text;    // as given, for the report
};

// way: "auto", "ppdev", "direct" or "sim", the way an open would take.
// claim: also claim the device (released at once) when every other check
// has passed.
Diagnosis Diagnose(const DiagnosisTarget& target, std::string_view way, bool claim,
                   const SystemView& view);

// A diagnosis that goes no further than a wrong setting: the check that
// names it, and the verdict.
Diagnosis RefusedSetting(const std::string& port_text, const std::string& setting,
                         const std::string& why);

}  // namespace portio::diagnostics
