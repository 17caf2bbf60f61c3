#pragma once

#include <cstddef>

namespace portio {

// Appends bytes to a regular file opened with O_RDWR | O_APPEND in one write,
// whole or not at all, and without the SIGXFSZ a file-size limit raises (its
// default ends the process). Returns 0, or the errno of the failure: EFBIG
// when the bytes would pass the process's file-size limit (RLIMIT_FSIZE); the
// errno of the cut when part of the bytes went in and could not be taken
// back (the file then ends in that part).
int AppendWhole(int fd, const char* bytes, std::size_t length);

}  // namespace portio
