#pragma once

#include "l10n/format.hpp"
#include "l10n/text_domain.hpp"

// The messages of the program lptpanel (its window, the window's logic and
// the binding to the port library): English in the sources, translated
// through the text domain "lptpanel" (po/README.md). The window's own
// specified texts go through no catalogue.
namespace panel {

const char* Tr(const char* english) noexcept;
const char* TrPlural(const char* singular, const char* plural, unsigned long count) noexcept;
using l10n::Format;
using l10n::TrMark;

}  // namespace panel
