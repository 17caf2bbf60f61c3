#pragma once

#include <string>

namespace lptctl {

// The usage line alone, printed after a wrong command line.
std::string UsageLine();
// The whole help of --help, --ayuda and -h, from the table of options.
std::string HelpText();

}  // namespace lptctl
