#pragma once

#include <string_view>

#include "l10n/format.hpp"
#include "l10n/text_domain.hpp"

// lptctl's messages: English in the sources, translated through the text
// domain "lptctl" (po/README.md).
namespace lptctl {

const char* Tr(const char* english) noexcept;
const char* TrPlural(const char* singular, const char* plural, unsigned long count) noexcept;
// The translation of a literal written in a table (marked there with
// TrMark); "" stays "".
std::string_view TrLiteral(std::string_view english) noexcept;
using l10n::Format;
using l10n::TrMark;

}  // namespace lptctl
