#include "l10n/user_locale.hpp"

namespace l10n {
namespace {

// The user's messages locale on the calling thread's copy of the process's
// locale, made once a thread and freed when the thread ends.
class ThreadUserLocale {
 public:
  ThreadUserLocale() noexcept {
    const locale_t base = ::duplocale(LC_GLOBAL_LOCALE);
    if (base == static_cast<locale_t>(nullptr)) {
      return;
    }
    locale_ = ::newlocale(LC_MESSAGES_MASK, "", base);
    if (locale_ == static_cast<locale_t>(nullptr)) {
      // The environment names a locale this machine does not have: the
      // messages stay as they are.
      ::freelocale(base);
    }
  }
  ~ThreadUserLocale() {
    if (locale_ != static_cast<locale_t>(nullptr)) {
      ::freelocale(locale_);
    }
  }
  ThreadUserLocale(const ThreadUserLocale&) = delete;
  ThreadUserLocale& operator=(const ThreadUserLocale&) = delete;

  locale_t Get() const noexcept { return locale_; }

 private:
  locale_t locale_ = static_cast<locale_t>(nullptr);
};

}  // namespace

void UseUserLocale() noexcept {
  ::setlocale(LC_ALL, "");
}

UserMessagesLocale::UserMessagesLocale() noexcept {
  thread_local const ThreadUserLocale user;
  if (user.Get() != static_cast<locale_t>(nullptr)) {
    previous_ = ::uselocale(user.Get());
  }
}

UserMessagesLocale::~UserMessagesLocale() {
  if (previous_ != static_cast<locale_t>(nullptr)) {
    ::uselocale(previous_);
  }
}

}  // namespace l10n
