#pragma once

#include <locale.h>

namespace l10n {

// For a program's main, first thing after its standard streams: the
// locale of the user's environment for everything (setlocale(LC_ALL, "")).
// A library never calls it.
void UseUserLocale() noexcept;

// For code that runs inside another program that keeps the C locale for
// its messages (the Python interpreter sets only LC_CTYPE): while it lives,
// the calling thread's messages follow the user's environment (LC_ALL,
// LC_MESSAGES, LANG, LANGUAGE); the process's locale is left alone.
class UserMessagesLocale {
 public:
  UserMessagesLocale() noexcept;
  ~UserMessagesLocale();
  UserMessagesLocale(const UserMessagesLocale&) = delete;
  UserMessagesLocale& operator=(const UserMessagesLocale&) = delete;

 private:
  locale_t own_ = static_cast<locale_t>(nullptr);
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

}  // namespace l10n
