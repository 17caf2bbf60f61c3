#pragma once

#include "l10n/domain_messages.hpp"

// The port library's messages: English in the sources, translated through the text
// domain "libportio1" (po/README.md).
namespace portio {

inline constexpr char kTextDomain[] = "libportio1";
inline constexpr auto Tr = &l10n::DomainMessages<kTextDomain>::Tr;
inline constexpr auto TrPlural = &l10n::DomainMessages<kTextDomain>::TrPlural;
using l10n::Format;
using l10n::TrMark;

}  // namespace portio
