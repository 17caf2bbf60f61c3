#pragma once

namespace startup {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later takes one of their numbers and gets
// the program's input or output by mistake. Called first thing in main();
// false only when /dev/null itself cannot be opened, and the program should
// then end.
bool EnsureStandardStreams() noexcept;

}  // namespace startup
