// sim_port_register FILE ADDRESS [VALUE]
// Reads one register of the simulated port in FILE and prints it ("0x08"),
// or sets it to VALUE, as a device on the connector would set the status
// lines. Addresses and values are C numbers (0x379, 72).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "portio/port_addresses.hpp"
#include "portio/sim_port_file.hpp"

namespace {

unsigned long Number(const char* text, unsigned long largest) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (end == text || *end != '\0' || value > largest) {
    throw std::invalid_argument(std::string("not a number in range: ") + text);
  }
  return value;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s FILE ADDRESS [VALUE]\n", argv[0]);
    return 2;
  }
  try {
    portio::SimPortFile file = portio::SimPortFile::Open(argv[1]);
    const auto address = static_cast<std::uint16_t>(Number(argv[2], 0xFFFF));
    if (argc == 4) {
      file.Write(address, static_cast<std::uint8_t>(Number(argv[3], 0xFF)));
    } else {
      std::printf("%s\n", portio::FormatByte(file.Read(address)).c_str());
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
  return 0;
}
