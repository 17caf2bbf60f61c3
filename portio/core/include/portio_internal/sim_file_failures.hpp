#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The words of the simulated port's file's failures, made from the facts
// given: the file's path, the failed call's errno (told in the library's
// own words, SystemReason), the versions and sizes found and wanted. Each
// names its fix; PORTIO_SIM_FILE is the setting that names the file.
namespace portio::sim_file_failures {

// Making the file: its temporary copy (a shortage of descriptors is told
// as such), its write, the link to its name; gone as soon as it was made.
std::string CannotMake(const std::string& path, int error);
std::string CannotWrite(const std::string& path, int error);
std::string CannotLink(const std::string& path, int error);
std::string DeletedAsMade(const std::string& path);

// Opening it: its examination, its read, its mapping; the trace's file
// too; too many of them mapped at once (`most`, the most there may be).
std::string CannotExamine(const std::string& path, int error);
std::string CannotRead(const std::string& path, int error);
std::string CannotMap(const std::string& path, int error);
std::string IsTheTraceFile(const std::string& path);
std::string TooManyMapped(std::size_t most);

// What was found in it: an older or a newer version than `ours`, a size
// other than `must` (`ours`: this program's, or empty, so deleting it
// loses nothing), nothing but zeros, another signature, a damaged layout.
std::string OlderVersion(const std::string& path, std::uint32_t version, std::uint32_t ours);
std::string NewerVersion(const std::string& path, std::uint32_t version, std::uint32_t ours);
std::string WrongSize(const std::string& path, long long size, std::size_t must, bool ours);
std::string OnlyZeros(const std::string& path);
std::string UnknownSignature(const std::string& path);
std::string Damaged(const std::string& path);

// While in use: overwritten (its header gone), cut short to `size` bytes,
// or so that it can no longer be examined; deleted; replaced by another.
std::string Overwritten(const std::string& path);
std::string CutShort(const std::string& path, long long size, std::size_t must);
std::string CutShortUnexamined(const std::string& path, std::size_t must);
std::string DeletedInUse(const std::string& path);
std::string ReplacedInUse(const std::string& path);

// An address that is none of the simulated port's registers: which there are.
std::string NoPortAt(std::uint16_t address);

}  // namespace portio::sim_file_failures
