/*
 * Passes English texts, singular or plural, to one constant-initialized text domain, ready before
 * any dynamic initialization.
 */
#include "panel/translation.hpp"

namespace panel {
namespace {

constinit const l10n::TextDomain kDomain("lptpanel");

}  // namespace

const char* Tr(const char* english) noexcept {
  return kDomain.Translate(english);
}

const char* TrPlural(const char* singular, const char* plural, unsigned long count) noexcept {
  return kDomain.Translate(singular, plural, count);
}

}  // namespace panel
