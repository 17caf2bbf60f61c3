/*
 * Walks the folders of PATH, read through the given lookup, until one holds the named program with
 * execute permission. An unset or empty PATH gives false.
 */
#include "installed_programs.hpp"

#include <unistd.h>

#include <string>

namespace portio {

bool ProgramOnPath(std::string_view program, const EnvironmentLookup& environment) {
  const char* path = environment("PATH");
  std::string_view folders = path != nullptr ? path : "";
  while (!folders.empty()) {
    const auto colon = folders.find(':');
    // Without a colon the count is npos, so the last folder takes all the remaining text.
    const std::string_view folder = folders.substr(0, colon);
    // An empty entry is the current folder, which advice never counts on.
    if (!folder.empty()) {
      const std::string candidate = std::string(folder) + "/" + std::string(program);
      if (::access(candidate.c_str(), X_OK) == 0) {
        return true;
      }
    }
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
  }
  return false;
}

}  // namespace portio
