// Measures lptboard from outside, as the panel sees it: the board runs
// offscreen with its test plug in, on a private simulated port. Every change
// of the data lines comes back in the status register at the board's next
// look, so the time from a write to its echo is the board's update delay,
// and back-to-back echoes give its update rate. Idle CPU and wake-ups come
// from /proc while nothing is written.
//   board_refresh_bench [ROUNDS]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "board/port_lines.hpp"
#include "portio_internal/sim_port_file.hpp"
#include "temp_dir.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration;
using std::chrono::milliseconds;

using lpt_test::TempDir;

// The board as a child process, ended and collected on the way out.
class BoardProcess {
 public:
  explicit BoardProcess(const std::string& sim_file) {
    std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen",
                                         "PORTIO_SIM_FILE=" + sim_file};
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string text = *variable;
      if (text.rfind("QT_QPA_PLATFORM=", 0) != 0 && text.rfind("PORTIO_SIM_FILE=", 0) != 0) {
        environment.push_back(text);
      }
    }
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = LPTBOARD_PATH;
    std::string loopback = "--loopback";
    char* argv[] = {program.data(), loopback.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
      throw std::runtime_error("cannot start " + program);
    }
  }
  BoardProcess(const BoardProcess&) = delete;
  BoardProcess& operator=(const BoardProcess&) = delete;
  ~BoardProcess() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  // User plus system time so far, in seconds.
  double CpuSeconds() const {
    std::ifstream file("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
      if (index == 14) user = std::stoull(field);
      if (index == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

  // Times the process has gone to sleep of its own accord so far.
  long VoluntarySwitches() const {
    std::ifstream file("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    long total = 0;
    while (std::getline(file, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
    }
    return total;
  }

 private:
  pid_t pid_ = -1;
};

bool WaitForStatus(const portio::SimPortFile& port, std::uint8_t wanted, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (port.Read(0x379) != wanted) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  TempDir dir;
  const std::string sim_file = dir.File("sim");
  portio::SimPortFile port = portio::SimPortFile::Open(sim_file);
  BoardProcess board(sim_file);

  // With the plug in, the board answers the data lines' 0x00 with 0x80.
  if (!WaitForStatus(port, 0x80, milliseconds(30000))) {
    std::fprintf(stderr, "lptboard did not attach to the simulated port\n");
    return 1;
  }

  std::this_thread::sleep_for(milliseconds(1000));
  const double idle_seconds = 10.0;
  const double cpu_before = board.CpuSeconds();
  const long switches_before = board.VoluntarySwitches();
  std::this_thread::sleep_for(duration<double>(idle_seconds));
  const double idle_cpu = board.CpuSeconds() - cpu_before;
  const long idle_wakeups = board.VoluntarySwitches() - switches_before;

  std::vector<double> delays_ms;
  const double busy_cpu_before = board.CpuSeconds();
  const auto start = Clock::now();
  for (int round = 0; round < rounds; ++round) {
    const auto data = static_cast<std::uint8_t>((round % 31) + 1);
    const std::uint8_t echo = board::LoopedStatus(data, port.Read(0x379));
    const auto written = Clock::now();
    port.Write(0x378, data);
    if (!WaitForStatus(port, echo, milliseconds(5000))) {
      std::fprintf(stderr, "lptboard did not echo %s within 5 s\n", board::HexByte(data).c_str());
      return 1;
    }
    delays_ms.push_back(duration<double, std::milli>(Clock::now() - written).count());
  }
  const double elapsed = duration<double>(Clock::now() - start).count();
  const double busy_cpu = board.CpuSeconds() - busy_cpu_before;

  std::sort(delays_ms.begin(), delays_ms.end());
  double total_ms = 0;
  for (double delay : delays_ms) total_ms += delay;
  const auto percentile = [&](double fraction) {
    return delays_ms[static_cast<std::size_t>(fraction *
                                              static_cast<double>(delays_ms.size() - 1))];
  };
  std::printf("idle, %.0f s: CPU %.2f %% of one core, %.1f wake-ups/s\n", idle_seconds,
              100.0 * idle_cpu / idle_seconds, static_cast<double>(idle_wakeups) / idle_seconds);
  std::printf("data changed back to back, %d rounds: %.1f updates/s, CPU %.2f %% of one core\n",
              rounds, rounds / elapsed, 100.0 * busy_cpu / elapsed);
  std::printf(
      "delay from a write to the board's echo: mean %.1f ms, median %.1f, p95 %.1f, max %.1f\n",
      total_ms / static_cast<double>(delays_ms.size()), percentile(0.5), percentile(0.95),
      delays_ms.back());
  return 0;
}
