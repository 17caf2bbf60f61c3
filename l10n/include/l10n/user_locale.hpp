#pragma once

namespace l10n {

// For a program's main, first thing after its standard streams: the
// locale of the user's environment for everything (setlocale(LC_ALL, "")),
// so that its messages, and the port library's, speak the user's language.
// A library never calls it.
void UseUserLocale() noexcept;

}  // namespace l10n
