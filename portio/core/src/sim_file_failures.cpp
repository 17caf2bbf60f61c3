/*
 * Puts together the translated messages for a simulated port's file that cannot be made, read or
 * mapped, is not valid, or changed while in use. The functions only return text; the caller
 * decides when each applies and throws it, as the Watch constructor does with TooManyMapped. What
 * sets the messages apart is mostly their advice: a file known to be this program's may be
 * deleted, a foreign one must be left alone, and one in use needs its programs closed or the port
 * opened again. Choosing the wrong ending could cost a user their data.
 */
#include "portio_internal/sim_file_failures.hpp"

#include <vector>

#include "portio_internal/file_failures.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/system_reason.hpp"
#include "portio_internal/text.hpp"
#include "portio_internal/translation.hpp"

namespace portio::sim_file_failures {
namespace {

// Only a file of this program is ever offered for deletion: it holds nothing
// but register values, and it is made again at the next start.
std::string OursFix() {
  // The space that parts the advice from the sentence before it stays outside the translated text,
  // so a translation cannot lose it.
  return std::string(" ") + Tr("It is a file of this program: delete it to have it made again, "
                               "or name another file with PORTIO_SIM_FILE.");
}
// For a file that may hold somebody's data: the advice must never be to delete it.
std::string ForeignFix() {
  return std::string(" ") + Tr("This program did not make it, so leave it alone: name another "
                               "file with PORTIO_SIM_FILE.");
}

}  // namespace

std::string CannotMake(const std::string& path, int error) {
  // A shortage of descriptors has its own remedy and full stop, so the advice on folders is left
  // out: another folder would not help.
  if (const auto shortage = file_failures::DescriptorShortage(error)) {
    return Format(Tr("Cannot make the simulated port's file '%1$s': %2$s"), {path, *shortage});
  }
  return Format(Tr("Cannot make the simulated port's file '%1$s': %2$s. Name a file in a folder "
                   "with write permission with PORTIO_SIM_FILE."),
                {path, SystemReason(error)});
}

std::string CannotWrite(const std::string& path, int error) {
  return Format(Tr("Cannot write the simulated port's file '%1$s': %2$s."),
                {path, SystemReason(error)});
}

// Opens with the same words as CannotMake but gives no advice about the folder.
std::string CannotLink(const std::string& path, int error) {
  return Format(Tr("Cannot make the simulated port's file '%1$s': %2$s."),
                {path, SystemReason(error)});
}

std::string DeletedAsMade(const std::string& path) {
  return Format(Tr("Cannot open the simulated port's file '%s': it was deleted as soon as it was "
                   "made."),
                {path});
}

std::string CannotExamine(const std::string& path, int error) {
  return Format(Tr("Cannot examine the simulated port's file '%1$s': %2$s."),
                {path, SystemReason(error)});
}

std::string CannotRead(const std::string& path, int error) {
  return Format(Tr("Cannot read the simulated port's file '%1$s': %2$s."),
                {path, SystemReason(error)});
}

std::string CannotMap(const std::string& path, int error) {
  return Format(Tr("Cannot map the simulated port's file '%1$s' into memory: %2$s."),
                {path, SystemReason(error)});
}

std::string IsTheTraceFile(const std::string& path) {
  return Format(Tr("The simulated port's file '%s' is the trace file (PORTIO_TRACE) too: the "
                   "trace's lines would damage it. Name another file with PORTIO_TRACE or with "
                   "PORTIO_SIM_FILE."),
                {path});
}

// The number is the count of slots in mapping_fault.cpp, 64, which all the mappings of the process
// share. A slot is free again once its Watch ends.
std::string TooManyMapped(std::size_t most) {
  return Format(Tr("This process has too many simulated port's files open at once (%s)."),
                {std::to_string(most)});
}

// An older file is offered for deletion, unlike a newer one in NewerVersion.
std::string OlderVersion(const std::string& path, std::uint32_t version, std::uint32_t ours) {
  return Format(Tr("The simulated port's file '%1$s' is of the version %2$s and this program "
                   "uses the version %3$s."),
                {path, std::to_string(version), std::to_string(ours)}) +
         OursFix();
}

std::string NewerVersion(const std::string& path, std::uint32_t version, std::uint32_t ours) {
  // A newer program may be using it right now: it is not this one's to delete.
  return Format(Tr("The simulated port's file '%1$s' is of the version %2$s, newer than this "
                   "program's %3$s: use it with the program that made it, or name another file "
                   "with PORTIO_SIM_FILE."),
                {path, std::to_string(version), std::to_string(ours)});
}

// The caller says through ours whether the file is this program's; that alone decides between the
// advice to delete it and the advice to leave it alone.
std::string WrongSize(const std::string& path, long long size, std::size_t must, bool ours) {
  return Format(Tr("The simulated port's file '%1$s' is not valid: it is %2$s bytes long and "
                   "must be %3$s."),
                {path, std::to_string(size), std::to_string(must)}) +
         (ours ? OursFix() : ForeignFix());
}

// A file of zeros has no contents left to lose, so deleting it is offered although no signature
// shows whose it is.
std::string OnlyZeros(const std::string& path) {
  return Format(Tr("The simulated port's file '%s' holds nothing but zeros: another program "
                   "emptied it."),
                {path}) +
         OursFix();
}

// With an unknown signature the file may be anybody's, hence the advice for a foreign file.
std::string UnknownSignature(const std::string& path) {
  return Format(Tr("'%s' is no simulated port's file (unknown signature)."), {path}) + ForeignFix();
}

std::string Damaged(const std::string& path) {
  return Format(Tr("The simulated port's file '%s' is damaged."), {path}) + OursFix();
}

// The programs must be closed before the file is deleted: one that still has it open or mapped
// would keep the old file, while those started later would make and share a new one.
std::string Overwritten(const std::string& path) {
  return Format(Tr("The simulated port's file '%s' was overwritten while in use (it no longer "
                   "has a simulated port's header): another program emptied or changed it, and "
                   "it is no port any more. Close the programs that use it and delete it; it is "
                   "made again when they start again."),
                {path});
}

// The plural form follows the bytes left, not the bytes needed: in English a size of 1 takes the
// first text, and 0 or 12 the second. Both texts must keep the same three places, since one list
// of values fills either.
std::string CutShort(const std::string& path, long long size, std::size_t must) {
  return Format(TrPlural("The simulated port's file '%1$s' was cut short while in use (it is %2$s "
                         "byte long now, and must be %3$s): another program emptied or cut it, "
                         "and it is no port any more. Close the programs that use it and delete "
                         "it; it is made again when they start again.",
                         "The simulated port's file '%1$s' was cut short while in use (it is %2$s "
                         "bytes long now, and must be %3$s): another program emptied or cut it, "
                         "and it is no port any more. Close the programs that use it and delete "
                         "it; it is made again when they start again.",
                         static_cast<unsigned long>(size)),
                {path, std::to_string(size), std::to_string(must)});
}

// Stands in for CutShort when the present size cannot be had, so only the size it must have is
// given.
std::string CutShortUnexamined(const std::string& path, std::size_t must) {
  return Format(Tr("The simulated port's file '%1$s' was cut short while in use (it can no longer "
                   "be examined, and must be %2$s bytes long): another program emptied or cut "
                   "it, and it is no port any more. Close the programs that use it and delete "
                   "it; it is made again when they start again."),
                {path, std::to_string(must)});
}

// On Linux a deleted file lives on for those that have it open, so writes still succeed but stay
// unseen by programs that open the name later. Opening the port again is the way back to a shared
// file.
std::string DeletedInUse(const std::string& path) {
  return Format(Tr("The simulated port's file '%s' was deleted while in use: what is written "
                   "reaches no other program. Close the port and open it again."),
                {path});
}

// Here the name exists but leads to a different file, so the programs split into two groups that
// do not see each other's writes.
std::string ReplacedInUse(const std::string& path) {
  return Format(Tr("The simulated port's file '%s' was replaced by another while in use: what is "
                   "written no longer reaches the programs that open that name. Close the port "
                   "and open it again."),
                {path});
}

std::string NoPortAt(std::uint16_t address) {
  std::vector<std::string> ports;
  for (const std::uint16_t base : kConventionalBases) {
    // The range includes its last register, hence the 1 taken off: with three registers, a base of
    // 0x378 would end at 0x37a. The sum is an int, so it is cast back to the 16 bits of an
    // address.
    ports.push_back(Format(Tr("%1$s (registers %1$s to %2$s)"),
                           {FormatAddress(base),
                            FormatAddress(static_cast<std::uint16_t>(base + kRegisterCount - 1))}));
  }
  // These are whole phrases rather than values to type, so the list keeps the translated " and "
  // before its last item.
  return Format(Tr("There is no port at the address %1$s. The simulated port has ports at %2$s."),
                {FormatAddress(address), JoinList(ports)});
}

}  // namespace portio::sim_file_failures
