/*
 * Checks watches on pin 10 that are driven by the parallel port's interrupt, both through the C
 * interface and through lptctl. CheckInterruptWatch loads the printer driver lp, runs the watches
 * beside it, unloads it and then reloads parport_pc with other options to see a port without an
 * IRQ. Each use of the port is in a process of its own, which must have ended before the next can
 * claim it. The loaded modules are shared by the whole machine, so the last reload puts the
 * firmware's IRQs back.
 */
#include "interrupt_checks.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/io.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "emulated_interrupts.hpp"
#include "guest_process.hpp"
#include "portio/port.h"
#include "temp_dir.hpp"

namespace lpt_guest {
namespace {

// Present while lp is registered on parport1, so it tells more than the result of insmod: the
// driver really took this port.
constexpr const char* kPrinterDriver = "/proc/sys/dev/parport/parport1/devices/lp";
constexpr int kPacedInterrupts = 500;
// 1 ms in nanoseconds, so 500 paced interrupts take about half a second.
constexpr std::int64_t kPeriodNs = 1'000'000;
constexpr int kBurst = 5;
// Names the device that holds the port at the moment; the text begins with ppdev while a ppdev
// program has it.
constexpr const char* kActive = "/proc/sys/dev/parport/parport1/devices/active";
// Base 0x378 plus 1. The control register follows directly, so a range of two registers from here
// covers both.
constexpr unsigned short kStatusRegister = 0x379;
constexpr unsigned short kControlRegister = 0x37A;

// The port at 0x378 through ppdev, opened in a child as identity.
void WithPpdevPort(Tally& tally, const std::string& name, const Identity& identity,
                   const std::function<void(struct portio_port*)>& checks) {
  std::string why;
  if (!RunChild(
          [&] {
            // No settings are passed: the way to the port is chosen in the open call below, not by
            // the environment.
            Prepare(identity, {});
            struct portio_port* port = portio_port_open("0x378", PORTIO_BACKEND_PPDEV);
            if (tally.Check(port != nullptr, name + ": opens 0x378 through ppdev",
                            portio_error_message())) {
              checks(port);
            }
            portio_port_close(port);
          },
          why)) {
    tally.Fail(name, why);
  }
}

// The caller closes the watch, and on null finds the reason in portio_error_message.
struct portio_watch* WatchAck(struct portio_port* port, enum portio_edge edge,
                              enum portio_watch_mode mode,
                              const struct portio_watch_options* options = nullptr) {
  // Pin 10 carries the acknowledge signal, the one input of a PC parallel port that can raise its
  // interrupt.
  const unsigned ack[] = {10};
  return portio_watch_open(port, ack, 1, edge, mode, options);
}

void CheckWhichWatchesTakeTheInterrupt(Tally& tally, struct portio_port* port) {
  // One pin, a rising edge and a port with an IRQ: with all three met, the automatic choice must
  // take the interrupt and not polling.
  struct portio_watch* chosen = WatchAck(port, PORTIO_EDGE_RISING, PORTIO_WATCH_AUTO);
  tally.Check(chosen != nullptr && portio_watch_get_mode(chosen) == PORTIO_WATCH_INTERRUPT,
              "auto watches pin 10's rising edges by the port's interrupt",
              chosen == nullptr ? portio_error_message()
                                : "mode " + std::to_string(portio_watch_get_mode(chosen)));
  portio_watch_close(chosen);

  struct Refused {
    const char* what;
    std::vector<unsigned> pins;
    enum portio_edge edge;
  };
  // Each row breaks one condition and keeps the others: another pin, the other edge, a second pin
  // beside pin 10. A refusal can then be traced to that condition.
  const Refused refused[] = {
      {"pin 11", {11}, PORTIO_EDGE_RISING},
      {"pin 10's falling edges", {10}, PORTIO_EDGE_FALLING},
      {"pins 10 and 11", {10, 11}, PORTIO_EDGE_RISING},
  };
  for (const Refused& watch : refused) {
    struct portio_watch* opened = portio_watch_open(port, watch.pins.data(), watch.pins.size(),
                                                    watch.edge, PORTIO_WATCH_INTERRUPT, nullptr);
    const std::string message = opened == nullptr ? portio_error_message() : "";
    tally.Check(opened == nullptr && portio_error_kind() == PORTIO_ERROR_INVALID &&
                    message.find("rising edge of pin 10") != std::string::npos,
                std::string("the interrupt way refuses ") + watch.what + " with the reason",
                opened != nullptr ? "opened" : message);
    portio_watch_close(opened);
  }
}

void CheckPacedInterrupts(Tally& tally, struct portio_port* port, struct portio_watch* watch,
                          const std::string& who) {
  const InterruptTally counted = RaiseAndCount(port, watch, kPacedInterrupts, kPeriodNs);
  std::printf("measured: interrupt watch, %s, watch thread %s: %s; edge time minus raise: %s\n",
              who.c_str(), portio_watch_realtime(watch) == 1 ? "SCHED_FIFO" : "SCHED_OTHER",
              counted.Counts().c_str(), counted.Delays().c_str());
  // Only the counts decide. The delays are printed as a measurement and have no limit, as they
  // depend on the machine's load.
  tally.Check(counted.AllCounted(),
              "every one of " + std::to_string(kPacedInterrupts) +
                  " interrupts 1 ms apart is counted, in sequence (" + who + ")",
              counted.Counts());
}

bool RunOnFirstCpu() {
  cpu_set_t first;
  CPU_ZERO(&first);
  CPU_SET(0, &first);
  // Process 0 stands for the calling thread, so other threads keep their CPUs.
  return ::sched_setaffinity(0, sizeof first, &first) == 0;
}

bool SetPolicy(int policy, int priority) {
  // SCHED_OTHER accepts only priority 0, while SCHED_FIFO needs a priority from 1 up and the right
  // to use it, which root has.
  const sched_param param{.sched_priority = priority};
  return ::pthread_setschedparam(::pthread_self(), policy, &param) == 0;
}

// Interrupts raised while the watch's thread cannot run: this thread runs
// above it, on the same CPU, until it waits for the events.
void CheckBurstIsMerged(Tally& tally, struct portio_port* port) {
  struct portio_watch_options on_first_cpu {};
  on_first_cpu.cpu = 0;
  // Marks the 0 as a choice, because an options struct filled with zeros has CPU 0 as well.
  on_first_cpu.cpu_given = 1;
  struct portio_watch* watch =
      WatchAck(port, PORTIO_EDGE_RISING, PORTIO_WATCH_INTERRUPT, &on_first_cpu);
  if (!tally.Check(watch != nullptr, "root's interrupt watch opens", portio_error_message())) {
    return;
  }
  // Must stay above the priority of the watch's thread. Otherwise that thread would break in after
  // each interrupt and nothing would be merged.
  const int above_the_watch = 90;
  if (!tally.Check(RunOnFirstCpu() && SetPolicy(SCHED_FIFO, above_the_watch),
                   "the raising thread runs on CPU 0 under SCHED_FIFO 90")) {
    portio_watch_close(watch);
    return;
  }
  // At once after the start: the watch's thread may not have waited yet.
  InterruptTally counted;
  for (int i = 0; i < kBurst; ++i) {
    counted.raised_at.push_back(RaiseInterrupt(port));
  }
  counted.raised = kBurst;
  // Waiting blocks this thread and so gives CPU 0 to the watch's thread, which finds all five
  // interrupts at once. It can date only the last, so it tells 4 as merged and then one edge with
  // sequence number 5.
  TakeEvents(watch, 1'000'000'000, counted);
  // The paced check that follows in this child must not run above the watch's thread. The tie to
  // CPU 0 stays.
  SetPolicy(SCHED_OTHER, 0);
  tally.Check(counted.AllCounted() && counted.merged == kBurst - 1 && counted.edges == 1,
              "5 interrupts the watch could not see one by one: 4 merged, then the edge #5",
              counted.Counts());
  tally.Check(portio_watch_realtime(watch) == 1, "root's interrupt watch runs under SCHED_FIFO");
  portio_watch_close(watch);
}

// lptctl with these arguments as a user in lp, its output into a file;
// its process id.
pid_t StartLptctl(const std::vector<std::string>& arguments, const std::string& out_path) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    // Opened while the child is still root. lptctl writes through the inherited descriptors, so
    // the user it runs as needs no right to the file, and O_TRUNC removes what an earlier run
    // left.
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The exit statuses 125, 126 and 127 tell apart a failed output file, a failed change of user
    // and a failed exec.
    if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) {
      ::_exit(125);
    }
    // An exception must not leave this block, or the child would go on running the parent's
    // checks.
    try {
      Prepare(kLpUser, {});
    } catch (...) {
      ::_exit(126);
    }
    std::vector<char*> argv{const_cast<char*>("/bin/lptctl")};
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

// The kernel keeps one entry per thread under /proc/<pid>/task. The entries that begin with a dot
// are the directory itself and its parent, and a process that is gone counts as 0.
int Threads(pid_t process) {
  DIR* tasks = ::opendir(("/proc/" + std::to_string(process) + "/task").c_str());
  if (tasks == nullptr) {
    return 0;
  }
  int count = 0;
  while (const dirent* entry = ::readdir(tasks)) {
    count += entry->d_name[0] != '.' ? 1 : 0;
  }
  ::closedir(tasks);
  return count;
}

// The exit status of child, or -1 (and the child killed) after 10 s.
int AwaitExit(pid_t child) {
  for (int tenth = 0; tenth < 100; ++tenth) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 at once while the child still runs, so the loop can keep its
    // own time limit.
    if (::waitpid(child, &status, WNOHANG) == child) {
      // A child ended by a signal gives -1 too, so a caller cannot take it for a normal exit.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::usleep(100'000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -1;
}

// The emulated interrupt raised from outside the program that holds the
// port: direct I/O as root, the control register written as the kernel's
// claim left it (interrupt enable kept), then the status read.
bool RaiseFromOutside(int count) {
  // Two registers from 0x379 on: status and control. The data register is not asked for.
  if (::ioperm(kStatusRegister, 2, 1) != 0) {
    return false;
  }
  // Keeps bits 0 to 5, the pins, the interrupt enable and the direction, and clears the two unused
  // bits above them.
  const unsigned control = ::inb(kControlRegister) & 0x3Fu;
  for (int i = 0; i < count; ++i) {
    ::outb(static_cast<unsigned char>(control), kControlRegister);
    // The value does not matter; the read itself completes the raising of one interrupt.
    static_cast<void>(::inb(kStatusRegister));
    ::usleep(2000);
  }
  // Processes forked from here later must not inherit the registers.
  return ::ioperm(kStatusRegister, 2, 0) == 0;
}

// The number after "key": in a --json line, 0 when it has none.
std::uint64_t NumberAfter(const std::string& line, const std::string& key) {
  const std::size_t at = line.find("\"" + key + "\": ");
  // The 4 stands for the two quotes, the colon and the space around the key: for count, the digits
  // start 5 + 4 = 9 characters after the match.
  return at == std::string::npos ? 0
                                 : std::strtoull(line.c_str() + at + key.size() + 4, nullptr, 10);
}

void CheckLptctlWatchByInterrupt(Tally& tally) {
  const std::string out_path = "/tmp/lptctl-watch-interrupt";
  constexpr int kEdges = 20;
  const pid_t lptctl = StartLptctl(
      {"-p", "0x378", "watch", "pin10", "--edge", "rising", "--mode", "interrupt", "--json"},
      out_path);
  // The watch's thread is made once its count of interrupts is cleared:
  // from then on every one is lptctl's.
  bool holding = false;
  for (int tenth = 0; tenth < 100 && !holding; ++tenth) {
    // A program holding the port is not enough, as lptctl claims it before its watch is ready. An
    // interrupt raised in between would be missing from the sequence.
    holding = lpt_test::ReadFile(kActive).rfind("ppdev", 0) == 0 && Threads(lptctl) >= 2;
    if (!holding) {
      ::usleep(100'000);
    }
  }
  // If the watch never started nothing is raised, but the steps below still run, so that lptctl is
  // ended and its output shown.
  const bool raised = holding && RaiseFromOutside(kEdges);
  // The closing brace belongs to the search: without it, a number that merely begins with 20 would
  // match as well.
  const std::string last = "\"sequence\": " + std::to_string(kEdges) + "}";
  // Waits at most 5 s for the last event before SIGINT, so that lptctl is not stopped with events
  // still to be written.
  for (int tenth = 0; tenth < 50 && lpt_test::ReadFile(out_path).find(last) == std::string::npos;
       ++tenth) {
    ::usleep(100'000);
  }
  ::kill(lptctl, SIGINT);
  const int status = AwaitExit(lptctl);
  // Read again after the exit, when the file holds everything lptctl wrote.
  const std::string out = lpt_test::ReadFile(out_path);
  // Each line an edge of pin 10 to high, or interrupts told as merged (the
  // watch's thread, not under SCHED_FIFO, may be late for one), numbered on
  // from the line before.
  std::uint64_t told = 0;
  bool in_order = true;
  std::size_t line_start = 0;
  while (line_start < out.size()) {
    const std::size_t end = out.find('\n', line_start);
    const std::string line = out.substr(line_start, end - line_start);
    const bool kind_known = line.rfind(R"({"type": "edge", "pin": 10, "level": 1, )", 0) == 0 ||
                            line.rfind(R"({"type": "merged", "pin": 10, "level": 1, )", 0) == 0;
    const std::uint64_t sequence = NumberAfter(line, "sequence");
    // The count of a line must explain the whole step from the line before. After sequence 4, an
    // edge with count 1 must be number 5, and a merged line with count 2 must be number 6; a lost
    // or repeated interrupt breaks the sum.
    in_order = in_order && kind_known && sequence == told + NumberAfter(line, "count");
    told = sequence;
    // The last line had no newline: substr has already taken the rest of the text.
    if (end == std::string::npos) {
      break;
    }
    line_start = end + 1;
  }
  tally.Check(raised && status == 0 && in_order && told == kEdges,
              "lptctl watch pin10 --mode interrupt --json tells each of 20 interrupts raised "
              "from outside, in sequence, and ends at SIGINT",
              std::string(holding ? "" : "lptctl's watch never started; ") + "status " +
                  std::to_string(status) + ", out «" + out + "»");
}

// parport_pc loaded again with these options, ppdev after it, and the
// ports' nodes given to group lp as udev would.
bool ReloadParportPc(const std::string& options) {
  std::fflush(stdout);
  // The first failing command ends the chain, so success means that every step was done. Group and
  // mode are set on each reload because the users in lp could not open the nodes otherwise; 7 is
  // kLpGroup.
  const std::string command =
      "rmmod ppdev && rmmod parport_pc && insmod /lib/modules/parport_pc.ko " + options +
      " && insmod /lib/modules/ppdev.ko && chgrp 7 /dev/parport0 /dev/parport1 && "
      "chmod 0660 /dev/parport0 /dev/parport1";
  return std::system(command.c_str()) == 0;
}

// "parport0 irq 3, parport1 irq 7", as the kernel has them.
std::string PortIrqs() {
  std::string irqs;
  for (const char* name : {"parport0", "parport1"}) {
    std::string irq = lpt_test::ReadFile(std::string("/proc/sys/dev/parport/") + name + "/irq");
    // The kernel ends the value with a newline, which would spoil the exact comparisons made with
    // this text.
    while (!irq.empty() && (irq.back() == '\n' || irq.back() == ' ')) {
      irq.pop_back();
    }
    irqs += std::string(irqs.empty() ? "" : ", ") + name + " irq " + irq;
  }
  return irqs;
}

// What a port without an IRQ gives, and which of parport_pc's options give
// it one: the firmware announces both ports (PnP), as most machines do.
void CheckPortWithoutInterrupt(Tally& tally) {
  // The lists are paired by position, the first IRQ with 0x278 and the second with 0x378. The
  // kernel shows a port without an IRQ as -1.
  const bool without = ReloadParportPc("io=0x278,0x378 irq=none,none");
  if (!tally.Check(without && PortIrqs() == "parport0 irq -1, parport1 irq -1",
                   "parport_pc io=0x278,0x378 irq=none,none leaves both ports without an IRQ",
                   PortIrqs())) {
    // The options may have taken effect in part, so the module is loaded again without them before
    // giving up.
    ReloadParportPc("");
    return;
  }
  WithPpdevPort(tally, "a port without an IRQ", kLpUser, [&](struct portio_port* port) {
    struct portio_watch* refused = WatchAck(port, PORTIO_EDGE_RISING, PORTIO_WATCH_INTERRUPT);
    const std::string message = refused == nullptr ? portio_error_message() : "opened";
    tally.Check(refused == nullptr && portio_error_kind() == PORTIO_ERROR_INVALID &&
                    message.find("parport1") != std::string::npos &&
                    message.find("parport_pc io=0x378 irq=7") != std::string::npos,
                "the interrupt way on a port without an IRQ is refused with the fix", message);
    portio_watch_close(refused);
    // Without an IRQ only the explicit request fails; the automatic choice must fall back to
    // polling.
    struct portio_watch* chosen = WatchAck(port, PORTIO_EDGE_RISING, PORTIO_WATCH_AUTO);
    tally.Check(chosen != nullptr && portio_watch_get_mode(chosen) == PORTIO_WATCH_POLL,
                "auto watches pin 10 by polling there, on a machine of one CPU",
                chosen == nullptr ? portio_error_message()
                                  : "mode " + std::to_string(portio_watch_get_mode(chosen)));
    portio_watch_close(chosen);
  });
  const std::string out_path = "/tmp/lptctl-doctor-no-irq";
  const int doctor = AwaitExit(StartLptctl({"-p", "0x378", "doctor"}, out_path));
  const std::string report = lpt_test::ReadFile(out_path);
  // Any normal exit status is accepted, since the report is what counts; -1 means that doctor was
  // killed or took over 10 s.
  tally.Check(doctor >= 0 && report.find("interrupt: none") != std::string::npos &&
                  report.find("parport_pc io=0x378 irq=7") != std::string::npos,
              "lptctl doctor says the port has no interrupt, and the fix", report);

  tally.Check(
      ReloadParportPc("io=0x278,0x378 irq=3,7") && PortIrqs() == "parport0 irq 3, parport1 irq 7",
      "io= with irq= gives the ports their IRQs", PortIrqs());
  // So the fix names io=: irq= alone never reaches the firmware's ports.
  tally.Check(ReloadParportPc("irq=none") && PortIrqs() == "parport0 irq 3, parport1 irq 7",
              "irq= without io= leaves the ports the firmware announces as it announces them",
              PortIrqs());
  // The same numbers as before, now from the firmware with no options given. This is also the
  // state the machine is left in for the checks after these.
  tally.Check(ReloadParportPc("") && PortIrqs() == "parport0 irq 3, parport1 irq 7",
              "parport_pc as at the start: the firmware's IRQs", PortIrqs());
}

}  // namespace

void CheckInterruptWatch(Tally& tally) {
  const std::int64_t start = MonotonicNow();
  std::fflush(stdout);
  const int loaded = std::system("insmod /lib/modules/lp.ko");
  // Nothing else runs without lp, because every watch up to its unloading is meant to be tried
  // beside it.
  if (!tally.Check(loaded == 0 && ::access(kPrinterDriver, F_OK) == 0,
                   "lp is loaded beside the interrupt watches", "insmod lp.ko failed")) {
    return;
  }
  WithPpdevPort(tally, "interrupt watch as a user in lp", kLpUser, [&](struct portio_port* port) {
    CheckWhichWatchesTakeTheInterrupt(tally, port);
    struct portio_watch* watch = WatchAck(port, PORTIO_EDGE_RISING, PORTIO_WATCH_INTERRUPT);
    if (tally.Check(watch != nullptr, "the interrupt watch opens beside lp",
                    portio_error_message())) {
      CheckPacedInterrupts(tally, port, watch, "user in lp");
    }
    portio_watch_close(watch);
  });
  // Runs once the child before it has ended and given up the port, since lptctl claims it for
  // itself.
  CheckLptctlWatchByInterrupt(tally);
  // Root is needed here: the burst relies on SCHED_FIFO, both for the raising thread and for the
  // watch's.
  WithPpdevPort(tally, "interrupt watch as root", kRoot, [&](struct portio_port* port) {
    CheckBurstIsMerged(tally, port);
    // Opened after the burst's watch was closed, so its sequence starts afresh and the 500
    // interrupts can be counted from the first.
    struct portio_watch* watch = WatchAck(port, PORTIO_EDGE_RISING, PORTIO_WATCH_INTERRUPT);
    if (tally.Check(watch != nullptr, "root's second interrupt watch opens",
                    portio_error_message())) {
      CheckPacedInterrupts(tally, port, watch, "root");
    }
    portio_watch_close(watch);
  });
  std::fflush(stdout);
  // lp keeps parport_pc in use, so it has to go before the next check can remove that module.
  tally.Check(std::system("rmmod lp") == 0, "lp is unloaded after the interrupt watches");
  CheckPortWithoutInterrupt(tally);
  std::printf("measured: the interrupt watches' checks took %.1f s\n",
              static_cast<double>(MonotonicNow() - start) / 1e9);
}

}  // namespace lpt_guest
