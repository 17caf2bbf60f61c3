/*
 * Turns the library's last error into the text lptctl shows, adding a hint in lptctl's own terms
 * when the port was not found, not permitted or busy.
 */
#include "lptctl/library_message.hpp"

#include "lptctl/translation.hpp"
#include "portio/port.h"

namespace lptctl {

std::string HintForKind(int kind) {
  switch (kind) {
    case PORTIO_ERROR_NOT_FOUND:
    case PORTIO_ERROR_PERMISSION:
    case PORTIO_ERROR_BUSY:
      return Tr(
          "In lptctl, PORTIO_BACKEND is the option --backend NAME (--backend sim: the simulated "
          "port); lptctl doctor checks every way to the port.");
    default:
      return "";
  }
}

std::string LibraryMessage() {
  std::string message = portio_error_message();
  const std::string hint = HintForKind(portio_error_kind());
  if (!hint.empty()) {
    // The space goes in only between two texts, never before a lone hint.
    message += (message.empty() ? "" : " ") + hint;
  }
  return message;
}

}  // namespace lptctl
