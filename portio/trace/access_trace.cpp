#include "access_trace.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "portio_internal/own_file.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/sim_port_file.hpp"
#include "portio_internal/system_reason.hpp"
#include "portio_internal/translation.hpp"
#include "portio_internal/unique_fd.hpp"
#include "whole_append.hpp"

namespace portio {
namespace {

constexpr FileSetting kTraceSetting{TrMark("trace file"), "PORTIO_TRACE"};

class TraceFile {
 public:
  TraceFile() {
    const char* path = std::getenv(kTraceSetting.name);
    if (path == nullptr || *path == 0) {
      return;
    }
    path_ = path;
    // Read as well as written: a line cut short is read back before it is cut off.
    fd_ = OpenOwnFile(path_, O_RDWR | O_APPEND | O_CREAT, kTraceSetting);
    if (fd_.IsOpen() && SimPortFile::IsSettingPath(fd_.Get())) {
      throw PortError(Format(Tr("The trace file «%s» (PORTIO_TRACE) is the simulated port's "
                                "file (PORTIO_SIM_FILE): the trace's lines would damage it. "
                                "Name another file with PORTIO_TRACE."),
                             {path_}),
                      ErrorKind::kSetting, 0,
                      ErrorFacts{.path = path_, .setting = kTraceSetting.name});
    }
  }

  void Append(bool output, std::uint16_t address, std::uint8_t value) {
    if (!fd_.IsOpen()) {
      return;
    }
    const std::string line = std::string(output ? "out" : "in") + " " + FormatAddress(address) +
                             " " + FormatByte(value) + "\n";
    // One write a line: with O_APPEND, lines of several processes never mix.
    if (const int error = AppendWhole(fd_.Get(), line.data(), line.size())) {
      throw TraceError(Unrecorded(output, address, value, error) + " " + Fix(error),
                       ErrorKind::kFailed, error,
                       ErrorFacts{.port = address, .path = path_, .setting = kTraceSetting.name});
    }
  }

  int Descriptor() const { return fd_.IsOpen() ? fd_.Get() : -1; }

 private:
  // What reached the port, and why its line is not in the trace.
  std::string Unrecorded(bool output, std::uint16_t address, std::uint8_t value, int error) const {
    const std::string reason =
        error == EFBIG
            ? std::string(Tr("it would reach the largest file that the system allows this "
                             "process (ulimit -f)"))
            : SystemReason(error);
    return Format(output ? Tr("The byte %1$s was written to the port %2$s, but it could not be "
                              "recorded in the trace file «%3$s» (PORTIO_TRACE): %4$s.")
                         : Tr("The port %2$s was read (%1$s), but it could not be recorded in "
                              "the trace file «%3$s» (PORTIO_TRACE): %4$s."),
                  {FormatByte(value), FormatAddress(address), path_, reason});
  }

  // Room is the fix only where room ran out; any other refused write is the
  // file's or its disk's, and another file is the way on.
  static std::string Fix(int error) {
    if (error == ENOSPC || error == EDQUOT) {
      return Tr("Make room on the disk or name another file with PORTIO_TRACE.");
    }
    if (error == EFBIG) {
      return Tr("Raise that limit, empty the file or name another one with PORTIO_TRACE.");
    }
    return Tr("Name another file with PORTIO_TRACE.");
  }

  std::string path_;
  UniqueFd fd_;
};

// Never destroyed: a pulse's rest value written at the process's exit is
// traced too, whenever the file was first opened.
TraceFile& Trace() {
  static auto* trace = new TraceFile;
  return *trace;
}

}  // namespace

void OpenTrace() {
  Trace();
}

void TraceOut(std::uint16_t address, std::uint8_t value) {
  Trace().Append(true, address, value);
}

int TraceDescriptor() {
  return Trace().Descriptor();
}

void TraceIn(std::uint16_t address, std::uint8_t value) {
  Trace().Append(false, address, value);
}

}  // namespace portio
