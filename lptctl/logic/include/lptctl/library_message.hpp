#pragma once

#include <string>

namespace lptctl {

// The port library's words for the calling thread's last failure and,
// where its kind is one that another way to the port gets past, lptctl's
// own hint after them: the library names what any program can change
// (PORTIO_BACKEND), lptctl its option for it.
std::string LibraryMessage();
// That hint for a kind of the library's failures (enum portio_error); ""
// for a kind that has none.
std::string HintForKind(int kind);

}  // namespace lptctl
