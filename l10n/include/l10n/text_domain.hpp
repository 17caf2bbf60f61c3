#pragma once

#include <mutex>

// A gettext text domain: the English source strings of one part of the
// project and their translations, from the catalogues installed under
// share/locale (po/ holds them and says how to add one).
namespace l10n {

// The folder of the catalogues: PORTIO_LOCALEDIR when set (a build tree's
// locale/ folder, as the tests use), else where the project installs them.
const char* CatalogueFolder() noexcept;

class TextDomain {
 public:
  constexpr explicit TextDomain(const char* name) noexcept : name_(name) {}
  TextDomain(const TextDomain&) = delete;
  TextDomain& operator=(const TextDomain&) = delete;

  // The translation of english in the language of the calling thread's
  // messages locale (LC_MESSAGES, LANGUAGE), or english itself. The domain
  // is bound to its catalogues at the first call; nothing here sets a
  // locale: a program does, at its start (UseUserLocale).
  const char* Translate(const char* english) const noexcept;
  // The form of singular or plural that count takes in that language.
  const char* Translate(const char* singular, const char* plural,
                        unsigned long count) const noexcept;

  const char* Name() const noexcept { return name_; }

 private:
  void Bind() const noexcept;

  const char* name_;
  mutable std::once_flag bound_;
};

// Marks a string for the catalogue where it is written, in a table, and
// leaves it as it is: it is translated where it is used.
constexpr const char* TrMark(const char* english) noexcept {
  return english;
}

}  // namespace l10n
