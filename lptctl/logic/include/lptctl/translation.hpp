#pragma once

#include <string_view>

#include "l10n/domain_messages.hpp"

// lptctl's messages: English in the sources, translated through the text
// domain "lptctl" (po/README.md).
namespace lptctl {

inline constexpr char kTextDomain[] = "lptctl";
inline constexpr auto Tr = &l10n::DomainMessages<kTextDomain>::Tr;
inline constexpr auto TrPlural = &l10n::DomainMessages<kTextDomain>::TrPlural;
// The translation of a literal written in a table (marked there with
// TrMark); "" stays "".
inline std::string_view TrLiteral(std::string_view english) noexcept {
  return english.empty() ? english : std::string_view(Tr(english.data()));
}
using l10n::Format;
using l10n::TrMark;

}  // namespace lptctl
