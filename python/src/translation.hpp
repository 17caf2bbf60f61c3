#pragma once

#include "l10n/domain_messages.hpp"

// The Python module's messages: English in the sources, translated through the text
// domain "python3-portio" (po/README.md).
namespace portio_python {

inline constexpr char kTextDomain[] = "python3-portio";
inline constexpr auto Tr = &l10n::DomainMessages<kTextDomain>::Tr;
inline constexpr auto TrPlural = &l10n::DomainMessages<kTextDomain>::TrPlural;
using l10n::Format;
using l10n::TrMark;

}  // namespace portio_python
