#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

// What lptctl says to the user: every message on standard error goes
// through here, and every failed output becomes an error.
namespace lptctl {

// "lptctl: TEXT" and a line end: the form of every message of lptctl.
std::string Message(std::string_view text);
// Message(text) on standard error, in one write. False when standard error
// could not take it (closed, full disk, ulimit -f).
bool PrintMessage(std::string_view text);
// A wrong command line: the message, the usage line and where to read more.
bool PrintUsageError(std::string_view text);

// Output that could not be written; the message says why.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Flushes out and throws OutputError when anything written to it was lost.
void FlushOrThrow(std::FILE* out);

// A CLOCK_MONOTONIC time as lptctl prints it: seconds with microseconds.
std::string MonotonicStamp(std::int64_t ns);

// The reason of an errno value, in words for the user.
std::string ErrnoReason(int error);

}  // namespace lptctl
