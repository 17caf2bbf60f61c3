/*
 * Runs the lptctl binary as a real program under a chosen user and environment, and compares its
 * exit status and output with what is expected. Lptctl forks, redirects the three standard streams
 * to files in /tmp, calls Prepare for the user and environment, and executes the program. The
 * checks in CheckLptctl keep a fixed order because the ports and the trace files hold their state
 * between runs: a value set by one process is read back by a later one.
 */
#include "lptctl_checks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "guest_process.hpp"
#include "temp_dir.hpp"

namespace lpt_guest {
namespace {

using lpt_test::ReadFile;

constexpr const char* kLptctl = "/bin/lptctl";
constexpr const char* kTrace = "/tmp/lptctl-trace";

// A status of -1 means that no exit code was obtained: the fork or the wait failed, or a signal
// ended the child. No exit code can equal it, so it is not taken for success.
struct Run {
  int status = -1;
  std::string out;
  std::string err;
};

// lptctl with these arguments as this user, standard input from a file.
Run Lptctl(const Identity& identity, const Environment& environment,
           const std::vector<std::string>& arguments, const std::string& input = "") {
  // The names are fixed, so runs must follow one another; the output is read back before the next
  // run truncates it.
  const std::string in_path = "/tmp/lptctl-in";
  const std::string out_path = "/tmp/lptctl-out";
  const std::string err_path = "/tmp/lptctl-err";
  std::ofstream(in_path, std::ios::trunc) << input;
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    // Opened as root, before the drop, so that every user can be heard.
    const int in = ::open(in_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Failures before lptctl starts get codes of their own: 125 for the redirection, 126 for
    // Prepare and 127 for execv.
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0) {
      ::_exit(125);
    }
    // An exception must not leave the child, or a second copy of the caller's checks would go on
    // running in it.
    try {
      Prepare(identity, environment);
    } catch (...) {
      ::_exit(126);
    }
    std::vector<char*> argv{const_cast<char*>(kLptctl)};
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(kLptctl, argv.data());
    ::_exit(127);
  }
  Run run;
  int status = 0;
  // The test for child > 0 comes first because waitpid with -1 would wait for any child. The wait
  // also ensures that lptctl has ended before its output files are read.
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  run.out = ReadFile(out_path);
  run.err = ReadFile(err_path);
  return run;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Shown(const Run& run) {
  return "status " + std::to_string(run.status) + ", out «" + run.out + "», err «" + run.err + "»";
}

}  // namespace

void CheckLptctl(Tally& tally) {
  // The files udev and the installer would leave: the files' group has a name.
  ::mkdir("/etc", 0755);
  // Group 7 gets the name lp, which the outsider's check expects in doctor's message.
  std::ofstream("/etc/group", std::ios::trunc) << "root:x:0:\nlp:x:7:\n";
  ::chmod("/tmp", 01777);
  const Environment ppdev{{"PORTIO_BACKEND", "ppdev"}};
  const Environment direct{{"PORTIO_BACKEND", "direct"}};
  // The trace gets one line per access and is appended to, so the file is unlinked before each
  // traced check.
  const Environment traced_ppdev{{"PORTIO_BACKEND", "ppdev"}, {"PORTIO_TRACE", kTrace}};

  const Run list = Lptctl(kLpUser, {}, {"list"});
  tally.Check(list.status == 0 && Has(list.out, "parport\tparport0\t0x278\t/dev/parport0\trw\t") &&
                  Has(list.out, "parport\tparport1\t0x378\t/dev/parport1\trw\t"),
              "lptctl list shows both ports with their bases and nodes", Shown(list));

  const Run member = Lptctl(kLpUser, {}, {"-p", "0x378", "doctor"});
  tally.Check(member.status == 0 && Has(member.out, "OK     permission: this user can") &&
                  Has(member.out, "Result: this user can drive the port 0x378 through ppdev."),
              "lptctl doctor passes for a user in lp", Shown(member));
  const Run outsider = Lptctl(kOtherUser, {}, {"-p", "0x378", "doctor"});
  tally.Check(
      outsider.status == 1 &&
          Has(outsider.out,
              "FAIL   permission: this user cannot open /dev/parport1 "
              "(group lp)") &&
          Has(outsider.out, "usermod -aG lp") &&
          Has(outsider.out, "--     direct I/O: not tried, for 0x378 the library uses ppdev"),
      "lptctl doctor fails with the fix for a user outside lp", Shown(outsider));
  const Run claimed = Lptctl(kLpUser, {}, {"-p", "parport1", "doctor", "--claim"});
  tally.Check(claimed.status == 0 && Has(claimed.out, "OK     claim: /dev/parport1"),
              "lptctl doctor --claim claims and releases the port", Shown(claimed));

  // Two processes, so the value has to stay in the port between them; 0xa5 is 10 * 16 + 5 = 165,
  // the decimal form that --numeric prints.
  const Run set = Lptctl(kLpUser, ppdev, {"-p", "0x278", "set", "0xa5"});
  const Run got = Lptctl(kLpUser, ppdev, {"-p", "0x278", "get", "data", "--numeric"});
  tally.Check(set.status == 0 && got.status == 0 && got.out == "165\n",
              "lptctl set and get round-trip on 0x278 through ppdev", Shown(set) + Shown(got));
  // By its device: the same port, reached through that node alone.
  const Run by_node = Lptctl(kLpUser, ppdev, {"-p", "/dev/parport0", "set", "0x55"});
  // 632 is 0x278 in decimal (2 * 256 + 7 * 16 + 8), so what was written by the node is read by the
  // address.
  const Run by_base = Lptctl(kLpUser, ppdev, {"-p", "632", "get", "data"});
  tally.Check(by_node.status == 0 && by_base.out == "data=0x55\n",
              "lptctl -p /dev/parport0 reaches the port at 0x278", Shown(by_node) + Shown(by_base));
  // 0x3c differs from the 0x55 already on the lines, so a set that did nothing would be noticed.
  const Run direct_set = Lptctl(kRoot, direct, {"-p", "0x278", "set", "0x3c"});
  const Run direct_got = Lptctl(kRoot, direct, {"-p", "0x278", "get", "data"});
  tally.Check(direct_set.status == 0 && direct_got.out == "data=0x3c\n",
              "lptctl set and get round-trip on 0x278 through direct I/O as root",
              Shown(direct_set) + Shown(direct_got));

  ::unlink(kTrace);
  const Run streamed = Lptctl(kLpUser, traced_ppdev, {"set", "-"}, "1\n2\n0x80\n");
  // Run without the trace, so that the file still holds the stream's accesses alone.
  const Run after_stream = Lptctl(kLpUser, ppdev, {"get", "data"});
  tally.Check(streamed.status == 0 &&
                  ReadFile(kTrace) == "out 0x378 0x01\nout 0x378 0x02\nout 0x378 0x80\n" &&
                  after_stream.out == "data=0x80\n",
              "lptctl set - writes each value of its input once, in order",
              Shown(streamed) + " trace «" + ReadFile(kTrace) + "»");

  // 0x42 is neither the 0x80 left by the stream nor the pulse's 0xff, so reading it back shows
  // that the rest value was written.
  const Run pulse = Lptctl(kLpUser, ppdev, {"pulse", "0xff", "--width", "2ms", "--rest", "0x42"});
  const Run after_pulse = Lptctl(kLpUser, ppdev, {"get", "data"});
  tally.Check(pulse.status == 0 && after_pulse.out == "data=0x42\n",
              "lptctl pulse leaves the rest value on the lines", Shown(pulse) + Shown(after_pulse));

  // Open, read and end: the traces show reads only, and the data lines keep
  // what the last set left, through ppdev and through direct I/O. A trace is
  // only ever a file of its own user: one each.
  constexpr const char* kRootTrace = "/tmp/lptctl-trace-root";
  ::unlink(kTrace);
  ::unlink(kRootTrace);
  const Run read_ppdev = Lptctl(kLpUser, traced_ppdev, {"get"});
  const Run read_direct =
      Lptctl(kRoot, {{"PORTIO_BACKEND", "direct"}, {"PORTIO_TRACE", kRootTrace}}, {"get", "pins"});
  const Run last = Lptctl(kLpUser, ppdev, {"get", "data"});
  const std::string trace = ReadFile(kTrace) + ReadFile(kRootTrace);
  // The read of the control register must appear, which shows that tracing was at work; only then
  // does the absence of an out line mean that nothing was written.
  tally.Check(read_ppdev.status == 0 && read_direct.status == 0 && Has(trace, "in 0x37a ") &&
                  !Has(trace, "out ") && last.out == "data=0x42\n",
              "lptctl writes nothing when it opens the port or ends",
              Shown(read_direct) + Shown(last) + " trace «" + trace + "»");
}

}  // namespace lpt_guest
