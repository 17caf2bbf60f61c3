#pragma once

#include <string>

#include "portio_internal/file_failures.hpp"
#include "portio_internal/unique_fd.hpp"

namespace portio {

// Opens a file of this user that a setting names: only a regular file on a
// disk (not one of the kernel's, in /proc or /sys), never through a symbolic
// link, never another user's. The path is looked at before
// it is opened, since opening a device already acts on it and opening a FIFO
// may block, and the open file is checked again in case the path changed in
// between. flags gives the access, O_APPEND and O_CREAT; a file created has
// mode 0600. Without O_CREAT a missing file gives a closed UniqueFd.
// Throws PortError with a message that names the path and the setting.
UniqueFd OpenOwnFile(const std::string& path, int flags, const FileSetting& setting);

// Makes sure a directory of this user alone exists at path (creating it with
// mode 0700), for files that must not be reachable by other users. Throws
// PortError when the name is taken by anything else.
void EnsurePrivateDirectory(const std::string& path, const FileSetting& setting);
// The same judgement, changing nothing: a missing directory passes (it is
// made at the first use), a name taken by anything else throws the same
// PortError.
void CheckPrivateDirectory(const std::string& path, const FileSetting& setting);

}  // namespace portio
