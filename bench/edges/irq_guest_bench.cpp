// The interrupt watch in one boot of the emulated machine, on the port at
// 0x378 (irq 7) through ppdev beside an idle lp: interrupts raised at a
// known time by the program that holds the port, for a user in lp (the
// watch's thread under SCHED_OTHER) and for root (SCHED_FIFO). Prints one
// "bench:" line per run, "PASS"/"FAIL" for every interrupt counted, and
// closes with "N passed, N failed".
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "emulated_interrupts.hpp"
#include "guest_checks.hpp"
#include "guest_process.hpp"
#include "portio/port.h"

namespace {

using lpt_guest::Identity;
using lpt_guest::InterruptTally;
using lpt_guest::Tally;

struct Run {
  int interrupts;
  std::int64_t period_ns;
};
// The simulated port's benchmark pace (one pulse every 200 µs, 100 000
// edges of which the interrupt sees the 50 000 rising), and 1 ms apart.
constexpr Run kRuns[] = {{50'000, 200'000}, {10'000, 1'000'000}};

std::int64_t Cpu(clockid_t clock) {
  timespec used{};
  ::clock_gettime(clock, &used);
  return static_cast<std::int64_t>(used.tv_sec) * 1'000'000'000 + used.tv_nsec;
}

void Measure(Tally& tally, const Identity& identity, const std::string& who) {
  for (const Run& run : kRuns) {
    std::string why;
    const bool ran = lpt_guest::RunChild(
        [&] {
          lpt_guest::Prepare(identity, {});
          struct portio_port* port = portio_port_open("0x378", PORTIO_BACKEND_PPDEV);
          const unsigned ack[] = {10};
          struct portio_watch* watch = port == nullptr
                                           ? nullptr
                                           : portio_watch_open(port, ack, 1, PORTIO_EDGE_RISING,
                                                               PORTIO_WATCH_INTERRUPT, nullptr);
          if (!tally.Check(watch != nullptr, who + ": the interrupt watch opens",
                           portio_error_message())) {
            portio_port_close(port);
            return;
          }
          const std::int64_t start = lpt_guest::MonotonicNow();
          const std::int64_t process_start = Cpu(CLOCK_PROCESS_CPUTIME_ID);
          const std::int64_t raiser_start = Cpu(CLOCK_THREAD_CPUTIME_ID);
          const InterruptTally counted =
              lpt_guest::RaiseAndCount(port, watch, run.interrupts, run.period_ns);
          const double wall = static_cast<double>(lpt_guest::MonotonicNow() - start);
          const double process = static_cast<double>(Cpu(CLOCK_PROCESS_CPUTIME_ID) - process_start);
          const double raiser = static_cast<double>(Cpu(CLOCK_THREAD_CPUTIME_ID) - raiser_start);
          const std::int64_t achieved =
              counted.raised_at.size() > 1
                  ? (counted.raised_at.back() - counted.raised_at.front()) /
                        static_cast<std::int64_t>(counted.raised_at.size() - 1)
                  : 0;
          std::printf(
              "bench: %s, watch thread %s, %d interrupts every %lld us (%.1f us achieved): %s; "
              "edge time minus raise: %s; CPU: process %.1f %%, the watch's thread %.1f %%\n",
              who.c_str(), portio_watch_realtime(watch) == 1 ? "SCHED_FIFO" : "SCHED_OTHER",
              run.interrupts, static_cast<long long>(run.period_ns / 1000),
              static_cast<double>(achieved) / 1000.0, counted.Counts().c_str(),
              counted.Delays().c_str(), 100.0 * process / wall, 100.0 * (process - raiser) / wall);
          tally.Check(counted.AllCounted(), who + ": every interrupt is counted", counted.Counts());
          portio_watch_close(watch);
          portio_port_close(port);
        },
        why);
    if (!ran) {
      tally.Fail(who, why);
    }
  }
}

}  // namespace

int main() {
  Tally tally;
  if (!tally.IsReady()) {
    return tally.Close();
  }
  std::fflush(stdout);
  if (tally.Check(std::system("insmod /lib/modules/lp.ko") == 0, "lp is loaded beside the watch")) {
    Measure(tally, lpt_guest::kLpUser, "user in lp");
    Measure(tally, lpt_guest::kRoot, "root");
  }
  return tally.Close();
}
