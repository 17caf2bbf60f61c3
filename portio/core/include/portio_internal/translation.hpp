#pragma once

#include "l10n/format.hpp"
#include "l10n/text_domain.hpp"

// The port library's messages: English in the sources, translated through the text
// domain "libportio1" (po/README.md).
namespace portio {

const char* Tr(const char* english) noexcept;
const char* TrPlural(const char* singular, const char* plural, unsigned long count) noexcept;
using l10n::Format;
using l10n::TrMark;

}  // namespace portio
