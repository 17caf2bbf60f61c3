/*
 * Looks messages up through gettext, in one text domain per object. Both forms of Translate call
 * Bind first, so the folder and the encoding are set before the first look-up.
 */
#include "l10n/text_domain.hpp"

#include <libintl.h>
#include <stdlib.h>

namespace l10n {

const char* CatalogueFolder() noexcept {
  // secure_getenv gives null in a set-user-ID program, which then uses the installed folder, as
  // with an empty value.
  const char* folder = ::secure_getenv("PORTIO_LOCALEDIR");
  return folder != nullptr && *folder != '\0' ? folder : LPT_LOCALEDIR;
}

void TextDomain::Bind() const noexcept {
  std::call_once(bound_, [this] {
    ::bindtextdomain(name_, CatalogueFolder());
    // Every output of the project is UTF-8, whatever the locale's own
    // character set.
    ::bind_textdomain_codeset(name_, "UTF-8");
  });
}

const char* TextDomain::Translate(const char* english) const noexcept {
  Bind();
  return ::dgettext(name_, english);
}

const char* TextDomain::Translate(const char* singular, const char* plural,
                                  unsigned long count) const noexcept {
  Bind();
  return ::dngettext(name_, singular, plural, count);
}

}  // namespace l10n
