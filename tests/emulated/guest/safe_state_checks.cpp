/*
 * Kills a pulsing lptctl with SIGKILL and measures how long the data lines take to return to the
 * rest value 0. CheckSafeStateAfterKill first gains access to the port's registers, since Data
 * reads them with inb, then runs KillsOn once for ppdev and once for direct I/O. A round starts a
 * program, waits for its pulse, kills it at a pseudo-random moment and watches its death and the
 * lines together. If the lines are back, a second program then shows whether the port is free.
 */
#include "safe_state_checks.hpp"

#include <signal.h>
#include <sys/io.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "guest_helpers.hpp"
#include "guest_process.hpp"

namespace lpt_guest {
namespace {

constexpr const char* kLptctl = "/bin/lptctl";
// The same 20 ms as the --width passed in KillsOn; change both together.
constexpr std::int64_t kWidthNs = 20'000'000;

std::int64_t Now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

pid_t StartLptctl(const Identity& identity, const Environment& environment,
                  const std::vector<const char*>& arguments) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      Prepare(identity, environment);
    } catch (...) {
      ::_exit(126);
    }
    std::vector<char*> argv{const_cast<char*>(kLptctl)};
    for (const char* argument : arguments) {
      argv.push_back(const_cast<char*>(argument));
    }
    argv.push_back(nullptr);
    ::execv(kLptctl, argv.data());
    ::_exit(127);
  }
  return child;
}

// Gives the raw wait status, not the exit code, so callers decode it with WIFEXITED and
// WEXITSTATUS.
int Finish(pid_t child) {
  int status = 0;
  return ::waitpid(child, &status, 0) == child ? status : -1;
}

// The data lines as the hardware holds them, read by root's own inb beside
// whoever holds the port.
unsigned Data() {
  return ::inb(static_cast<unsigned short>(kFirstPort));
}

void KillsOn(Tally& tally, const std::string& way, const Identity& identity,
             const Environment& environment, int kills) {
  // The fixed seed gives both ways the same sequence of delays, run after run.
  std::mt19937 random(25);
  std::uniform_int_distribution<std::int64_t> moment(0, kWidthNs - 1);
  std::vector<std::int64_t> latencies;
  std::vector<std::int64_t> deaths;
  int left_high = 0;
  int busy_after = 0;
  for (int i = 0; i < kills; ++i) {
    // 1000 pulses every 25 ms last 25 s, well beyond the 5 s limit and the delay of under 20 ms
    // below, so the program does not finish its pulses before the kill.
    const pid_t child = StartLptctl(
        identity, environment,
        {"pulse", "0xff", "--width", "20ms", "--rest", "0", "--repeat", "1000", "--every", "25ms"});
    const std::int64_t started = Now();
    while (Data() != 0xFF && Now() - started < 5'000'000'000) {
    }
    const std::int64_t at = Now() + moment(random);
    while (Now() < at) {
    }
    const std::int64_t killed = Now();
    ::kill(child, SIGKILL);
    // When the death is complete (the parent may reap it) beside when the
    // lines are back: the guardian can act only after the first.
    std::int64_t reaped = 0;
    std::int64_t seen = 0;
    while ((reaped == 0 || seen == 0) && Now() - killed < 1'000'000'000) {
      int status = 0;
      // WNOHANG keeps the loop polling the lines; once reaped, the pid is not waited for again.
      if (reaped == 0 && ::waitpid(child, &status, WNOHANG) == child) {
        reaped = Now();
      }
      if (seen == 0 && Data() == 0x00) {
        seen = Now();
      }
    }
    if (reaped == 0) {
      Finish(child);
      reaped = Now();
    }
    // No return was seen within the second: the time of giving up stands in, and the read below
    // decides whether the round counts as left high.
    if (seen == 0) {
      seen = Now();
    }
    // Deaths are kept for each round, latencies only for rounds whose lines came back, so the two
    // lists can differ in length.
    deaths.push_back(reaped - killed);
    if (Data() != 0x00) {
      ++left_high;
      continue;
    }
    latencies.push_back(seen - killed);
    // The port free for the next program at once: a set that claims it.
    const int status = Finish(StartLptctl(identity, environment, {"set", "0x00"}));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++busy_after;
    }
  }
  std::sort(latencies.begin(), latencies.end());
  std::sort(deaths.begin(), deaths.end());
  // The index is rounded down: of 100 sorted values p99 is at 0.99 * 99 = 98.01, so index 98.
  // Nanoseconds become microseconds, and an empty list gives 0.
  const auto at = [](const std::vector<std::int64_t>& values, double fraction) {
    return values.empty() ? 0.0
                          : static_cast<double>(values[static_cast<std::size_t>(
                                fraction * static_cast<double>(values.size() - 1))]) /
                                1000.0;
  };
  std::printf(
      "measured: %d SIGKILLs of lptctl pulse on %s: rest after p50 %.1f us, p99 %.1f us, "
      "max %.1f us; the death itself (reaped) after p50 %.1f us, p99 %.1f us\n",
      kills, way.c_str(), at(latencies, 0.5), at(latencies, 0.99), at(latencies, 1.0),
      at(deaths, 0.5), at(deaths, 0.99));
  tally.Check(left_high == 0, "after SIGKILL the lines go back to rest (" + way + ")",
              std::to_string(left_high) + " of " + std::to_string(kills) + " left high");
  tally.Check(busy_after == 0, "after SIGKILL the port is free for the next program (" + way + ")",
              std::to_string(busy_after) + " times busy");
}

}  // namespace

void CheckSafeStateAfterKill(Tally& tally) {
  // Without this grant the inb in Data would fault, so a refusal ends the check here.
  if (::ioperm(static_cast<unsigned long>(kFirstPort), 3, 1) != 0) {
    tally.Fail("the safe state is watched by inb", "ioperm refused");
    return;
  }
  std::fflush(stdout);
  const bool lp = std::system("insmod /lib/modules/lp.ko") == 0;
  tally.Check(lp, "lp is loaded beside the killed programs");
  KillsOn(tally, "ppdev beside an idle lp", kLpUser, {{"PORTIO_BACKEND", "ppdev"}}, 100);
  KillsOn(tally, "direct I/O", kRoot, {{"PORTIO_BACKEND", "direct"}}, 20);
  std::fflush(stdout);
  if (lp) {
    tally.Check(std::system("rmmod lp") == 0, "lp is unloaded after the kills");
  }
}

}  // namespace lpt_guest
