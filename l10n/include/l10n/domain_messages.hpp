#pragma once

#include "l10n/format.hpp"
#include "l10n/text_domain.hpp"

namespace l10n {

// The translation calls of one part of the project, in the text domain it
// names. Each part takes its Tr and TrPlural from here, under those names,
// as the keywords the message template is made with (po/README.md):
//   inline constexpr char kTextDomain[] = "lptctl";
//   inline constexpr auto Tr = &l10n::DomainMessages<kTextDomain>::Tr;
template <const char* kDomainName>
class DomainMessages {
 public:
  static const char* Tr(const char* english) noexcept { return Domain().Translate(english); }
  static const char* TrPlural(const char* singular, const char* plural,
                              unsigned long count) noexcept {
    return Domain().Translate(singular, plural, count);
  }

 private:
  static const TextDomain& Domain() noexcept {
    static constinit const TextDomain domain(kDomainName);
    return domain;
  }
};

}  // namespace l10n
