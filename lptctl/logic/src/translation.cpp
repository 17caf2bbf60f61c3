/*
 * Sends messages through one shared text domain, constant-initialized and so ready before dynamic
 * initializers run.
 */
#include "lptctl/translation.hpp"

namespace lptctl {
namespace {

constinit const l10n::TextDomain kDomain("lptctl");

}  // namespace

const char* Tr(const char* english) noexcept {
  return kDomain.Translate(english);
}

const char* TrPlural(const char* singular, const char* plural, unsigned long count) noexcept {
  return kDomain.Translate(singular, plural, count);
}

std::string_view TrLiteral(std::string_view english) noexcept {
  // Tr takes a C string: the view must end at a null character.
  return english.empty() ? english : std::string_view(Tr(english.data()));
}

}  // namespace lptctl
