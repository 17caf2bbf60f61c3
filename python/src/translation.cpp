/*
 * Looks up the Python module's messages, single and plural, through one constant text domain that
 * both functions share.
 */
#include "translation.hpp"

namespace portio_python {
namespace {

constinit const l10n::TextDomain kDomain("python3-portio");

}  // namespace

const char* Tr(const char* english) noexcept {
  return kDomain.Translate(english);
}

const char* TrPlural(const char* singular, const char* plural, unsigned long count) noexcept {
  return kDomain.Translate(singular, plural, count);
}

}  // namespace portio_python
