#pragma once

#include "l10n/domain_messages.hpp"

// The virtual board's messages: English in the sources, translated through the text
// domain "lptboard" (po/README.md).
namespace board {

inline constexpr char kTextDomain[] = "lptboard";
inline constexpr auto Tr = &l10n::DomainMessages<kTextDomain>::Tr;
inline constexpr auto TrPlural = &l10n::DomainMessages<kTextDomain>::TrPlural;
using l10n::Format;
using l10n::TrMark;

}  // namespace board
