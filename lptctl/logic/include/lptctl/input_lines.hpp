#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace lptctl {

// Bad input of set -: the message names the line.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The lines of a descriptor, each whole whatever its length, as soon as its
// line end (or the end of the input) has come. A descriptor that has
// nothing yet (a non-blocking pipe) is waited for.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line without its line end; nothing at the end of the input.
  // Throws InputError when the input cannot be read.
  std::optional<std::string> Next();

 private:
  bool Fill();

  int fd_;
  std::string buffer_;
  std::size_t start_ = 0;    // where the next line begins
  std::size_t scanned_ = 0;  // searched for a line end up to here
  bool ended_ = false;
};

}  // namespace lptctl
