/*
 * Turns an errno value into text for a message by trying three sources in turn: a translated
 * phrase that ends in the symbolic name, the bare symbolic name from the C library, and last the
 * number itself. Each source is asked only when the one before it had nothing.
 */
#include "portio_internal/system_reason.hpp"

#include <cerrno>
#include <cstring>

#include "portio_internal/translation.hpp"

namespace portio {
namespace {

// Gives null for an error it has no phrase for, which is what sends SystemReason on to the C
// library's name. EWOULDBLOCK needs no case: on Linux it is the same number as EAGAIN, and a
// second label would not compile.
const char* OwnWords(int error) {
  switch (error) {
    case EACCES:
      return Tr("permission denied (EACCES)");
    case EPERM:
      return Tr("operation not permitted (EPERM)");
    case ENOENT:
      return Tr("no such file or device (ENOENT)");
    case ENXIO:
      return Tr("no device behind it (ENXIO)");
    case ENODEV:
      return Tr("no such device (ENODEV)");
    case EBUSY:
      return Tr("the device is busy (EBUSY)");
    case EIO:
      return Tr("input/output error (EIO)");
    case ENOTTY:
      return Tr("it does not answer that request (ENOTTY)");
    case EINVAL:
      return Tr("invalid argument (EINVAL)");
    case ENOSYS:
      return Tr("not in this kernel (ENOSYS)");
    case EMFILE:
      return Tr("this process has too many open files (EMFILE)");
    case ENFILE:
      return Tr("the system has too many open files (ENFILE)");
    case ENOMEM:
      return Tr("out of memory (ENOMEM)");
    case ENOSPC:
      return Tr("no space left on the device (ENOSPC)");
    case EDQUOT:
      return Tr("disk quota exceeded (EDQUOT)");
    case EFBIG:
      return Tr("file too large (EFBIG)");
    case EROFS:
      return Tr("read-only file system (EROFS)");
    case ENOTDIR:
      return Tr("a part of the path is not a folder (ENOTDIR)");
    case EISDIR:
      return Tr("it is a folder (EISDIR)");
    case ELOOP:
      return Tr("too many symbolic links (ELOOP)");
    case ENAMETOOLONG:
      return Tr("name too long (ENAMETOOLONG)");
    case EEXIST:
      return Tr("it exists already (EEXIST)");
    case EINTR:
      return Tr("interrupted by a signal (EINTR)");
    case EAGAIN:
      return Tr("resource temporarily unavailable (EAGAIN)");
    default:
      return nullptr;
  }
}

}  // namespace

std::string SystemReason(int error) {
  if (const char* words = OwnWords(error)) {
    return words;
  }
  // A GNU extension that gives null for a number it does not know. ECONNREFUSED has no phrase
  // above and comes out as its bare name; -5 falls through to "errno -5".
  if (const char* name = ::strerrorname_np(error)) {
    return name;
  }
  return "errno " + std::to_string(error);
}

}  // namespace portio
