// Reads, sets and waits for registers of a simulated-port file, as a device
// on the connector would, for the end-to-end scripts:
//   sim_registers FILE get ADDRESS
//   sim_registers FILE set ADDRESS VALUE
//   sim_registers FILE wait ADDRESS VALUE TIMEOUT_MS
//   sim_registers FILE drive BASE VALUE   (the levels put on the data lines
//                                          from outside while they are inputs)
// Numbers are decimal or 0x-prefixed hex; values are printed as 0xnn.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "portio_internal/port_addresses.hpp"
#include "portio_internal/sim_port_file.hpp"

namespace {

unsigned long Number(const char* text, unsigned long largest) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (*text == 0 || *end != 0 || value > largest) {
    throw std::invalid_argument(std::string("not a number in range: ") + text);
  }
  return value;
}

std::uint16_t Address(const char* text) {
  return static_cast<std::uint16_t>(Number(text, 0xFFFF));
}
std::uint8_t Byte(const char* text) {
  return static_cast<std::uint8_t>(Number(text, 0xFF));
}

int Usage() {
  std::fputs(
      "usage: sim_registers FILE get ADDRESS | set ADDRESS VALUE | drive BASE VALUE | wait "
      "ADDRESS VALUE TIMEOUT_MS\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string command = argv[2];
  try {
    portio::SimPortFile port = portio::SimPortFile::Open(argv[1]);
    const std::uint16_t address = Address(argv[3]);
    if (command == "get" && argc == 4) {
      std::printf("%s\n", portio::FormatByte(port.Read(address)).c_str());
      return 0;
    }
    if (command == "set" && argc == 5) {
      port.Write(address, Byte(argv[4]));
      return 0;
    }
    if (command == "drive" && argc == 5) {
      port.DriveDataLines(address, Byte(argv[4]));
      return 0;
    }
    if (command == "wait" && argc == 6) {
      const std::uint8_t wanted = Byte(argv[4]);
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(Number(argv[5], 600000));
      while (port.Read(address) != wanted) {
        if (std::chrono::steady_clock::now() > deadline) {
          std::fprintf(stderr, "register %s holds %s, not %s, after %s ms\n",
                       portio::FormatAddress(address).c_str(),
                       portio::FormatByte(port.Read(address)).c_str(),
                       portio::FormatByte(wanted).c_str(), argv[5]);
          return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      return 0;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "sim_registers: %s\n", error.what());
    return 2;
  }
  return Usage();
}
