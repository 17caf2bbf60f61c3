/*
 * Puts together the translated sentences that tell a user why a file, a folder, a trace line or a
 * port setting failed, and what to change. Nothing here opens a file or throws: code such as
 * OpenOwnFile passes the path, the setting and an errno or an Unusable, and puts the returned text
 * into a PortError. The reason is worked out first, as a clause, and then set into a sentence
 * whose numbered places let a translation reorder them. The errno comes in as an argument, so
 * calls made meanwhile cannot change it.
 */
#include "portio_internal/file_failures.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "portio_internal/port_addresses.hpp"
#include "portio_internal/system_reason.hpp"
#include "portio_internal/text.hpp"
#include "portio_internal/translation.hpp"

namespace portio::file_failures {
namespace {

// The clause lands in the middle of FileRefused's sentence, so it starts in lower case and has no
// full stop. Each case reads only the field that belongs to it: mode for a wrong type, kernel for
// a kernel file, error for a system call.
std::string WhyFile(const Unusable& why) {
  switch (why.why) {
    case Unusable::Why::kSymbolicLink:
      return Tr("it is a symbolic link, and for safety it is not followed");
    case Unusable::Why::kOtherOwner:
      return Tr("it belongs to another user, and for safety it is not used");
    case Unusable::Why::kWrongType:
      return Format(Tr("it is %s and must be a regular file"), {FileTypeName(why.mode)});
    case Unusable::Why::kKernelFile:
      return Format(Tr("it is a file of the kernel (%s), not a regular file on a disk, and it is "
                       "not written"),
                    {why.kernel});
    // Leaves the switch for the return below it, which also gives a value for a number outside the
    // enum. Without a default label a compiler can warn of a new Why that has no case.
    case Unusable::Why::kSystemCall:
      break;
  }
  return SystemReason(why.error);
}

// A folder is refused in the words of a file but for its type.
std::string WhyFolder(const Unusable& why) {
  // WhyFile would say that it must be a regular file, which is wrong for a folder.
  if (why.why == Unusable::Why::kWrongType) {
    return Format(Tr("it is %s, not a folder"), {FileTypeName(why.mode)});
  }
  return WhyFile(why);
}

// Room is the fix only where room ran out; any other refused write is the
// file's or its disk's, and another file is the way on.
const char* TraceFix(int error) {
  if (error == ENOSPC || error == EDQUOT) {
    return Tr("Make room on the disk or name another file with PORTIO_TRACE.");
  }
  // "That limit" is the ulimit -f named by TraceLineLost's reason for the same errno, so the two
  // texts must change together.
  if (error == EFBIG) {
    return Tr("Raise that limit, empty the file or name another one with PORTIO_TRACE.");
  }
  return Tr("Name another file with PORTIO_TRACE.");
}

}  // namespace

std::string FileRefused(const std::string& path, const FileSetting& setting, const Unusable& why) {
  return Format(Tr("Cannot use '%1$s' as the %2$s (%3$s): %4$s. Name another file with %3$s."),
                {path, Tr(setting.what), setting.name, WhyFile(why)});
}

// No full stop follows the reason, because the texts of DescriptorShortage are whole sentences
// with their own.
std::string FileNotOpened(const std::string& path, const FileSetting& setting, int error) {
  return Format(Tr("Cannot open '%1$s', the %2$s (%3$s): %4$s"),
                {path, Tr(setting.what), setting.name,
                 DescriptorShortage(error).value_or(SystemReason(error))});
}

std::string FolderNotMade(const std::string& path, const FileSetting& setting, int error) {
  return Format(Tr("Cannot make the folder '%1$s', the one of the %2$s: %3$s. Name a file in a "
                   "folder of yours with %4$s."),
                {path, Tr(setting.what), SystemReason(error), setting.name});
}

std::string FolderRefused(const std::string& path, const FileSetting& setting, const Unusable& why,
                          const char* home) {
  // Only an absolute home goes into the example: "/root" gives "/root/.portio-sim", while a null,
  // empty or relative one gives "/home/USER/.portio-sim". The null test must come first, as the
  // next one reads the first character.
  const std::string example =
      std::string(home != nullptr && *home == '/' ? home : "/home/USER") + "/.portio-sim";
  return Format(Tr("Cannot use the folder '%1$s', the one of the %2$s: %3$s. Name a file in a "
                   "folder of yours with %4$s, the same for all the programs that share the "
                   "port, for example %4$s=%5$s."),
                {path, Tr(setting.what), WhyFolder(why), setting.name, example});
}

// Other errnos give nothing, so that the caller can fall back on its own words and advice.
std::optional<std::string> DescriptorShortage(int error) {
  if (error == EMFILE) {
    return Tr(
        "this process has too many files open, all that the system allows it (ulimit -n). "
        "The program must close those it no longer uses, or start with a higher limit.");
  }
  if (error == ENFILE) {
    return Tr(
        "the system has open all the files it allows. Close other programs and try "
        "again.");
  }
  return std::nullopt;
}

// The S_IS tests compare the whole type field of the mode, so one at most is true and their order
// does not matter. The words carry their article to fit after "it is".
const char* FileTypeName(mode_t mode) {
  if (S_ISREG(mode)) return Tr("a regular file");
  if (S_ISDIR(mode)) return Tr("a folder");
  if (S_ISLNK(mode)) return Tr("a symbolic link");
  if (S_ISFIFO(mode)) return Tr("a named pipe (FIFO)");
  if (S_ISCHR(mode)) return Tr("a character device");
  if (S_ISBLK(mode)) return Tr("a block device");
  if (S_ISSOCK(mode)) return Tr("a socket");
  return Tr("a special file");
}

std::string TraceIsTheSimFile(const std::string& path) {
  return Format(Tr("The trace file '%s' (PORTIO_TRACE) is the simulated port's file "
                   "(PORTIO_SIM_FILE): the trace's lines would damage it. Name another file with "
                   "PORTIO_TRACE."),
                {path});
}

// The port access has already happened, so the sentence says so and reports only the record as
// lost. Both texts take the same four values in the same order; the one for a read just names the
// port (%2$s) before the byte (%1$s).
std::string TraceLineLost(bool output, std::uint16_t address, std::uint8_t value,
                          const std::string& path, int error) {
  const std::string reason =
      error == EFBIG ? std::string(Tr("it would reach the largest file that the system allows "
                                      "this process (ulimit -f)"))
                     : SystemReason(error);
  return Format(output ? Tr("The byte %1$s was written to the port %2$s, but it could not be "
                            "recorded in the trace file '%3$s' (PORTIO_TRACE): %4$s.")
                       : Tr("The port %2$s was read (%1$s), but it could not be recorded in the "
                            "trace file '%3$s' (PORTIO_TRACE): %4$s."),
                {FormatByte(value), FormatAddress(address), path, reason}) +
         " " + TraceFix(error);
}

std::string MappingNotADevice(std::string_view setting, std::string_view value) {
  return Format(Tr("%1$s='%2$s' is no device: give the full path of its node, for example "
                   "%1$s=/dev/parport2 (/proc/sys/dev/parport/ lists the ports there are)."),
                {setting, value});
}

std::string ForcedBaseUnknown(std::string_view setting, std::string_view value,
                              std::string_view item) {
  // The ", " replaces the translated " and " before the last base, so the list reads as the
  // setting is written, with commas alone.
  return Format(Tr("%1$s='%2$s': '%3$s' is none of the program's base addresses. Give one or "
                   "more, separated by commas, of %4$s; for example %1$s=0x3bc."),
                {setting, value, item, JoinList(FormattedConventionalBases(), ", ")});
}

}  // namespace portio::file_failures
