#include "portio_internal/sim_port_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "portio_internal/own_file.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/sim_file_failures.hpp"

namespace portio {
namespace {

// Byte offsets inside the file.
constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kSizeOffset = 8;
constexpr std::size_t kPortCountOffset = 12;
constexpr std::size_t kBasesOffset = 16;  // three 16-bit base addresses
constexpr std::size_t kWriteCountOffset = 24;
// Four bytes a port: the data latch, status, control, and the levels driven
// on the data lines from outside while control bit 5 makes them inputs.
constexpr std::size_t kRegistersOffset = 28;
constexpr std::size_t kBytesPerPort = 4;
constexpr std::size_t kDrivenDataIndex = 3;
// From here, for each of those twelve bytes, eight 32-bit counts of the
// changes of its bits, bit 0 first; the bytes after them are unused but
// for the last word, the magic number again: a file cut anywhere (the cut
// page's tail reads 0), or zeroed, no longer has it.
constexpr std::size_t kEdgeCountsOffset = 64;
constexpr std::size_t kEndMarkOffset = SimPortFile::kFileSize - sizeof(std::uint32_t);
constexpr std::size_t kEdgeCountBytesPerByte = 8 * sizeof(std::uint32_t);
static_assert(kEdgeCountsOffset +
                  kConventionalBases.size() * kBytesPerPort * kEdgeCountBytesPerByte <=
              kEndMarkOffset);

// Where a register's byte is in the file, or kNoRegister for an address that
// is none. A plain number, not an optional: returned in a register, it keeps
// the access a few loads and stores (an optional went through the stack, and
// its byte store followed by a wider load stalled every access).
constexpr std::size_t kNoRegister = SIZE_MAX;
std::size_t FileOffsetOf(std::uint16_t address) {
  const auto found = FindRegister(address);
  return found ? kRegistersOffset + found->port * kBytesPerPort + found->offset : kNoRegister;
}

ErrorFacts FileFacts(const std::string& path) {
  return ErrorFacts{.path = path, .setting = kSimFileSetting.name};
}

void Store32(unsigned char* bytes, std::size_t offset, std::uint32_t value) {
  std::memcpy(bytes + offset, &value, sizeof value);
}
std::uint32_t Load32(const unsigned char* bytes, std::size_t offset) {
  std::uint32_t value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}
std::uint16_t Load16(const unsigned char* bytes, std::size_t offset) {
  std::uint16_t value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

std::array<unsigned char, SimPortFile::kFileSize> InitialImage() {
  std::array<unsigned char, SimPortFile::kFileSize> image{};
  Store32(image.data(), kMagicOffset, SimPortFile::kMagic);
  Store32(image.data(), kVersionOffset, SimPortFile::kVersion);
  Store32(image.data(), kSizeOffset, SimPortFile::kFileSize);
  Store32(image.data(), kPortCountOffset, kConventionalBases.size());
  Store32(image.data(), kEndMarkOffset, SimPortFile::kMagic);
  for (std::size_t port = 0; port < kConventionalBases.size(); ++port) {
    const std::uint16_t base = kConventionalBases[port];
    std::memcpy(image.data() + kBasesOffset + 2 * port, &base, sizeof base);
  }
  return image;
}

// Writes a complete file under a temporary name and links it into place, so
// no process ever sees a half-written one and an existing file is never
// replaced. Losing the race to another process is fine: its file is used.
void CreateFile(const std::string& path) {
  std::random_device random;
  const std::string temporary =
      path + ".new." + std::to_string(::getpid()) + "." + std::to_string(random());
  UniqueFd fd = AboveStandardStreams(::open(
      temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (!fd.IsOpen()) {
    const int error = errno;
    // Not allowed there, or a folder that is not there: the setting's; no
    // descriptor left: the process's.
    const ErrorKind kind =
        file_failures::IsDescriptorShortage(error) || KindOfErrno(error) == ErrorKind::kPermission
            ? KindOfErrno(error)
            : ErrorKind::kSetting;
    throw PortError(sim_file_failures::CannotMake(path, error), kind, error, FileFacts(path));
  }
  const auto image = InitialImage();
  const bool written =
      ::pwrite(fd.Get(), image.data(), image.size(), 0) == static_cast<ssize_t>(image.size());
  const int write_error = errno;
  fd.Reset();
  if (!written) {
    ::unlink(temporary.c_str());
    throw PortError(sim_file_failures::CannotWrite(path, write_error),
                    KindOfErrno(write_error, ErrorKind::kIo), write_error, FileFacts(path));
  }
  const int linked = ::link(temporary.c_str(), path.c_str());
  const int link_error = errno;
  ::unlink(temporary.c_str());
  if (linked != 0 && link_error != EEXIST) {
    throw PortError(sim_file_failures::CannotLink(path, link_error), KindOfErrno(link_error),
                    link_error, FileFacts(path));
  }
}

// A closed UniqueFd when there is no file yet.
UniqueFd OpenExisting(const std::string& path) {
  return OpenOwnFile(path, O_RDWR, kSimFileSetting);
}

void Validate(const std::string& path, int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    throw PortError(sim_file_failures::CannotExamine(path, error),
                    KindOfErrno(error, ErrorKind::kIo), error, FileFacts(path));
  }
  std::array<unsigned char, SimPortFile::kFileSize> image{};
  const ssize_t length = ::pread(fd, image.data(), image.size(), 0);
  if (length < 0) {
    const int error = errno;
    throw PortError(sim_file_failures::CannotRead(path, error), KindOfErrno(error, ErrorKind::kIo),
                    error, FileFacts(path));
  }
  const bool ours = length >= static_cast<ssize_t>(sizeof SimPortFile::kMagic) &&
                    Load32(image.data(), kMagicOffset) == SimPortFile::kMagic;
  // Empty, or nothing but zeros: what is left of this program's file after
  // another program emptied it (and perhaps grew it back). It holds nothing,
  // so deleting it loses nothing, whoever made it.
  const bool blank = status.st_size <= static_cast<off_t>(SimPortFile::kFileSize) &&
                     std::all_of(image.begin(), image.begin() + length,
                                 [](unsigned char byte) { return byte == 0; });
  // A file of another version is told as such whatever its size, which
  // changes from one version to the next.
  const bool has_version = length >= static_cast<ssize_t>(kVersionOffset + sizeof(std::uint32_t));
  const std::uint32_t version =
      ours && has_version ? Load32(image.data(), kVersionOffset) : SimPortFile::kVersion;
  if (version < SimPortFile::kVersion) {
    throw PortError(sim_file_failures::OlderVersion(path, version, SimPortFile::kVersion),
                    ErrorKind::kIo, 0, FileFacts(path));
  }
  if (version > SimPortFile::kVersion) {
    throw PortError(sim_file_failures::NewerVersion(path, version, SimPortFile::kVersion),
                    ErrorKind::kIo, 0, FileFacts(path));
  }
  if (status.st_size != static_cast<off_t>(SimPortFile::kFileSize)) {
    throw PortError(
        sim_file_failures::WrongSize(path, status.st_size, SimPortFile::kFileSize, ours || blank),
        ErrorKind::kIo, 0, FileFacts(path));
  }
  if (blank) {
    throw PortError(sim_file_failures::OnlyZeros(path), ErrorKind::kIo, 0, FileFacts(path));
  }
  if (!ours) {
    throw PortError(sim_file_failures::UnknownSignature(path), ErrorKind::kIo, 0, FileFacts(path));
  }
  bool layout_ok = Load32(image.data(), kSizeOffset) == SimPortFile::kFileSize &&
                   Load32(image.data(), kPortCountOffset) == kConventionalBases.size() &&
                   Load32(image.data(), kEndMarkOffset) == SimPortFile::kMagic;
  for (std::size_t port = 0; layout_ok && port < kConventionalBases.size(); ++port) {
    layout_ok = Load16(image.data(), kBasesOffset + 2 * port) == kConventionalBases[port];
  }
  if (!layout_ok) {
    throw PortError(sim_file_failures::Damaged(path), ErrorKind::kIo, 0, FileFacts(path));
  }
}

}  // namespace

std::string SimPortFile::DefaultPath() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0) {
    return std::string(runtime) + "/portio-sim";
  }
  return PrivateTemporaryDirectory() + "/sim";
}

std::string SimPortFile::PrivateTemporaryDirectory() {
  const char* temporary = std::getenv("TMPDIR");
  const std::string directory = temporary != nullptr && *temporary != 0 ? temporary : "/tmp";
  return directory + "/portio-" + std::to_string(::geteuid());
}

namespace {

// The default file lies in the private temporary folder.
bool InPrivateFolder() {
  const char* path = std::getenv(kSimFileSetting.name);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return (path == nullptr || *path == 0) && (runtime == nullptr || *runtime == 0);
}

}  // namespace

std::string SimPortFile::SettingPath() {
  if (const char* path = std::getenv(kSimFileSetting.name); path != nullptr && *path != 0) {
    return path;
  }
  return DefaultPath();
}

std::string SimPortFile::ConfiguredPath() {
  if (InPrivateFolder()) {
    EnsurePrivateDirectory(PrivateTemporaryDirectory(), kSimFileSetting);
  }
  return SettingPath();
}

std::string SimPortFile::ProblemOfConfigured() {
  const std::string path = SettingPath();
  try {
    if (InPrivateFolder()) {
      CheckPrivateDirectory(PrivateTemporaryDirectory(), kSimFileSetting);
    }
    const UniqueFd fd = OpenExisting(path);
    if (fd.IsOpen()) {
      Validate(path, fd.Get());
      return "";
    }
    // Missing: Open creates it in its folder.
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    if (!InPrivateFolder() && ::access(folder.c_str(), W_OK | X_OK) != 0) {
      return sim_file_failures::CannotMake(path, errno);
    }
    return "";
  } catch (const PortError& error) {
    return error.what();
  }
}

namespace {

bool SameFile(int fd, const char* path) {
  struct stat open {};
  struct stat named {};
  return path != nullptr && *path != 0 && ::fstat(fd, &open) == 0 && ::stat(path, &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

bool SimPortFile::IsSettingPath(int fd) {
  return SameFile(fd, SettingPath().c_str());
}

SimPortFile SimPortFile::Open(const std::string& path) {
  UniqueFd fd = OpenExisting(path);
  if (!fd.IsOpen()) {
    CreateFile(path);
    fd = OpenExisting(path);
  }
  if (!fd.IsOpen()) {
    throw PortError(sim_file_failures::DeletedAsMade(path), ErrorKind::kIo, 0, FileFacts(path));
  }
  if (SameFile(fd.Get(), std::getenv("PORTIO_TRACE"))) {
    throw PortError(sim_file_failures::IsTheTraceFile(path), ErrorKind::kSetting, 0,
                    FileFacts(path));
  }
  Validate(path, fd.Get());
  void* mapping = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
  if (mapping == MAP_FAILED) {
    const int error = errno;
    throw PortError(sim_file_failures::CannotMap(path, error), KindOfErrno(error, ErrorKind::kIo),
                    error, FileFacts(path));
  }
  mapping_fault::WatchedMapping watched(mapping, kFileSize);
  return SimPortFile(path, std::move(fd), std::move(watched));
}

SimPortFile::SimPortFile(std::string path, UniqueFd fd, mapping_fault::WatchedMapping mapping)
    : path_(std::move(path)), fd_(std::move(fd)), mapping_(std::move(mapping)) {}

bool SimPortFile::HasRegister(std::uint16_t address) {
  return FindRegister(address).has_value();
}

// After every access to the mapping: a file cut short meanwhile gives
// ThrowShrunk() instead of the end of the process, and what was read is not used.
std::size_t SimPortFile::ReadOffsetOf(std::uint16_t address) const {
  std::size_t offset = FileOffsetOf(address);
  if (offset == kNoRegister) {
    throw PortError(sim_file_failures::NoPortAt(address), ErrorKind::kNotFound, 0,
                    ErrorFacts{.port = address});
  }
  unsigned char* bytes = mapping_.Bytes();
  if ((offset - kRegistersOffset) % kBytesPerPort == kDataOffset) {
    const std::uint8_t control = std::atomic_ref<unsigned char>(bytes[offset + kControlOffset])
                                     .load(std::memory_order_acquire);
    if ((control & kReverseBit) != 0) {
      offset += kDrivenDataIndex;
    }
  }
  return offset;
}

std::uint8_t SimPortFile::Read(std::uint16_t address) const {
  const std::size_t offset = ReadOffsetOf(address);
  unsigned char* bytes = mapping_.Bytes();
  const std::uint8_t value =
      std::atomic_ref<unsigned char>(bytes[offset]).load(std::memory_order_acquire);
  CheckWhole();
  return value;
}

void SimPortFile::Write(std::uint16_t address, std::uint8_t value) {
  const std::size_t offset = FileOffsetOf(address);
  if (offset == kNoRegister) {
    throw PortError(sim_file_failures::NoPortAt(address), ErrorKind::kNotFound, 0,
                    ErrorFacts{.port = address});
  }
  StoreCounted(offset, value);
}

void SimPortFile::DriveDataLines(std::uint16_t base, std::uint8_t levels) {
  const auto found = FindRegister(base);
  if (!found || found->offset != kDataOffset) {
    throw PortError(sim_file_failures::NoPortAt(base), ErrorKind::kNotFound, 0,
                    ErrorFacts{.port = base});
  }
  const std::size_t offset = FileOffsetOf(base) + kDrivenDataIndex;
  StoreCounted(offset, levels);
}

void SimPortFile::StoreCounted(std::size_t offset, std::uint8_t value) {
  unsigned char* bytes = mapping_.Bytes();
  // The old value from the exchange itself, so that two writers at once
  // still count every change exactly once; each count lands after its value.
  const std::uint8_t before =
      std::atomic_ref<unsigned char>(bytes[offset]).exchange(value, std::memory_order_acq_rel);
  if (const unsigned changed = before ^ value; changed != 0) {
    auto* counts = reinterpret_cast<std::uint32_t*>(
        bytes + kEdgeCountsOffset + (offset - kRegistersOffset) * kEdgeCountBytesPerByte);
    for (unsigned bit = 0; bit < 8; ++bit) {
      if (((changed >> bit) & 1U) != 0) {
        std::atomic_ref<std::uint32_t>(counts[bit]).fetch_add(1, std::memory_order_release);
      }
    }
  }
  auto* count = reinterpret_cast<std::uint32_t*>(bytes + kWriteCountOffset);
  std::atomic_ref<std::uint32_t>(*count).fetch_add(1, std::memory_order_release);
  CheckWhole();
}

std::array<std::uint32_t, 8> SimPortFile::EdgeCounts(std::uint16_t address) const {
  const std::size_t offset = ReadOffsetOf(address);
  auto* counts = reinterpret_cast<std::uint32_t*>(
      mapping_.Bytes() + kEdgeCountsOffset + (offset - kRegistersOffset) * kEdgeCountBytesPerByte);
  std::array<std::uint32_t, 8> values{};
  for (unsigned bit = 0; bit < 8; ++bit) {
    values[bit] = std::atomic_ref<std::uint32_t>(counts[bit]).load(std::memory_order_acquire);
  }
  CheckWhole();
  return values;
}

std::uint32_t SimPortFile::WriteCount() const {
  auto* count = reinterpret_cast<std::uint32_t*>(mapping_.Bytes() + kWriteCountOffset);
  const std::uint32_t value =
      std::atomic_ref<std::uint32_t>(*count).load(std::memory_order_acquire);
  CheckWhole();
  return value;
}

void SimPortFile::CheckWhole() const {
  unsigned char* bytes = mapping_.Bytes();
  // The header is written once, before the file gets its name: relaxed
  // loads see it, or the zeros of a file emptied under us.
  const auto word = [&](std::size_t offset) {
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(bytes + offset))
        .load(std::memory_order_relaxed);
  };
  if (mapping_.Shrunk() || word(kMagicOffset) != kMagic || word(kEndMarkOffset) != kMagic) {
    ThrowShrunk();
  }
}

void SimPortFile::ThrowShrunk() const {
  throw PortError(ShrunkMessage(), ErrorKind::kIo, 0, FileFacts(path_));
}

std::string SimPortFile::ShrunkMessage() const {
  struct stat status {};
  const bool examined = ::fstat(fd_.Get(), &status) == 0;
  if (examined && status.st_size == static_cast<off_t>(kFileSize)) {
    return sim_file_failures::Overwritten(path_);
  }
  if (!examined) {
    return sim_file_failures::CutShortUnexamined(path_, kFileSize);
  }
  return sim_file_failures::CutShort(path_, status.st_size, kFileSize);
}

SimPortFile::PathState SimPortFile::StateOfPath() const {
  struct stat named {};
  struct stat open {};
  if (::lstat(path_.c_str(), &named) != 0) {
    return errno == ENOENT ? PathState::kDeleted : PathState::kSame;
  }
  if (::fstat(fd_.Get(), &open) != 0) {
    return PathState::kSame;
  }
  if (named.st_dev != open.st_dev || named.st_ino != open.st_ino) {
    return PathState::kReplaced;
  }
  return open.st_size == static_cast<off_t>(kFileSize) ? PathState::kSame : PathState::kShrunk;
}

void SimPortFile::CheckPath() const {
  CheckWhole();
  if (!watch_started_) {
    watch_started_ = true;
    watch_ = PathWatch::Start(path_);
  }
  if (watch_ && watch_trusted_ && watch_->Quiet()) {
    return;
  }
  const PathState state = StateOfPath();
  if (state != PathState::kSame) {
    watch_trusted_ = false;  // the file stays gone: every later look says so too
  }
  switch (state) {
    case PathState::kSame:
      return;
    case PathState::kShrunk:
      ThrowShrunk();
    case PathState::kDeleted:
      throw PortError(sim_file_failures::DeletedInUse(path_), ErrorKind::kIo, 0, FileFacts(path_));
    case PathState::kReplaced:
      throw PortError(sim_file_failures::ReplacedInUse(path_), ErrorKind::kIo, 0, FileFacts(path_));
  }
}

}  // namespace portio
