// lptctl beside the tools a user would pick instead, in one boot of the
// emulated machine, on the port at 0x378: one process per write (lptctl set
// against ioport's outb), streaming (lptctl set - against a pyparallel loop,
// with the system calls counted), and watch's latency and CPU use on the
// simulated port. Also the interrupts each emulated port raises once claimed.
// Prints one "bench:" line per figure and closes with "N passed, N failed",
// a pass for every measurement that could be made.
#include <fcntl.h>
#include <linux/ppdev.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "guest_checks.hpp"
#include "guest_process.hpp"
#include "portio_internal/sim_port_file.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using lpt_guest::Environment;
using lpt_guest::Identity;
using lpt_guest::Tally;

constexpr int kSpawnedWrites = 200;
constexpr int kStreamedWrites = 10000;
constexpr int kWatchedChanges = 300;
const char* const kValuesFile = "/tmp/values";

double Microseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

// In a child: standard input from a file, standard output to /dev/null,
// the user's identity and settings, then the program (traced if asked).
[[noreturn]] void ExecAs(const Identity& identity, const Environment& environment,
                         const std::vector<std::string>& arguments, const char* input,
                         bool traced) {
  const int in = ::open(input, O_RDONLY);
  const int out = ::open("/dev/null", O_WRONLY);
  if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) ::_exit(125);
  try {
    lpt_guest::Prepare(identity, environment);
  } catch (...) {
    ::_exit(126);
  }
  if (traced) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);
  }
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// Runs a program as a user, standard input from a file (or /dev/null) and
// standard output to /dev/null; its exit status, or -1.
int RunProgram(const Identity& identity, const Environment& environment,
               const std::vector<std::string>& arguments, const char* input = "/dev/null") {
  const pid_t child = ::fork();
  if (child == 0) ExecAs(identity, environment, arguments, input, false);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Wall time of one process per write, averaged over kSpawnedWrites.
void SpawnedWrites(Tally& tally, const std::string& name, const Identity& identity,
                   const Environment& environment, const std::vector<std::string>& command) {
  int failures = 0;
  const auto start = Clock::now();
  for (int write = 0; write < kSpawnedWrites; ++write) {
    std::vector<std::string> arguments = command;
    arguments.push_back(std::to_string(write & 0xFF));
    failures += RunProgram(identity, environment, arguments) == 0 ? 0 : 1;
  }
  const double per_call = Microseconds(Clock::now() - start) / kSpawnedWrites;
  std::printf("bench: one process per write: %s: %.0f us per call (%d calls)\n", name.c_str(),
              per_call, kSpawnedWrites);
  tally.Check(failures == 0, "one process per write: " + name,
              std::to_string(failures) + " calls failed");
}

// Counts the system calls of a whole program run under ptrace, and among
// them the PPWDATA ioctls.
struct SyscallCount {
  long total = -1;
  long data_writes = 0;
};
SyscallCount CountSyscalls(const Identity& identity, const Environment& environment,
                           const std::vector<std::string>& arguments, const char* input) {
  SyscallCount count;
  const pid_t child = ::fork();
  if (child == 0) ExecAs(identity, environment, arguments, input, true);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return count;
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  bool entering = true;
  long total = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr) != 0) break;
    if (::waitpid(child, &status, 0) != child) break;
    if (WIFEXITED(status)) {
      if (WEXITSTATUS(status) == 0) count.total = total;
      break;
    }
    if (WIFSTOPPED(status) && WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      if (entering) {
        user_regs_struct registers{};
        ::ptrace(PTRACE_GETREGS, child, nullptr, &registers);
        ++total;
        if (static_cast<long>(registers.orig_rax) == SYS_ioctl && registers.rsi == PPWDATA) {
          ++count.data_writes;
        }
      }
      entering = !entering;
    }
  }
  return count;
}

void Streaming(Tally& tally) {
  {
    std::ofstream values(kValuesFile, std::ios::trunc);
    for (int value = 0; value < kStreamedWrites; ++value) values << (value & 0xFF) << "\n";
  }
  const Environment ppdev{{"PORTIO_BACKEND", "ppdev"}};
  auto start = Clock::now();
  const int lptctl =
      RunProgram(lpt_guest::kLpUser, ppdev, {"/bin/lptctl", "set", "-"}, kValuesFile);
  const double lptctl_per_write = Microseconds(Clock::now() - start) / kStreamedWrites;

  // pyparallel as its users run it, with the interpreter's start; its loop
  // alone is timed by Python itself too.
  const std::string loop =
      "import sys, time\n"
      "sys.path.append('/usr/lib/python3/dist-packages')\n"
      "import parallel\n"
      "p = parallel.Parallel(1)\n"
      "t = time.monotonic()\n"
      "for i in range(" +
      std::to_string(kStreamedWrites) +
      "):\n"
      "    p.setData(i & 255)\n"
      "sys.stderr.write('bench: pyparallel loop alone: %.1f us per write\\n' % "
      "((time.monotonic() - t) * 1e6 / " +
      std::to_string(kStreamedWrites) + "))\n";
  std::ofstream("/tmp/loop.py", std::ios::trunc) << loop;
  const Environment python{{"PYTHONHOME", "/usr"}, {"PYTHONDONTWRITEBYTECODE", "1"}};
  start = Clock::now();
  const int pyparallel =
      RunProgram(lpt_guest::kLpUser, python, {"/bin/python3", "-S", "/tmp/loop.py"});
  const double python_per_write = Microseconds(Clock::now() - start) / kStreamedWrites;
  std::printf(
      "bench: streaming %d writes through ppdev: lptctl set - %.1f us per write, "
      "pyparallel %.1f us per write (whole processes): %.2fx\n",
      kStreamedWrites, lptctl_per_write, python_per_write, lptctl_per_write / python_per_write);
  tally.Check(lptctl == 0, "streaming: lptctl set -", "status " + std::to_string(lptctl));
  tally.Check(pyparallel == 0, "streaming: pyparallel loop",
              "status " + std::to_string(pyparallel));

  std::ofstream("/tmp/no-values", std::ios::trunc) << "";
  const SyscallCount idle =
      CountSyscalls(lpt_guest::kLpUser, ppdev, {"/bin/lptctl", "set", "-"}, "/tmp/no-values");
  const SyscallCount streamed =
      CountSyscalls(lpt_guest::kLpUser, ppdev, {"/bin/lptctl", "set", "-"}, kValuesFile);
  std::printf(
      "bench: system calls of lptctl set -: %ld with no values, %ld with %d values "
      "(%ld PPWDATA ioctls): %.3f system calls per value beyond the start\n",
      idle.total, streamed.total, kStreamedWrites, streamed.data_writes,
      static_cast<double>(streamed.total - idle.total) / kStreamedWrites);
  tally.Check(idle.total >= 0 && streamed.total >= 0 && streamed.data_writes == kStreamedWrites,
              "streaming: one PPWDATA ioctl per value",
              std::to_string(streamed.data_writes) + " PPWDATA for " +
                  std::to_string(kStreamedWrites) + " values");
}

// From a status change on the simulated port to watch's line on a pipe.
void WatchLatency(Tally& tally) {
  const std::string sim = "/tmp/sim";
  portio::SimPortFile port = portio::SimPortFile::Open(sim);
  port.Write(0x379, 0x00);
  int lines[2];
  if (::pipe(lines) != 0) {
    tally.Fail("watch latency", "pipe failed");
    return;
  }
  const pid_t watch = ::fork();
  if (watch == 0) {
    ::dup2(lines[1], 1);
    ::close(lines[0]);
    lpt_guest::Prepare(lpt_guest::kRoot, {{"PORTIO_BACKEND", "sim"}, {"PORTIO_SIM_FILE", sim}});
    ::execl("/bin/lptctl", "/bin/lptctl", "watch", "pin10", "--interval", "1ms", nullptr);
    ::_exit(127);
  }
  ::close(lines[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // its first read, the baseline
  std::vector<double> latencies;
  const auto watched_from = Clock::now();
  char buffer[256];
  unsigned phase = 12345;
  for (int change = 0; change < kWatchedChanges; ++change) {
    phase = phase * 1103515245u + 12345u;
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + (phase >> 16) % 3000));
    const auto before = Clock::now();
    port.Write(0x379, (change & 1) == 0 ? 0x40 : 0x00);
    pollfd ready{lines[0], POLLIN, 0};
    if (::poll(&ready, 1, 1000) != 1 || ::read(lines[0], buffer, sizeof buffer) <= 0) break;
    latencies.push_back(Microseconds(Clock::now() - before));
  }
  const double watched_for = std::chrono::duration<double>(Clock::now() - watched_from).count();
  ::kill(watch, SIGINT);
  int status = 0;
  rusage usage{};
  ::wait4(watch, &status, 0, &usage);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::sort(latencies.begin(), latencies.end());
  if (latencies.size() != static_cast<std::size_t>(kWatchedChanges)) {
    tally.Fail("watch latency", "saw " + std::to_string(latencies.size()) + " of " +
                                    std::to_string(kWatchedChanges) + " changes");
    return;
  }
  const auto at = [&](double share) {
    return latencies[static_cast<std::size_t>(share * static_cast<double>(latencies.size() - 1))];
  };
  std::printf(
      "bench: watch --interval 1ms on the simulated port, change to line: p50 %.0f us, "
      "p99 %.0f us, max %.0f us (%d changes); CPU %.1f%% of one processor over %.1f s\n",
      at(0.5), at(0.99), latencies.back(), kWatchedChanges, 100.0 * cpu / (watched_for + 0.3),
      watched_for + 0.3);
  tally.Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "watch ends at SIGINT with 0");
}

// From SIGINT to the end of watch, pulse and count while they wait.
void StopLatency(Tally& tally) {
  const Environment ppdev{{"PORTIO_BACKEND", "ppdev"}};
  const std::vector<std::vector<std::string>> commands{
      {"/bin/lptctl", "watch", "--interval", "1ms"},
      {"/bin/lptctl", "pulse", "0xff", "--width", "60s", "--rest", "0"},
      {"/bin/lptctl", "count", "--interval", "60s"}};
  for (const auto& command : commands) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) ExecAs(lpt_guest::kLpUser, ppdev, command, "/dev/null", false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // waiting by now
    const auto sent = Clock::now();
    ::kill(child, SIGINT);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::printf("bench: %s ends %.1f ms after SIGINT\n", command[1].c_str(),
                Microseconds(Clock::now() - sent) / 1000);
    tally.Check(WIFEXITED(status), command[1] + " ends at SIGINT");
  }
}

// The interrupts of one IRQ so far, from /proc/interrupts.
long InterruptCount(int irq) {
  std::ifstream file("/proc/interrupts");
  std::string line;
  const std::string label = std::to_string(irq) + ":";
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string first;
    long count = 0;
    if (fields >> first && first == label && fields >> count) return count;
  }
  return 0;
}

// What claiming a port does to its IRQ and to the cost of its writes: a
// child claims the port, makes a few writes and releases it, watched from
// here with a time limit, since a storm of interrupts can stall the guest.
void InterruptsOnceClaimed(Tally& tally, const char* node, int irq, int writes) {
  const long before = InterruptCount(irq);
  const auto start = Clock::now();
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(node, O_RDWR);
    if (fd < 0 || ::ioctl(fd, PPCLAIM) != 0) ::_exit(1);
    unsigned char value = 0;
    for (int write = 0; write < writes; ++write) {
      value = static_cast<unsigned char>(write);
      ::ioctl(fd, PPWDATA, &value);
    }
    ::ioctl(fd, PPRELEASE);
    ::_exit(0);
  }
  int status = 0;
  bool ended = false;
  while (Clock::now() - start < std::chrono::seconds(30)) {
    if (::waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  const double elapsed = Microseconds(Clock::now() - start);
  const long raised = InterruptCount(irq) - before;
  std::printf(
      "bench: %s (IRQ %d) claimed for %d PPWDATA: %s after %.0f us, %.1f us per write, "
      "%ld interrupts meanwhile\n",
      node, irq, writes, ended ? "done" : "killed", elapsed, elapsed / writes, raised);
  tally.Check(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0,
              std::string("claiming ") + node + " and writing to it");
}

}  // namespace

int main() {
  Tally tally;
  if (!tally.IsReady()) return 2;
  InterruptsOnceClaimed(tally, "/dev/parport1", 7, 1000);

  const Environment ppdev{{"PORTIO_BACKEND", "ppdev"}};
  const Environment direct{{"PORTIO_BACKEND", "direct"}};
  // The start of a process alone, for scale: a static program that does
  // nothing, and lptctl doing nothing with the port.
  SpawnedWrites(tally, "start alone: busybox true", lpt_guest::kRoot, {}, {"/bin/busybox", "true"});
  SpawnedWrites(tally, "start alone: lptctl --version", lpt_guest::kRoot, {},
                {"/bin/lptctl", "--version"});
  SpawnedWrites(tally, "outb 0x378 V (ioport, root, direct I/O)", lpt_guest::kRoot, {},
                {"/bin/outb", "0x378"});
  SpawnedWrites(tally, "lptctl set V (root, direct I/O)", lpt_guest::kRoot, direct,
                {"/bin/lptctl", "set"});
  SpawnedWrites(tally, "lptctl set V (user in lp, ppdev)", lpt_guest::kLpUser, ppdev,
                {"/bin/lptctl", "set"});
  Streaming(tally);
  WatchLatency(tally);
  StopLatency(tally);
  // Last: on a level-triggered line (irq 5 in qemu's tables) the port at
  // 0x278 would stall the guest once claimed; the machine gives it irq 3.
  InterruptsOnceClaimed(tally, "/dev/parport0", 3, 100);

  std::printf("%d passed, %d failed\n", tally.Passed(), tally.Failed());
  std::fflush(stdout);
  return tally.Failed() == 0 ? 0 : 1;
}
