// The pulse engine with parts of its design left out, to measure what each
// part buys. It drives the simulated port's file directly (no trace).
//   sleep             an absolute deadline slept to, default slack
//   spin              sleep to just before it, then spin; default slack
//   spin-slack        the same with the timer slack at 1 ns
//   sleep-slack-fifo  the deadline slept to, slack 1 ns, SCHED_FIFO
//   spin-slack-fifo   all of them: the library's engine without the library
// The library's own pulse is all of them: spin, slack and SCHED_FIFO.
// Prints "CALL_NS RETURN_NS REALTIME" for each pulse.
//   trigger_variants MODE SIM_FILE WIDTH_NS COUNT
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "portio_internal/sim_port_file.hpp"
#include "pulse_engine.hpp"

namespace {

using portio::timing::Finish;
using portio::timing::PulseTuning;

class SimPulsePort final : public portio::timing::PulsePort {
 public:
  explicit SimPulsePort(const char* path) : file_(portio::SimPortFile::Open(path)) {}
  std::uint8_t Read(std::uint16_t offset) override {
    return file_.Read(static_cast<std::uint16_t>(0x378 + offset));
  }
  void Write(std::uint16_t offset, std::uint8_t value) override {
    file_.Write(static_cast<std::uint16_t>(0x378 + offset), value);
  }

 private:
  portio::SimPortFile file_;
};

bool TuningOf(std::string_view mode, PulseTuning& tuning) {
  tuning = PulseTuning();
  tuning.finish = mode.starts_with("spin") ? Finish::kSleepThenSpin : Finish::kSleep;
  tuning.reduce_timer_slack = mode.find("slack") != std::string_view::npos;
  tuning.try_realtime = mode.find("fifo") != std::string_view::npos;
  return mode == "sleep" || mode == "spin" || mode == "spin-slack" || mode == "sleep-slack-fifo" ||
         mode == "spin-slack-fifo";
}

}  // namespace

int main(int argc, char** argv) {
  PulseTuning tuning;
  if (argc != 5 || !TuningOf(argv[1], tuning)) {
    std::fprintf(
        stderr,
        "usage: trigger_variants sleep|spin|spin-slack|sleep-slack-fifo|spin-slack-fifo SIM_FILE "
        "WIDTH_NS COUNT\n");
    return 2;
  }
  const std::int64_t width = std::atoll(argv[3]);
  const long count = std::atol(argv[4]);
  try {
    SimPulsePort port(argv[2]);
    portio::timing::PulseEngine engine(port, portio::timing::SystemClock(), tuning);
    const auto plan = [](portio::timing::PulsePort&) {
      return portio::timing::PulsePlan{{0, 0xFF, 0x00}};
    };
    std::mt19937 random(1);
    std::vector<std::string> lines;
    for (long i = 0; i < count; ++i) {
      const std::int64_t call = portio::timing::SystemClock().Now();
      const auto times = engine.Pulse(plan, width, true);
      const std::int64_t back = portio::timing::SystemClock().Now();
      lines.push_back(std::to_string(call) + " " + std::to_string(back) + " " +
                      std::to_string(times.realtime ? 1 : 0) + "\n");
      const timespec pause{0, std::uniform_int_distribution<long>(2'000'000, 4'000'000)(random)};
      nanosleep(&pause, nullptr);
    }
    for (const std::string& line : lines) {
      std::fputs(line.c_str(), stdout);
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "trigger_variants: %s\n", error.what());
    return 1;
  }
}
