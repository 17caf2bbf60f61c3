#include "ppdev_backend.hpp"

#include <fcntl.h>
#include <linux/major.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "parport_inventory.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/system_reason.hpp"
#include "portio_internal/unique_fd.hpp"

namespace portio {
namespace {

PortError BusyError(const SystemTree& tree, const diagnostics::DeviceOrigin& device, int error,
                    const ParportUse& use) {
  return PortError(diagnostics::PortBusy(device, error, use,
                                         use.active == "lp" ? FilesLoadingModule(tree, "lp")
                                                            : std::vector<std::string>{}),
                   ErrorKind::kBusy, error, FactsOf(device, use.active));
}

// Why a file is no ppdev device (character major 99), or nothing when it is one.
std::optional<std::string> WhyNotPpdev(const struct stat& status) {
  if (!S_ISCHR(status.st_mode)) {
    return diagnostics::NotADevice(status.st_mode);
  }
  if (major(status.st_rdev) != PP_MAJOR) {
    return diagnostics::AnotherDriversDevice(major(status.st_rdev), minor(status.st_rdev),
                                             PP_MAJOR);
  }
  return std::nullopt;
}

// Only a ppdev device is opened: opening anything else (a serial line, a
// terminal, a FIFO) may already act on it. Looked at again once open, in
// case the name changed in between.
UniqueFd OpenPpdevNode(const SystemTree& tree, const diagnostics::DeviceOrigin& device) {
  const std::string path = tree.Path(device.node);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    const int error = errno;
    throw PortError(diagnostics::DeviceOpenFailed(device, error), KindOfErrno(error), error,
                    FactsOf(device));
  }
  if (const auto why = WhyNotPpdev(status)) {
    throw PortError(diagnostics::NotAParallelPort(device, *why), ErrorKind::kNotFound, 0,
                    FactsOf(device));
  }
  UniqueFd fd = AboveStandardStreams(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd.IsOpen()) {
    const int error = errno;
    throw PortError(diagnostics::DeviceOpenFailed(device, error), KindOfErrno(error), error,
                    FactsOf(device));
  }
  if (::fstat(fd.Get(), &status) != 0) {
    const int error = errno;
    throw PortError(diagnostics::DeviceOpenFailed(device, error), KindOfErrno(error), error,
                    FactsOf(device));
  }
  if (const auto why = WhyNotPpdev(status)) {
    throw PortError(diagnostics::NotAParallelPort(device, *why), ErrorKind::kNotFound, 0,
                    FactsOf(device));
  }
  return fd;
}

}  // namespace

std::optional<PortError> WhyNotShared(const SystemTree& tree,
                                      const diagnostics::DeviceOrigin& device, int error) {
  const ParportUse use = ReadParportUse(tree, ParportNameOfNode(device.node));
  if (use.known && use.active.empty()) {
    return std::nullopt;
  }
  return BusyError(tree, device, error, use);
}

PpdevBackend::PpdevBackend(const SystemTree& tree, diagnostics::DeviceOrigin device)
    : device_(std::move(device)), hold_(device_) {
  Open(tree);
  // Exclusive first: refused at once, never waiting, when any other driver is
  // registered on the port.
  if (::ioctl(fd_.Get(), PPEXCL) == 0 && ::ioctl(fd_.Get(), PPCLAIM) == 0) {
    return;
  }
  int error = errno;
  if (error == ENOTTY || error == EINVAL) {
    throw PortError(diagnostics::NotAParallelPort(device_, SystemReason(error)),
                    ErrorKind::kNotFound, error, FactsOf(device_));
  }
  if (error != EBUSY && error != ENXIO) {
    ThrowFailed(diagnostics::PpdevRequest::kClaim, error);
  }
  // A plain claim waits while another holds the port, so it is made only when
  // the kernel shows that nobody does. PPEXCL cannot be taken back: a new
  // descriptor makes the plain claim.
  if (auto busy = WhyNotShared(tree, device_, error)) {
    throw *busy;
  }
  Open(tree);
  if (::ioctl(fd_.Get(), PPCLAIM) != 0) {
    error = errno;
    throw BusyError(tree, device_, error, ReadParportUse(tree, ParportNameOfNode(device_.node)));
  }
  exclusive_ = false;
}

void PpdevBackend::Open(const SystemTree& tree) {
  fd_ = OpenPpdevNode(tree, device_);
}

// No PPRELEASE: the claim belongs to the open device, which fork shares with
// every child. A release by any of them (a child's exit(), or the parent's
// before a daemon child) would take the port from the others while they use
// it. The kernel releases the claim when the last descriptor goes, in
// whichever process ends last; closing here frees the port at once when no
// other process holds it.
PpdevBackend::~PpdevBackend() = default;

void PpdevBackend::Write(std::uint16_t offset, std::uint8_t value) {
  unsigned char byte = value;
  switch (offset) {
    case kDataOffset:
      if (::ioctl(fd_.Get(), PPWDATA, &byte) != 0) {
        ThrowFailed(diagnostics::PpdevRequest::kWriteData, errno);
      }
      return;
    case kControlOffset:
      if (::ioctl(fd_.Get(), PPWCONTROL, &byte) != 0) {
        ThrowFailed(diagnostics::PpdevRequest::kWriteControl, errno);
      }
      return;
    default:
      throw std::logic_error("PpdevBackend::Write: the status register is read-only");
  }
}

std::uint8_t PpdevBackend::Read(std::uint16_t offset) {
  unsigned char byte = 0;
  switch (offset) {
    case kDataOffset:
      if (::ioctl(fd_.Get(), PPRDATA, &byte) != 0) {
        ThrowFailed(diagnostics::PpdevRequest::kReadData, errno);
      }
      break;
    case kStatusOffset:
      // The raw register: no bit is inverted.
      if (::ioctl(fd_.Get(), PPRSTATUS, &byte) != 0) {
        ThrowFailed(diagnostics::PpdevRequest::kReadStatus, errno);
      }
      break;
    default:
      if (::ioctl(fd_.Get(), PPRCONTROL, &byte) != 0) {
        ThrowFailed(diagnostics::PpdevRequest::kReadControl, errno);
      }
      break;
  }
  return byte;
}

namespace {

// The modes of PPGETMODES as the kernel's own list names them.
std::string ModeNames(unsigned modes) {
  const std::pair<unsigned, const char*> names[] = {
      {PARPORT_MODE_PCSPP, "PCSPP"},   {PARPORT_MODE_TRISTATE, "TRISTATE"},
      {PARPORT_MODE_EPP, "EPP"},       {PARPORT_MODE_ECP, "ECP"},
      {PARPORT_MODE_COMPAT, "COMPAT"}, {PARPORT_MODE_DMA, "DMA"}};
  std::string text;
  for (const auto& [bit, name] : names) {
    if ((modes & bit) != 0) {
      text += (text.empty() ? "" : ",") + std::string(name);
    }
  }
  return text;
}

}  // namespace

void PpdevBackend::SetDataReversed(bool reversed) {
  if (reversed) {
    unsigned modes = 0;
    if (::ioctl(fd_.Get(), PPGETMODES, &modes) != 0) {
      ThrowFailed(diagnostics::PpdevRequest::kGetModes, errno);
    }
    if ((modes & PARPORT_MODE_TRISTATE) == 0) {
      throw PortError(diagnostics::DataLinesCannotBeInputs(
                          device_.node, diagnostics::KernelKnowsNoReverse(ModeNames(modes))),
                      ErrorKind::kInvalid, 0, FactsOf(device_));
    }
  }
  int direction = reversed ? 1 : 0;
  if (::ioctl(fd_.Get(), PPDATADIR, &direction) != 0) {
    ThrowFailed(diagnostics::PpdevRequest::kDataDirection, errno);
  }
  reversed_.store(reversed, std::memory_order_relaxed);
}

void PpdevBackend::ThrowFailed(diagnostics::PpdevRequest request, int error) const {
  // A claimed port that stops answering: the device went or the port failed.
  throw PortError(diagnostics::DeviceFailed(device_, request, error),
                  KindOfErrno(error, ErrorKind::kIo), error, FactsOf(device_));
}

}  // namespace portio
