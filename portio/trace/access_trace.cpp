#include "access_trace.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "portio_internal/own_file.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/sim_port_file.hpp"
#include "portio_internal/translation.hpp"
#include "portio_internal/unique_fd.hpp"
#include "whole_append.hpp"

namespace portio {
namespace {

constexpr FileSetting kTraceSetting{"archivo de traza", "PORTIO_TRACE"};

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
                      ErrorKind::kSetting);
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
      throw TraceError(Done(output, address, value) +
                           ", pero no se ha podido anotar en el archivo de traza «" + path_ +
                           "» (" + kTraceSetting.name + "): " + Reason(error) + ". " + Fix(error),
                       ErrorKind::kFailed, error);
    }
  }

  int Descriptor() const { return fd_.IsOpen() ? fd_.Get() : -1; }

 private:
  // What reached the port, for the message of a line that could not be written.
  static std::string Done(bool output, std::uint16_t address, std::uint8_t value) {
    if (output) {
      return "El byte " + FormatByte(value) + " se ha escrito en el puerto " +
             FormatAddress(address);
    }
    return "El puerto " + FormatAddress(address) + " se ha leído (" + FormatByte(value) + ")";
  }

  static std::string Reason(int error) {
    if (error == EFBIG) {
      return "alcanzaría el tamaño máximo de archivo que el sistema permite a este proceso "
             "(ulimit -f)";
    }
    return std::strerror(error);
  }

  // Room is the fix only where room ran out; any other refused write is the
  // file's or its disk's, and another file is the way on.
  static std::string Fix(int error) {
    if (error == ENOSPC || error == EDQUOT) {
      return std::string("Haga sitio en el disco o indique otro archivo con ") +
             kTraceSetting.name + ".";
    }
    if (error == EFBIG) {
      return std::string("Suba ese límite, vacíe el archivo o indique otro con ") +
             kTraceSetting.name + ".";
    }
    return std::string("Indique otro archivo con ") + kTraceSetting.name + ".";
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
