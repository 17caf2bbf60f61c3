#pragma once

#include <string>

namespace portio {

// A failed system call's reason, in the user's language: our own words and
// the errno's name for the errnos the library meets ("permission denied
// (EACCES)"), the name alone for the rest ("EHWPOISON"), which reads the
// same in every language. The C library's strerror is never quoted: its
// English would sit inside a translated sentence.
std::string SystemReason(int error);

}  // namespace portio
