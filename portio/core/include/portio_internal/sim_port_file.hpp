#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "portio_internal/mapping_fault.hpp"
#include "portio_internal/path_watch.hpp"
#include "portio_internal/unique_fd.hpp"

namespace portio {

// The simulated parallel ports: for each conventional base address a data, a
// status and a control register, kept in a small file that every process
// maps, so one program can drive the data lines while another watches them
// and sets the status lines. A write is visible to all of them at once.
class SimPortFile {
 public:
  // The file's layout; only this class touches it byte by byte.
  static constexpr std::size_t kFileSize = 512;
  static constexpr std::uint32_t kMagic = 0x5354504C;  // "LPTS" in the file's first bytes
  static constexpr std::uint32_t kVersion = 4;

  // PORTIO_SIM_FILE if set, else DefaultPath(). The default in the
  // temporary directory lies in a folder of this user alone, made here;
  // throws PortError when another user has taken its name.
  static std::string ConfiguredPath();
  // The same path, making nothing: for those that only look at the file.
  static std::string SettingPath();
  // $XDG_RUNTIME_DIR/portio-sim, else sim in PrivateTemporaryDirectory().
  static std::string DefaultPath();
  // $TMPDIR/portio-<uid> (/tmp when TMPDIR is unset), with mode 0700.
  static std::string PrivateTemporaryDirectory();

  // Whether the open file fd is the file SettingPath() names (the trace
  // must not be it).
  static bool IsSettingPath(int fd);

  // Opens the file, creating it (mode 0600, all registers zero) if it does not
  // exist. A symbolic link, a file of another user, or a file that is not a
  // valid simulated port is refused with a PortError; nothing is ever reset.
  static SimPortFile Open(const std::string& path);
  // Why Open(path) of the configured file would fail, "" when it would
  // work; creates and changes nothing (a missing file or private folder
  // passes: Open makes them).
  static std::string ProblemOfConfigured();

  SimPortFile(SimPortFile&& other) noexcept = default;
  SimPortFile& operator=(SimPortFile&& other) noexcept = default;

  const std::string& Path() const { return path_; }

  // True for the nine register addresses (base, base + 1, base + 2); for
  // any other, sim_file_failures::NoPortAt says which there are.
  static bool HasRegister(std::uint16_t address);

  // Raw register access, for any of the nine registers; throws PortError for
  // any other address, and when the file has been cut short, emptied or
  // overwritten since it was opened (instead of the SIGBUS that would end the
  // process): each access looks at the file's first and last words, which a
  // cut anywhere or a file zeroed and grown back no longer has. The port
  // library adds the rules of a real port (the status register is
  // read-only); the board uses this to set the status lines.
  //
  // As on a bidirectional port, bit 5 of the control register turns the data
  // lines into inputs: a read of the data register then gives the levels
  // DriveDataLines put on the lines, and a write still goes to the latch,
  // which reaches the lines once bit 5 is cleared.
  std::uint8_t Read(std::uint16_t address) const;
  void Write(std::uint16_t address, std::uint8_t value);

  // The levels something outside drives on the data lines of the port at
  // base (the board, while the port's data lines are inputs); read back
  // through the data register while control bit 5 is set. Counts as a write.
  void DriveDataLines(std::uint16_t base, std::uint8_t levels);

  // Grows by one at every write to any register: a watcher that sees it
  // unchanged knows it has missed nothing.
  std::uint32_t WriteCount() const;

  // How many times each line (bit) of a register, as Read(address) sees it
  // now (the driven levels of data lines that are inputs), has changed,
  // counted by every writer as it changes it: a watcher that sees a line at the level it
  // knew while its count grew by two has missed a pulse. Eight counts, bit 0
  // first, that wrap at 2^32. A write's count lands just after its value, so
  // a reader that reads the counts before the register never sees a count
  // ahead of the value. Throws as Read does.
  std::array<std::uint32_t, 8> EdgeCounts(std::uint16_t address) const;

  // Whether Path() still names the file open here, whole: it may have been
  // cut short (a cut within its one page raises no fault: the registers past
  // the cut read 0), deleted (programs started now make a new one) or
  // replaced by another. This object keeps the old file; open the path again
  // to follow a new one. Two system calls: for a watcher's slow look.
  enum class PathState { kSame, kShrunk, kDeleted, kReplaced };
  PathState StateOfPath() const;
  // The words for a file cut short under its users.
  std::string ShrunkMessage() const;
  // Throws PortError (kIo) unless StateOfPath() is kSame: the look a pulse
  // takes before it starts. Its first call starts a PathWatch of the path;
  // from then on the two system calls are made only after news of a
  // change, and the look costs one call that reads no path, or none while
  // a thread listens for the watch's news (News()). One thread at a time.
  void CheckPath() const;
  // The watch's news, for a thread that waits anyway to listen for
  // (PathWatch); nullptr before the first CheckPath or where the path
  // cannot be watched. Lives as long as this object.
  ChangeNews* News() const { return watch_.get(); }

 private:
  [[noreturn]] void ThrowShrunk() const;
  // After each access: the mapping lost no page and still holds the file's
  // first and last words.
  void CheckWhole() const;
  // The file offset of the byte a read of address gives (the driven levels
  // for the data lines while they are inputs); throws for no register.
  std::size_t ReadOffsetOf(std::uint16_t address) const;
  // Stores a byte, counts the changes of its bits and the write.
  void StoreCounted(std::size_t offset, std::uint8_t value);
  SimPortFile(std::string path, UniqueFd fd, mapping_fault::WatchedMapping mapping);

  std::string path_;
  UniqueFd fd_;
  mapping_fault::WatchedMapping mapping_;
  // Made by the first CheckPath, nullptr where the path cannot be watched;
  // kept, no longer trusted, once the file changed (a listener holds it).
  mutable std::unique_ptr<PathWatch> watch_;
  mutable bool watch_started_ = false;
  mutable bool watch_trusted_ = true;
};

}  // namespace portio
