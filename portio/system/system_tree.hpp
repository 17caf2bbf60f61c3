#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

namespace portio {

// Where the system's files are: "/" in the running program, a prepared
// directory in tests. Paths shown to the user stay the system's own
// ("/dev/parport0"); only the files read and opened move with the root.
class SystemTree {
 public:
  explicit SystemTree(std::string root = "/") : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') {
      root_.pop_back();
    }
  }

  // The file to open for an absolute system path.
  std::string Path(std::string_view absolute) const {
    return root_ == "/" ? std::string(absolute) : root_ + std::string(absolute);
  }

  // The whole text of a small system file; empty when it cannot be read.
  // Read with plain system calls: the stream library would set up its
  // locale at the first file of the process, which costs more than the
  // reading itself when a port is opened.
  std::string ReadText(std::string_view absolute) const;

  // The names in a directory ("." and ".." left out), in no order; none when
  // it cannot be read.
  std::vector<std::string> EntryNames(std::string_view absolute) const;

  // What a symbolic link points to; empty when it is none.
  std::string LinkTarget(std::string_view absolute) const;

  // Whether anything is at the system path (following symbolic links).
  bool Exists(std::string_view absolute) const {
    struct stat status {};
    return ::stat(Path(absolute).c_str(), &status) == 0;
  }

 private:
  std::string root_;
};

}  // namespace portio
