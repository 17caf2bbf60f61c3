// Many threads on one port, and on several ports at once: each access is
// whole (a read and its write in set_pins are never split by another
// thread's access to the same port), no update is lost, and every trace
// line is whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "port_api_fixture.hpp"

namespace {

using lpt_test::PortApiTest;
using lpt_test::PortCloser;

constexpr int kToggles = 200;

// Toggles one output pin kToggles times, ending high.
void Toggle(struct portio_port* port, unsigned pin, std::vector<std::string>& failures) {
  for (int i = 1; i <= kToggles; ++i) {
    const int level = 1 - i % 2;
    if (portio_port_set_pins(port, &pin, &level, 1) != 0) {
      failures.push_back(portio_error_message());
      return;
    }
  }
}

// The port of each register address.
const std::map<std::string, std::string> kPortOf{
    {"0x378", "0x378"}, {"0x379", "0x378"}, {"0x37a", "0x378"},
    {"0x278", "0x278"}, {"0x279", "0x278"}, {"0x27a", "0x278"},
    {"0x3bc", "0x3bc"}, {"0x3bd", "0x3bc"}, {"0x3be", "0x3bc"},
};

// Every line whole; on each port, a data read by set_pins is followed by
// its own write before any other access to that port, reads what the last
// write left (no update lost) and its write changes one bit at most.
// `shared`: an address other port objects read too, whose lines may come
// anywhere. Returns the number of lines per address.
std::map<std::string, int> CheckTrace(const std::string& trace, const std::string& shared = "") {
  static const std::regex kLine("(in|out) (0x[0-9a-f]{3}) (0x[0-9a-f]{2})");
  std::map<std::string, int> lines;
  std::map<std::string, int> last_written;  // by data address
  std::map<std::string, int> pending_read;  // by port: a data read waiting for its write
  std::istringstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch parts;
    if (!std::regex_match(line, parts, kLine) || !kPortOf.contains(parts[2])) {
      ADD_FAILURE() << "not a whole line: «" << line << "»";
      continue;
    }
    const std::string address = parts[2];
    const std::string& port = kPortOf.at(address);
    const bool read = parts[1] == "in";
    const int value = std::stoi(parts[3], nullptr, 16);
    ++lines[address];
    if (address == shared) {
      continue;
    }
    const auto pending = pending_read.find(port);
    if (pending != pending_read.end()) {
      EXPECT_TRUE(address == port && !read)
          << "a read of " << port << " split from its write by «" << line << "»";
      EXPECT_LE(__builtin_popcount(static_cast<unsigned>(value ^ pending->second)), 1) << line;
      pending_read.erase(pending);
      last_written[address] = value;
      continue;
    }
    if (address != port) {
      continue;  // status and control reads of other threads
    }
    EXPECT_TRUE(read) << "a write without its read: «" << line << "»";
    if (last_written.contains(address)) {
      EXPECT_EQ(value, last_written[address]) << "an update lost before «" << line << "»";
    }
    pending_read[port] = value;
  }
  return lines;
}

TEST_F(PortApiTest, ManyThreadsOnOnePortLoseNoUpdate) {
  struct portio_port* port = OpenSim();
  const PortCloser closer{port};
  Sim().Write(0x378, 0x00);
  Sim().Write(0x379, 0x80);
  Sim().Write(0x37a, 0x0b);
  std::vector<std::vector<std::string>> failures(10);
  std::vector<std::thread> threads;
  for (unsigned pin = 2; pin <= 9; ++pin) {
    threads.emplace_back(Toggle, port, pin, std::ref(failures[pin - 2]));
  }
  // Two readers of BUSY meanwhile.
  std::vector<int> busy_levels(2, -1);
  for (std::size_t reader = 0; reader < 2; ++reader) {
    threads.emplace_back([&, reader] {
      for (int i = 0; i < kToggles; ++i) {
        const int level = portio_port_get_pin(port, 11);
        if (level != 0) {
          failures[8 + reader].push_back(level < 0 ? portio_error_message() : "BUSY high");
          return;
        }
      }
      busy_levels[reader] = 0;
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const auto& thread_failures : failures) {
    EXPECT_TRUE(thread_failures.empty()) << thread_failures.front();
  }
  EXPECT_EQ(portio_port_read(port, PORTIO_REGISTER_DATA), 0xff);
  const std::map<std::string, int> lines = CheckTrace(TraceSince());
  EXPECT_EQ(lines.at("0x378"), 8 * kToggles * 2 + 1);
  EXPECT_EQ(lines.at("0x379"), 2 * kToggles);
}

TEST_F(PortApiTest, ThreadsOnSeveralPortsAtOnceKeepEachPortWhole) {
  const char* const names[] = {"0x378", "0x278", "0x3bc"};
  std::vector<struct portio_port*> ports;
  for (const char* name : names) {
    ports.push_back(OpenSim(name));
  }
  for (const std::uint16_t base :
       {std::uint16_t{0x378}, std::uint16_t{0x278}, std::uint16_t{0x3bc}}) {
    Sim().Write(base, 0x00);
  }
  std::vector<std::vector<std::string>> failures(ports.size() * 4 + 2);
  std::vector<std::thread> threads;
  for (std::size_t p = 0; p < ports.size(); ++p) {
    for (unsigned pin = 2; pin <= 5; ++pin) {
      threads.emplace_back(Toggle, ports[p], pin, std::ref(failures[p * 4 + pin - 2]));
    }
  }
  // Others open, read and close ports of their own meanwhile.
  for (std::size_t opener = 0; opener < 2; ++opener) {
    threads.emplace_back([&, opener] {
      for (int i = 0; i < 20; ++i) {
        struct portio_port* own = portio_port_open("0x3bc", PORTIO_BACKEND_SIM);
        if (own == nullptr || portio_port_read(own, PORTIO_REGISTER_STATUS) < 0) {
          failures[ports.size() * 4 + opener].push_back(portio_error_message());
        }
        portio_port_close(own);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const auto& thread_failures : failures) {
    EXPECT_TRUE(thread_failures.empty()) << thread_failures.front();
  }
  for (struct portio_port* port : ports) {
    EXPECT_EQ(portio_port_read(port, PORTIO_REGISTER_DATA), 0x0f);
    portio_port_close(port);
  }
  const std::map<std::string, int> lines = CheckTrace(TraceSince(), "0x3bd");
  for (const char* name : names) {
    EXPECT_EQ(lines.at(name), 4 * kToggles * 2 + 1) << name;
  }
  EXPECT_EQ(lines.at("0x3bd"), 2 * 20);
}

}  // namespace
