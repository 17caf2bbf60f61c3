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
//
// Memory stays bounded: a line that grows past kLongestKept has its runs of
// blanks and of zeros shortened (which changes no value: "000...01" is
// still 1, "0000x5" still no number), and one that still does not fit is
// given at once, cut, with `cut` set: it cannot be one value.
class LineReader {
 public:
  static constexpr std::size_t kLongestKept = 64 * 1024;

  struct Line {
    std::string text;
    bool nul = false;  // a NUL byte in it: given as soon as it is seen
    bool cut = false;  // longer than kLongestKept even shortened
  };

  explicit LineReader(int fd) : fd_(fd) {}

  // The next line without its line end; nothing at the end of the input.
  // Throws InputError when the input cannot be read. After a line with nul
  // or cut, the rest of the input is not read.
  std::optional<Line> Next();

 private:
  bool Fill();
  void ShortenPending();

  int fd_;
  std::string buffer_;
  std::size_t start_ = 0;    // where the next line begins
  std::size_t scanned_ = 0;  // searched for a line end up to here
  bool ended_ = false;
};

}  // namespace lptctl
