#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "portio_internal/translation.hpp"

// The words of the failures of the files and values the library's settings
// name: a file or folder of this user's refused, the trace file's lines
// not recorded, a device mapping or a forced address that cannot be used.
// Made from the facts given; an errno is told in the library's own words
// (SystemReason), and each sentence names the setting that mends it.
namespace portio {

// The file a setting names, for the words that refuse it:
// {TrMark("trace file"), "PORTIO_TRACE"}; `what` is translated where it is said.
struct FileSetting {
  const char* what;
  const char* name;
};

// The settings that name the library's own files.
inline constexpr FileSetting kSimFileSetting{TrMark("simulated port's file"), "PORTIO_SIM_FILE"};
inline constexpr FileSetting kTraceFileSetting{TrMark("trace file"), "PORTIO_TRACE"};

}  // namespace portio

namespace portio::file_failures {

// Why a file, or the folder of a setting's file, cannot be used.
struct Unusable {
  enum class Why {
    kSymbolicLink,  // not followed, for safety
    kOtherOwner,    // another user's
    kWrongType,     // `mode` says what it is instead
    kKernelFile,    // on one of the kernel's file systems, `kernel` ("/proc")
    kSystemCall,    // a call on it failed with `error`
  };
  Why why;
  mode_t mode = 0;
  const char* kernel = "";
  int error = 0;
};

// A file that cannot be used as the setting's, or not opened for want of
// descriptors (`error`: EMFILE or ENFILE).
std::string FileRefused(const std::string& path, const FileSetting& setting, const Unusable& why);
std::string FileNotOpened(const std::string& path, const FileSetting& setting, int error);
// The private folder of the setting's default file: not made, or not this
// user's alone (`home`: $HOME, for an example of a folder of the user's).
std::string FolderNotMade(const std::string& path, const FileSetting& setting, int error);
std::string FolderRefused(const std::string& path, const FileSetting& setting, const Unusable& why,
                          const char* home);

// Whether an open failed for want of descriptors, the process's (EMFILE) or
// the system's (ENFILE): the file itself is not at fault.
constexpr bool IsDescriptorShortage(int error) {
  return error == EMFILE || error == ENFILE;
}
// For such a failure, what ran out and how to mend it, in words; nothing
// for any other error.
std::optional<std::string> DescriptorShortage(int error);

// What a file of this type is, in words: "a folder", "a regular file".
const char* FileTypeName(mode_t mode);

// The trace file (PORTIO_TRACE): the simulated port's file too; a line of
// an access that reached the port (a write of `value`, or a read that gave
// it) not recorded, with the fix for that errno.
std::string TraceIsTheSimFile(const std::string& path);
std::string TraceLineLost(bool output, std::uint16_t address, std::uint8_t value,
                          const std::string& path, int error);

// The settings' values: a device mapping (PORTIO_PORT_0x378, `setting`)
// that is no device's path; an item of PORTIO_DIRECT_FORCE's `value` that is
// none of the conventional base addresses.
std::string MappingNotADevice(std::string_view setting, std::string_view value);
std::string ForcedBaseUnknown(std::string_view setting, std::string_view value,
                              std::string_view item);

}  // namespace portio::file_failures
