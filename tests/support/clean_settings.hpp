#pragma once

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lpt_test {

// The settings of the developer's shell out of the way: every PORTIO_*
// variable, XDG_RUNTIME_DIR and TMPDIR are unset while this lives, and
// what was there is put back after, also for the variables a test changed
// through Set or set itself.
class CleanSettings {
 public:
  CleanSettings() {
    for (const std::string& name : Present()) {
      Set(name.c_str(), nullptr);
    }
  }
  CleanSettings(const CleanSettings&) = delete;
  CleanSettings& operator=(const CleanSettings&) = delete;
  ~CleanSettings() {
    for (const std::string& name : Present()) {
      ::unsetenv(name.c_str());
    }
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  // Sets one variable (any, not only the settings), or unsets it for a
  // null value, until this goes.
  CleanSettings& Set(const char* name, const char* value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
    return *this;
  }

 private:
  static bool Cleared(std::string_view name) {
    return name.starts_with("PORTIO_") || name == "XDG_RUNTIME_DIR" || name == "TMPDIR";
  }
  // The cleared variables set now (read whole first: unsetenv moves the
  // entries).
  static std::vector<std::string> Present() {
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view setting = *entry;
      const std::string_view name = setting.substr(0, setting.find('='));
      if (Cleared(name)) {
        names.emplace_back(name);
      }
    }
    return names;
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace lpt_test
