// The Python module beside the old parallel module (pyparallel), in one boot
// of the emulated machine, on the port at 0x378 (/dev/parport1 there):
// both opened through ppdev by a user in lp beside an idle lp driver, the
// data lines left alone when asked, then, with lp unloaded so that the old
// module can open the port at all, a setData loop and import plus open side
// by side. Prints "PASS"/"FAIL" lines, one "bench:" line per figure, and
// closes with "N passed, N failed".
#include <fcntl.h>
#include <sys/io.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "guest_checks.hpp"
#include "guest_process.hpp"

namespace {

using lpt_guest::Environment;
using lpt_guest::Identity;
using lpt_guest::Tally;

constexpr unsigned kData = 0x378;
constexpr int kLoopWrites = 10000;
constexpr int kLoopRounds = 5;
// Rounds of the old module, ours and the bare interpreter in turn: the
// emulator's speed drifts during a run, and a median of many rounds
// drifts less.
constexpr int kOpenRounds = 41;

// Every script starts so: the interpreter runs with -S, so the folder of
// the packages is added by hand, as in the lptctl benchmark.
const std::string kPreamble =
    "import sys, time\n"
    "sys.path.append('/usr/lib/python3/dist-packages')\n";

struct Run {
  int status = -1;
  std::string output;
  double seconds = 0;
};

// Runs a Python script as a user; its standard output and its wall time.
Run RunPython(const Identity& identity, const Environment& environment, const std::string& body) {
  std::ofstream("/tmp/script.py", std::ios::trunc) << kPreamble << body;
  Run run;
  int lines[2];
  if (::pipe(lines) != 0) return run;
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(lines[1], 1);
    ::dup2(lines[1], 2);
    ::close(lines[0]);
    Environment settings = environment;
    settings.emplace("PYTHONHOME", "/usr");
    settings.emplace("PYTHONDONTWRITEBYTECODE", "1");
    try {
      lpt_guest::Prepare(identity, settings);
    } catch (...) {
      ::_exit(126);
    }
    ::execl("/bin/python3", "/bin/python3", "-S", "/tmp/script.py", nullptr);
    ::_exit(127);
  }
  ::close(lines[1]);
  char buffer[512];
  ssize_t got = 0;
  while ((got = ::read(lines[0], buffer, sizeof buffer)) > 0) {
    run.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(lines[0]);
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

// The data register as the hardware has it, read by root with direct I/O.
unsigned DataLines() {
  return ::inb(kData);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double FigureOf(const Run& run) {
  return run.status == 0 ? std::atof(run.output.c_str()) : -1;
}

// The address forms of the lab software's Linux code, through ppdev beside
// an idle lp: each opens /dev/parport1 (0x378), its setData returns None and
// puts the byte on the lines; the usual fallback catches what cannot open.
void LabClients(Tally& tally, const Environment& environment) {
  const struct {
    const char* client;
    const char* opening;
    unsigned byte;
  } rows[] = {
      {"PsychoPy's docs, expyfun's default form", "Parallel('/dev/parport1')", 0x11},
      {"the kernel's name", "Parallel('parport1')", 0x22},
      {"PsychoPy's setPortAddress(0x0378)", "Parallel(0x378)", 0x33},
      {"PsychoPy Builder's '0x0378'", "Parallel('0x0378')", 0x44},
      {"OpenSesame's port=N", "Parallel(port=1)", 0x55},
  };
  for (const auto& row : rows) {
    const Run run = RunPython(lpt_guest::kLpUser, environment,
                              std::string("from portio.parallel import Parallel\n") +
                                  "port = " + row.opening + "\n" + "print(port.setData(" +
                                  std::to_string(row.byte) + "), port.port.backend)\n");
    tally.Check(run.status == 0 && run.output == "None ppdev\n" && DataLines() == row.byte,
                std::string(row.client) + ": " + row.opening + " through ppdev beside lp",
                run.output + " lines " + Hex(DataLines()));
  }

  const Run missing = RunPython(lpt_guest::kLpUser, environment,
                                "import errno\n"
                                "from portio.parallel import Parallel\n"
                                "try:\n"
                                "    Parallel(7)\n"
                                "except FileNotFoundError as error:\n"
                                "    print(type(error).__name__, errno.errorcode[error.errno])\n");
  tally.Check(missing.status == 0 && missing.output == "PortNotFoundError ENOENT\n",
              "Parallel(7) of a machine without it is a FileNotFoundError, ENOENT", missing.output);

  const Run shared = RunPython(lpt_guest::kLpUser, environment,
                               "from portio.parallel import Parallel\n"
                               "first = Parallel(1)\n"
                               "second = Parallel('0x378')\n"
                               "third = Parallel('/dev/parport1', keep_data=True)\n"
                               "second.setData(0x66)\n"
                               "print(first.port is second.port is third.port)\n");
  tally.Check(shared.status == 0 && shared.output == "True\n" && DataLines() == 0x66,
              "three Parallel objects of one process on one port share it", shared.output);

  // Another process holds the port: the open fails at once, naming it.
  const Run held = RunPython(lpt_guest::kLpUser, environment,
                             "import errno, os, time\n"
                             "from portio.parallel import Parallel\n"
                             "ready, go = os.pipe()\n"
                             "holder = os.fork()\n"
                             "if holder == 0:\n"
                             "    port = Parallel(1)\n"
                             "    os.write(go, b'x')\n"
                             "    time.sleep(5)\n"
                             "    os._exit(0)\n"
                             "os.read(ready, 1)\n"
                             "start = time.monotonic()\n"
                             "try:\n"
                             "    Parallel(1)\n"
                             "except OSError as error:\n"
                             "    took = time.monotonic() - start\n"
                             "    print(type(error).__name__, errno.errorcode[error.errno],\n"
                             "          took < 0.1)\n"
                             "    print('%.1f ms' % (took * 1000))\n"
                             "    print(error)\n"
                             "os.kill(holder, 9)\n");
  std::string one_line = held.output;
  std::replace(one_line.begin(), one_line.end(), '\n', ' ');
  std::printf("measured: a port another process holds: %s\n", one_line.c_str());
  tally.Check(held.status == 0 && held.output.starts_with("PortBusyError EBUSY True\n"),
              "a port another process holds fails within 100 ms with EBUSY", held.output);
}

// The data lines as inputs through ppdev (PPDATADIR), beside an idle lp:
// a write while reversed stays in the latch and reaches the lines once
// they are outputs again.
void ReverseData(Tally& tally, const Environment& environment) {
  ::outb(0x0F, kData);
  const Run reversed = RunPython(lpt_guest::kLpUser, environment,
                                 "from portio.parallel import Parallel\n"
                                 "port = Parallel(1, keep_data=True)\n"
                                 "try:\n"
                                 "    port.PPDATADIR(False)\n"
                                 "except OSError as error:\n"
                                 "    print('refused', error)\n"
                                 "    raise SystemExit(3)\n"
                                 "port.setData(0x3c)\n"
                                 "print(port.port.data_direction)\n"
                                 "port.setDataDir(True)\n"
                                 "print(port.port.data_direction, hex(port.getData()))\n");
  std::printf("measured: reverse data through ppdev: %s", reversed.output.c_str());
  tally.Check(reversed.status == 0 && reversed.output == "in\nout 0x3c\n" && DataLines() == 0x3C,
              "PPDATADIR(False) through ppdev: a write while reversed is latched, on the lines "
              "once forward",
              reversed.output + " lines " + Hex(DataLines()));
}

// The data lines as inputs through direct I/O (control bit 5, checked by
// the latch test), as root: a write while reversed stays in the latch.
void ReverseDataDirect(Tally& tally) {
  ::outb(0x0F, kData);
  const Run reversed = RunPython(lpt_guest::kRoot, Environment{{"PORTIO_BACKEND", "direct"}},
                                 "import portio\n"
                                 "with portio.Port('0x378') as port:\n"
                                 "    port.data_direction = 'in'\n"
                                 "    port.data = 0x5a\n"
                                 "    port.control = 0x04\n"
                                 "    print(port.backend, port.data_direction, hex(port.control))\n"
                                 "    port.data_direction = 'out'\n"
                                 "    print(port.data_direction, hex(port.data))\n");
  std::printf("measured: reverse data through direct I/O: %s", reversed.output.c_str());
  tally.Check(
      reversed.status == 0 && reversed.output == "direct in 0x4\nout 0x5a\n" && DataLines() == 0x5A,
      "data lines as inputs through direct I/O: the write latched, on the lines once "
      "forward",
      reversed.output + " lines " + Hex(DataLines()));
}

void BesideIdleLp(Tally& tally) {
  std::fflush(stdout);
  if (!tally.Check(std::system("insmod /lib/modules/lp.ko") == 0, "lp is loaded")) return;
  const Environment automatic;

  const Run old_open = RunPython(lpt_guest::kLpUser, automatic,
                                 "import parallel\n"
                                 "try:\n"
                                 "    parallel.Parallel(1)\n"
                                 "except OSError as error:\n"
                                 "    print(error)\n"
                                 "    sys.exit(3)\n");
  std::printf("measured: the old module beside lp: %s", old_open.output.c_str());
  tally.Check(old_open.status == 3, "the old module cannot open the port beside an idle lp",
              "status " + std::to_string(old_open.status));

  const Run parallel = RunPython(lpt_guest::kLpUser, automatic,
                                 "from portio.parallel import Parallel\n"
                                 "port = Parallel(1)\n"
                                 "port.setData(0xa5)\n"
                                 "print(port.port.backend, hex(port.getData()))\n"
                                 "port.close()\n");
  tally.Check(parallel.status == 0 && parallel.output == "ppdev 0xa5\n",
              "Parallel(1) writes through ppdev beside an idle lp", parallel.output);
  tally.Check(DataLines() == 0xA5, "the data lines carry Parallel's byte", Hex(DataLines()));

  const Run port = RunPython(lpt_guest::kLpUser, automatic,
                             "import portio\n"
                             "with portio.Port('0x378') as port:\n"
                             "    port.data = 0x5a\n"
                             "    port.set_pin(16, 1)\n"
                             "    print(port.backend, port.pin(16))\n");
  tally.Check(port.status == 0 && port.output == "ppdev 1\n",
              "Port('0x378') chooses ppdev beside an idle lp", port.output);
  tally.Check(DataLines() == 0x5A, "the data lines carry Port's byte", Hex(DataLines()));

  ::outb(0x3C, kData);
  const Run kept = RunPython(lpt_guest::kLpUser, automatic,
                             "from portio.parallel import Parallel\n"
                             "with Parallel(1, keep_data=True) as port:\n"
                             "    print(hex(port.getData()))\n");
  tally.Check(kept.status == 0 && kept.output == "0x3c\n" && DataLines() == 0x3C,
              "Parallel(1, keep_data=True) leaves the data lines alone",
              kept.output + " lines " + Hex(DataLines()));
  const Run zeroed = RunPython(lpt_guest::kLpUser, automatic,
                               "from portio.parallel import Parallel\n"
                               "Parallel(1).close()\n");
  tally.Check(zeroed.status == 0 && DataLines() == 0x00,
              "Parallel(1) zeroes the data lines, as the old module does",
              zeroed.output + " lines " + Hex(DataLines()));

  LabClients(tally, automatic);
  ReverseData(tally, automatic);

  std::fflush(stdout);
  tally.Check(std::system("rmmod lp") == 0, "lp is unloaded again");
}

std::string Loop(const std::string& open, const std::string& write) {
  return open + "t = time.perf_counter()\n" + "for i in range(" + std::to_string(kLoopWrites) +
         "):\n    " + write + "\n" + "print((time.perf_counter() - t) * 1e6 / " +
         std::to_string(kLoopWrites) + ")\n";
}

// The three loops take turns, as the imports do: one loop each would be
// timed at different speeds of the emulator.
void SetDataLoops(Tally& tally) {
  const Environment ppdev{{"PORTIO_BACKEND", "ppdev"}};
  const std::string scripts[] = {
      Loop("import parallel\np = parallel.Parallel(1)\n", "p.setData(i & 255)"),
      Loop("from portio.parallel import Parallel\np = Parallel(1)\n", "p.setData(i & 255)"),
      Loop("import portio\np = portio.Port('/dev/parport1')\n", "p.data = i & 255"),
  };
  std::vector<double> figures[3];
  std::string outputs;
  bool ran = true;
  for (int round = 0; round < kLoopRounds; ++round) {
    for (int loop = 0; loop < 3; ++loop) {
      const Run run = RunPython(lpt_guest::kLpUser, ppdev, scripts[loop]);
      ran = ran && FigureOf(run) > 0;
      if (FigureOf(run) <= 0) outputs += run.output;
      figures[loop].push_back(FigureOf(run));
    }
  }
  const double old_us = Median(figures[0]), parallel_us = Median(figures[1]),
               port_us = Median(figures[2]);
  std::printf(
      "bench: setData loop of %d writes through ppdev (median of %d): old module %.2f us, "
      "Parallel.setData %.2f us (%.2fx), Port.data %.2f us (%.2fx)\n",
      kLoopWrites, kLoopRounds, old_us, parallel_us, parallel_us / old_us, port_us,
      port_us / old_us);
  tally.Check(ran, "the three setData loops ran", outputs);
}

void ImportAndOpen(Tally& tally) {
  const Environment ppdev{{"PORTIO_BACKEND", "ppdev"}};
  const std::string old_script =
      "t = time.perf_counter()\n"
      "import parallel\n"
      "p = parallel.Parallel(1)\n"
      "print((time.perf_counter() - t) * 1e3)\n";
  // Ours in four steps: os (which both modules import, and which a program
  // run without -S has from the start), the compiled module (and the port
  // library with the C++ run-time it loads), the rest of the package, the
  // open.
  const std::string new_script =
      "t = time.perf_counter()\n"
      "import os\n"
      "with_os = time.perf_counter()\n"
      "import portio._portio\n"
      "loaded = time.perf_counter()\n"
      "from portio.parallel import Parallel\n"
      "imported = time.perf_counter()\n"
      "p = Parallel(1)\n"
      "opened = time.perf_counter()\n"
      "print((opened - t) * 1e3, (with_os - t) * 1e3, (loaded - with_os) * 1e3,\n"
      "      (imported - loaded) * 1e3, (opened - imported) * 1e3)\n";
  std::vector<double> old_ms, new_ms, old_process, new_process, bare_process;
  std::vector<double> os_ms, load_ms, rest_ms, open_ms;
  bool ran = true;
  for (int round = 0; round < kOpenRounds; ++round) {
    const Run old = RunPython(lpt_guest::kLpUser, ppdev, old_script);
    const Run ours = RunPython(lpt_guest::kLpUser, ppdev, new_script);
    const Run bare = RunPython(lpt_guest::kLpUser, ppdev, "pass\n");
    ran = ran && old.status == 0 && ours.status == 0 && bare.status == 0;
    old_ms.push_back(FigureOf(old));
    new_ms.push_back(FigureOf(ours));
    double steps[5] = {-1, -1, -1, -1, -1};
    std::sscanf(ours.output.c_str(), "%lf %lf %lf %lf %lf", &steps[0], &steps[1], &steps[2],
                &steps[3], &steps[4]);
    os_ms.push_back(steps[1]);
    load_ms.push_back(steps[2]);
    rest_ms.push_back(steps[3]);
    open_ms.push_back(steps[4]);
    old_process.push_back(old.seconds * 1e3);
    new_process.push_back(ours.seconds * 1e3);
    bare_process.push_back(bare.seconds * 1e3);
  }
  std::printf(
      "bench: import plus open of /dev/parport1 (median of %d): old module %.2f ms, "
      "portio.parallel %.2f ms (%.2fx); whole processes %.1f ms and %.1f ms (%.2fx), "
      "the interpreter alone %.1f ms\n",
      kOpenRounds, Median(old_ms), Median(new_ms), Median(new_ms) / Median(old_ms),
      Median(old_process), Median(new_process), Median(new_process) / Median(old_process),
      Median(bare_process));
  std::printf(
      "bench: portio.parallel's import plus open in steps (medians): os %.2f ms, the compiled "
      "module with the port library %.2f ms, the rest of the package %.2f ms, Parallel(1) "
      "%.2f ms\n",
      Median(os_ms), Median(load_ms), Median(rest_ms), Median(open_ms));
  tally.Check(ran, "import plus open ran in every round");
}

// Edges on the interrupt of pin 10, through ppdev beside an idle lp: the
// emulated port raises its interrupt at a control write while interrupts
// are enabled, until its status is read; each one is told, one by one or
// as merged, in sequence.
void EdgesOnTheInterrupt(Tally& tally) {
  const Run watched = RunPython(lpt_guest::kLpUser, Environment{},
                                "from portio import Port\n"
                                "port = Port('/dev/parport1')\n"
                                "with port.events(10, edge='rising', mode='interrupt') as watch:\n"
                                "    for _ in range(50):\n"
                                "        port.control = 0x0c\n"
                                "        port.status\n"
                                "        time.sleep(0.002)\n"
                                "    told, sequences = 0, []\n"
                                "    while (event := watch.wait(0.5)) is not None:\n"
                                "        told += 1 if event.kind == 'edge' else event.count\n"
                                "        sequences.append(event.sequence)\n"
                                "    print(watch.mode, told, sequences == sorted(sequences))\n");
  tally.Check(watched.status == 0 && watched.output == "interrupt 50 True\n",
              "Port.events(10, 'rising', 'interrupt') tells each of 50 interrupts, in sequence",
              watched.output);
}

}  // namespace

int main() {
  Tally tally;
  if (!tally.IsReady()) return 2;
  if (::ioperm(kData, 3, 1) != 0) {
    std::printf("FAIL ioperm for 0x378\n0 passed, 1 failed\n");
    return 1;
  }
  // The loader's cache, which an installed system has (run_guest.sh).
  std::fflush(stdout);
  if (!tally.Check(std::system("/sbin/ldconfig") == 0, "ldconfig makes the loader's cache")) {
    std::printf("%d passed, %d failed\n", tally.Passed(), tally.Failed());
    return 1;
  }
  BesideIdleLp(tally);
  EdgesOnTheInterrupt(tally);
  ReverseDataDirect(tally);
  SetDataLoops(tally);
  ImportAndOpen(tally);
  std::printf("%d passed, %d failed\n", tally.Passed(), tally.Failed());
  std::fflush(stdout);
  return tally.Failed() == 0 ? 0 : 1;
}
