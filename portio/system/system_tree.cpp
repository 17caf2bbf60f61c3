#include "system_tree.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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
      return got == 0 ? text : std::string();
    }
  }
}

}  // namespace portio
