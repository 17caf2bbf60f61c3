#pragma once

namespace lptctl {

// The usage line alone, printed after a wrong command line.
extern const char* const kUsageLine;
// The whole help of --help, --ayuda and -h.
extern const char* const kHelp;

}  // namespace lptctl
