#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lpt_guest {

// Who a child process runs as.
struct Identity {
  const char* label;
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};

inline constexpr gid_t kLpGroup = 7;
inline const Identity kRoot{"root", 0, 0, {0}};
inline const Identity kLpUser{"usuario del grupo lp", 1000, 1000, {1000, kLpGroup}};
inline const Identity kOtherUser{"usuario fuera de lp", 1001, 1001, {1001}};

using Environment = std::map<std::string, std::string>;

// Puts the settings, and no other port setting, into this process's environment (the port library
// reads them when it is first loaded) and drops to the identity. Throws on failure.
void Prepare(const Identity& identity, const Environment& environment);

// Runs body in a child process; false (with why) if it did not end normally.
bool RunChild(const std::function<void()>& body, std::string& why);

}  // namespace lpt_guest
