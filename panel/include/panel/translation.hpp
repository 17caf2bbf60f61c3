#pragma once

#include "l10n/domain_messages.hpp"

// The messages of the program lptpanel (its window, the window's logic and
// the binding to the port library): English in the sources, translated
// through the text domain "lptpanel" (po/README.md). The window's own
// specified texts go through no catalogue.
namespace panel {

inline constexpr char kTextDomain[] = "lptpanel";
inline constexpr auto Tr = &l10n::DomainMessages<kTextDomain>::Tr;
inline constexpr auto TrPlural = &l10n::DomainMessages<kTextDomain>::TrPlural;
using l10n::Format;
using l10n::TrMark;

}  // namespace panel
