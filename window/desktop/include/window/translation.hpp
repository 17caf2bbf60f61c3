#pragma once

#include "panel/translation.hpp"

// The windows' own messages, in the program's text domain "lptpanel"
// (po/README.md).
namespace window {

using panel::Format;
using panel::Tr;
using panel::TrMark;
using panel::TrPlural;

}  // namespace window
