#pragma once

namespace startup {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later takes one of their numbers and gets
// the program's input or output by mistake. Each is opened for the other
// direction (0 for writing, 1 and 2 for reading), so that a read of input
// or a write of output that was closed still fails, as it would have.
// Called first thing in main();
// false only when /dev/null itself cannot be opened, and the program should
// then end.
bool EnsureStandardStreams() noexcept;

}  // namespace startup
