// The library's pulse as a program uses it (libportio's public API), on the
// simulated port 0x378: "blocking" returns after the rest value, "nowait"
// returns at once and waits with portio_port_wait_pulse before the pause.
// One pulse before the measured ones makes the port's pulse thread.
// Prints "CALL_NS RETURN_NS REALTIME START_NS END_NS" for each pulse (the
// last two are the times the library gave).
//   trigger_pulser blocking|nowait WIDTH_NS COUNT
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "portio/port.h"
#include "pulse_pace.hpp"

using trigger_bench::Now;
using trigger_bench::Pause;

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "blocking") != 0 && std::strcmp(argv[1], "nowait") != 0)) {
    std::fprintf(stderr, "usage: trigger_pulser blocking|nowait WIDTH_NS COUNT\n");
    return 2;
  }
  const bool nowait = std::strcmp(argv[1], "nowait") == 0;
  const std::int64_t width = std::atoll(argv[2]);
  const long count = std::atol(argv[3]);
  portio_port* port = portio_port_open("0x378", PORTIO_BACKEND_SIM);
  if (port == nullptr) {
    std::fprintf(stderr, "trigger_pulser: %s\n", portio_error_message());
    return 1;
  }
  const unsigned flags = nowait ? PORTIO_PULSE_NOWAIT : 0u;
  std::mt19937 random(1);
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (long i = -1; i < count; ++i) {
    portio_pulse_times times{};
    const std::int64_t call = Now();
    int result = portio_port_pulse(port, PORTIO_REGISTER_DATA, 0xFF, 0x00, width, flags, &times);
    const std::int64_t back = Now();
    if (result == 0 && nowait) {
      result = portio_port_wait_pulse(port, &times);
    }
    if (result != 0) {
      std::fprintf(stderr, "trigger_pulser: %s\n", portio_error_message());
      return 1;
    }
    if (i >= 0) {
      lines.push_back(std::to_string(call) + " " + std::to_string(back) + " " +
                      std::to_string(times.realtime) + " " + std::to_string(times.start_ns) + " " +
                      std::to_string(times.end_ns) + "\n");
    }
    Pause(random);
  }
  portio_port_close(port);
  for (const std::string& line : lines) {
    std::fputs(line.c_str(), stdout);
  }
  return 0;
}
