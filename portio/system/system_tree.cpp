/*
 * Reads files, directories and links below the tree's root with plain system calls. A failure
 * gives an empty result instead of an error, so callers cannot tell a missing file from an empty
 * one.
 */
#include "system_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "portio_internal/unique_fd.hpp"

namespace portio {

std::string SystemTree::ReadText(std::string_view absolute) const {
  // Not inherited by a program another thread starts meanwhile.
  const UniqueFd file(::open(Path(absolute).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  std::string text;
  if (!file.IsOpen()) {
    return text;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      // Reached at the end of the file or on a real error; an interrupted read is tried again. On
      // an error the part already read is dropped, so that no caller parses a cut text.
      return got == 0 ? text : std::string();
    }
  }
}

std::vector<std::string> SystemTree::EntryNames(std::string_view absolute) const {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(Path(absolute).c_str()),
                                                      ::closedir);
  if (!directory) {
    return names;
  }
  while (const dirent* entry = ::readdir(directory.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  return names;
}

std::string SystemTree::LinkTarget(std::string_view absolute) const {
  char target[4096];
  const ssize_t length = ::readlink(Path(absolute).c_str(), target, sizeof target);
  // readlink cuts a long target without saying so. A result that fills the buffer may be cut, so
  // it counts as no link.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
    return {};
  }
  return std::string(target, static_cast<std::size_t>(length));
}

}  // namespace portio
