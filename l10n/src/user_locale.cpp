/*
 * Replaces the C locale a program starts in with the one its environment names.
 */
#include "l10n/user_locale.hpp"

#include <locale.h>

namespace l10n {

void UseUserLocale() noexcept {
  ::setlocale(LC_ALL, "");
}

}  // namespace l10n
