#include "access_trace.hpp"

#include <fcntl.h>

#include <cstdlib>
#include <string>

#include "portio_internal/file_failures.hpp"
#include "portio_internal/own_file.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/sim_port_file.hpp"
#include "portio_internal/unique_fd.hpp"
#include "whole_append.hpp"

namespace portio {
namespace {

class TraceFile {
 public:
  TraceFile() {
    const char* path = std::getenv(kTraceFileSetting.name);
    if (path == nullptr || *path == 0) {
      return;
    }
    path_ = path;
    // Read as well as written: a line cut short is read back before it is cut off.
    fd_ = OpenOwnFile(path_, O_RDWR | O_APPEND | O_CREAT, kTraceFileSetting);
    if (fd_.IsOpen() && SimPortFile::IsSettingPath(fd_.Get())) {
      throw PortError(file_failures::TraceIsTheSimFile(path_), ErrorKind::kSetting, 0,
                      ErrorFacts{.path = path_, .setting = kTraceFileSetting.name});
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
      throw TraceError(
          file_failures::TraceLineLost(output, address, value, path_, error), ErrorKind::kFailed,
          error, ErrorFacts{.port = address, .path = path_, .setting = kTraceFileSetting.name});
    }
  }

  int Descriptor() const { return fd_.IsOpen() ? fd_.Get() : -1; }

 private:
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
