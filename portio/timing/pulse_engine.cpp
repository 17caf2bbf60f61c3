#include "pulse_engine.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "access_trace.hpp"
#include "exit_finisher.hpp"
#include "portio_internal/no_cancel.hpp"
#include "portio_internal/port_error.hpp"
#include "runtime_failures.hpp"
#include "thread_timing.hpp"

namespace portio::timing {
namespace {

constexpr Nanoseconds kNoGap = std::numeric_limits<Nanoseconds>::min();

// A pulse whose value is on the port: what its end must write.
struct RunningPulse {
  PulsePlan plan;
  std::size_t reached = 0;  // parts of the plan whose value reached the port
  Nanoseconds start_ns = 0;
  Nanoseconds deadline = 0;
  std::exception_ptr error;
};

// A train handed to the port's thread with its first pulse.
struct RunningTrain {
  PulsePlanner planner;
  TrainPlan plan;
  TrainRecord record;
  Nanoseconds first_start = 0;
  std::size_t made = 0;
};

Nanoseconds DeadlineAfter(Nanoseconds start, Nanoseconds width) {
  return width > std::numeric_limits<Nanoseconds>::max() - start
             ? std::numeric_limits<Nanoseconds>::max()
             : start + width;
}

bool IsTraceFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const TraceError&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Called in a handler: keeps the first failure, except that a byte that did
// not reach the port outweighs a trace line that is missing.
void KeepFailure(std::exception_ptr& kept, bool reached) {
  if (!kept || (!reached && IsTraceFailure(kept))) {
    kept = std::current_exception();
  }
}

}  // namespace

PulsePlan::PulsePlan(std::initializer_list<RegisterPulse> parts) {
  for (const RegisterPulse& part : parts) {
    push_back(part);
  }
}

void PulsePlan::push_back(const RegisterPulse& part) {
  if (size_ == kMostParts) {
    std::abort();  // the library's planners write each register once: never reached
  }
  parts_[size_++] = part;
}

struct PulseEngine::State {
  State(PulsePort& port_in, PulseClock& clock_in, PulseTuning tuning_in)
      : port(port_in), clock(clock_in), tuning(tuning_in), generation(ForkGeneration()) {}

  PulsePort& port;
  PulseClock& clock;
  const PulseTuning tuning;
  const unsigned generation;

  // A copy made by fork: the parent's pulse, its lock and its thread are
  // not this process's to wait for or to use.
  bool Inherited() const { return ForkGeneration() != generation; }
  void RefuseIfInherited() const {
    if (Inherited()) {
      throw PortError(diagnostics::PulsesOfTheParent(), ErrorKind::kInvalid);
    }
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool busy = false;  // a pulse runs, or another write is being made
  Nanoseconds gap = 0;
  Nanoseconds last_end = kNoGap;
  PulseTimes last_times;
  std::exception_ptr last_error;
  // The deadline of the pulse whose value is on the port, 0 when none is.
  Nanoseconds running_deadline = 0;
  // A pulse's value is being written and its deadline is not yet set: an
  // end asked meanwhile waits for it, instead of finding no pulse.
  bool starting = false;
  unsigned completed = 0;  // pulses ended so far
  // Set to end the running pulse now; end_word changes with it, to wake the
  // thread that waits for the pulse's end.
  std::atomic<bool> end_requested{false};
  std::atomic<std::uint32_t> end_word{0};

  // The pulses that do not block: handed to the worker, which the wake timer
  // wakes just before their end (the caller wakes no thread).
  std::unique_ptr<WakeTimer> wake;
  std::thread worker;
  std::optional<RunningPulse> handed;
  std::optional<RunningTrain> handed_train;
  bool stopping = false;
  bool train_stop = false;
  std::size_t train_made = 0;

  Nanoseconds GapEnd() const { return last_end == kNoGap ? kNoGap : DeadlineAfter(last_end, gap); }

  // Waits for the port to be free; returns when the next start may come.
  // Without queue, a port that is not free now is refused instead.
  Nanoseconds Claim(bool queue) {
    std::unique_lock lock(mutex);
    if (!queue && (busy || (last_end != kNoGap && clock.Now() < GapEnd()))) {
      throw PortError(diagnostics::PulseRunning(), ErrorKind::kPulseRunning);
    }
    changed.wait(lock, [&] { return !busy; });
    busy = true;
    return GapEnd();
  }

  void Started(Nanoseconds deadline) {
    {
      const std::lock_guard lock(mutex);
      running_deadline = deadline;
      starting = false;
    }
    changed.notify_all();
  }

  void Release() {
    {
      const std::lock_guard lock(mutex);
      busy = false;
      starting = false;
    }
    changed.notify_all();
  }

  void Completed(const PulseTimes& times, std::exception_ptr error) {
    {
      const std::lock_guard lock(mutex);
      last_times = times;
      last_error = std::move(error);
      if (times.end_ns != 0) {
        last_end = times.end_ns;
      }
      if (running_deadline != 0) {
        running_deadline = 0;
        ++completed;
      }
      end_requested.store(false, std::memory_order_relaxed);
      busy = false;
      starting = false;
    }
    changed.notify_all();
  }

  // The end of a pulse: on its deadline, every part that reached the port
  // back to its rest value, whatever fails.
  PulseTimes End(RunningPulse& pulse, bool realtime) {
    WaitUntilUnless(clock, pulse.deadline, tuning, end_requested, end_word);
    for (std::size_t i = 0; i < pulse.reached; ++i) {
      const RegisterPulse& part = pulse.plan[i];
      try {
        port.Write(part.offset, part.rest);
      } catch (const TraceError&) {
        KeepFailure(pulse.error, true);
      } catch (...) {
        KeepFailure(pulse.error, false);
      }
    }
    return PulseTimes{pulse.start_ns, clock.Now(), realtime};
  }

  void WorkerMain() {
    // The thread lives for pulses alone: its sleeps are short by the slack
    // and its wake-ups come first when the process may use SCHED_FIFO.
    const ScopedTimerSlack slack(tuning.reduce_timer_slack);
    const ScopedRealtime realtime(tuning.try_realtime);
    // The thread's first allocation makes its arena of the C library's
    // allocator (four system calls): here, not in the plan of a train's
    // second pulse, which it made 60 to 100 µs late. Volatile, so that the
    // pair is not left out.
    void* volatile first = std::malloc(sizeof(RegisterPulse) * 2);
    std::free(first);
    for (;;) {
      wake->Wait();
      std::optional<RunningPulse> pulse;
      std::optional<RunningTrain> train;
      {
        const std::lock_guard lock(mutex);
        if (handed) {
          pulse = std::move(handed);
          handed.reset();
          train = std::move(handed_train);
          handed_train.reset();
        } else if (stopping) {
          return;
        }
      }
      if (pulse) {
        RunHanded(std::move(*pulse), train, realtime.Active());
      }
    }
  }

  // Writes the plan's values, each part counted once it reached the port;
  // a part that fails stops the others.
  void StartParts(RunningPulse& pulse) {
    for (const RegisterPulse& part : pulse.plan) {
      try {
        port.Write(part.offset, part.value);
        ++pulse.reached;
      } catch (const TraceError&) {
        ++pulse.reached;
        KeepFailure(pulse.error, true);
      } catch (...) {
        KeepFailure(pulse.error, false);
        break;
      }
    }
    pulse.start_ns = clock.Now();
  }

  // A part that never reached the port: the pulse is not the one asked
  // for, so what did reach it goes back at once.
  static void SetDeadline(RunningPulse& pulse, Nanoseconds width) {
    const bool whole = pulse.reached == pulse.plan.size();
    pulse.deadline = whole ? DeadlineAfter(pulse.start_ns, width) : pulse.start_ns;
  }

  // Sleeps on the wake timer until the spin before due, then spins to it;
  // false when the train was stopped first, also during the spin.
  bool WaitForStart(Nanoseconds due) {
    {
      const std::lock_guard lock(mutex);
      if (train_stop || stopping) {
        return false;
      }
      wake->WakeAt(due - tuning.spin_margin);
    }
    wake->Wait();
    {
      const std::lock_guard lock(mutex);
      if (train_stop || stopping) {
        return false;
      }
    }
    WaitUntil(clock, due, tuning);
    // A stop during the spin (portio_port_end_pulse's too) starts no pulse:
    // it would end as soon as it began, an edge nobody asked for.
    const std::lock_guard lock(mutex);
    return !train_stop && !stopping;
  }

  // The handed pulse's end, and the rest of its train: each pulse due on
  // the train's time line; after a late one, never less than half the rest
  // asked (period - width) nor less than the gap after its end, so that two
  // pulses never merge and the pulses after are back on time.
  void RunHanded(RunningPulse pulse, std::optional<RunningTrain>& train, bool realtime) {
    for (;;) {
      const PulseTimes times = End(pulse, realtime);
      if (!train) {
        Completed(times, pulse.error);
        return;
      }
      Nanoseconds port_gap = 0;
      {
        const std::lock_guard lock(mutex);
        train->record(train->made, times, pulse.plan);
        train_made = ++train->made;
        port_gap = gap;
      }
      if (pulse.error || train->made == train->plan.count) {
        Completed(times, pulse.error);
        return;
      }
      const auto k = static_cast<Nanoseconds>(train->made);
      Nanoseconds due = train->first_start + k * train->plan.period;
      const Nanoseconds least_rest =
          std::max(port_gap, (train->plan.period - train->plan.width) / 2);
      due = std::max(due, DeadlineAfter(times.end_ns, least_rest));
      Started(due);  // the train holds the port until its next pulse
      if (!WaitForStart(due)) {
        Completed(times, nullptr);
        return;
      }
      RunningPulse next;
      try {
        next.plan = train->planner(port);
      } catch (...) {
        Completed(times, std::current_exception());
        return;
      }
      StartParts(next);
      if (next.reached == 0 && next.error) {
        Completed(times, next.error);
        return;
      }
      SetDeadline(next, train->plan.width);
      Started(next.deadline);
      pulse = std::move(next);
    }
  }

  // Claims the port, waits for its gap, plans and writes a pulse's values.
  // Throws (the port released) when nothing reached it.
  RunningPulse Begin(const PulsePlanner& planner, bool needs_worker,
                     std::optional<ScopedTimerSlack>& slack, bool queue = true) {
    const Nanoseconds next_start = Claim(queue);
    {
      // A stop asked before this claim was for the train before.
      const std::lock_guard lock(mutex);
      train_stop = false;
      train_made = 0;
    }
    RunningPulse pulse;
    try {
      if (next_start != kNoGap && clock.Now() < next_start) {
        slack.emplace(tuning.reduce_timer_slack);
        WaitUntil(clock, next_start, tuning);
      }
      if (needs_worker) {
        StartWorker();
      }
      pulse.plan = planner(port);
    } catch (...) {
      Release();
      throw;
    }
    {
      const std::lock_guard lock(mutex);
      starting = true;
    }
    StartParts(pulse);
    if (pulse.reached == 0 && pulse.error) {
      Completed(PulseTimes{}, pulse.error);
      std::rethrow_exception(pulse.error);
    }
    return pulse;
  }

  // The port's thread ends the pulse (and makes the rest of its train).
  void Hand(RunningPulse pulse, std::optional<RunningTrain> train) {
    const Nanoseconds wake_at = pulse.deadline - tuning.spin_margin;
    {
      const std::lock_guard lock(mutex);
      handed = std::move(pulse);
      handed_train = std::move(train);
    }
    wake->WakeAt(wake_at);
  }

  void StartWorker() {
    if (worker.joinable()) {
      return;
    }
    wake = clock.MakeWakeTimer();
    // The thread waits anyway: it hears the port's news meanwhile, so that
    // the look before a pulse needs no system call of the caller's.
    if (ChangeNews* news = port.News()) {
      wake->Listen(*news);
    }
    // Signals go to the program's threads, never to this one: its handlers
    // and sigwait() keep working as before.
    sigset_t all;
    sigset_t saved;
    ::sigfillset(&all);
    // But for the faults of its own accesses: one blocked while the thread
    // makes it ends the process (the simulated port's file cut short under
    // a pulse is a SIGBUS that the library's handler turns into an error).
    for (const int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL}) {
      ::sigdelset(&all, fault);
    }
    ::pthread_sigmask(SIG_SETMASK, &all, &saved);
    try {
      worker = std::thread([this] { WorkerMain(); });
    } catch (...) {
      ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
      throw;
    }
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  }
};

PulseEngine::PulseEngine(PulsePort& port, PulseClock& clock, PulseTuning tuning)
    : state_(std::make_unique<State>(port, clock, tuning)) {
  RegisterForExit(*this);
}

PulseEngine::~PulseEngine() {
  const NoCancel no_cancel;
  if (state_->Inherited()) {
    (void)state_.release();
    return;
  }
  UnregisterForExit(*this);
  StopTrain();
  State& s = *state_;
  {
    std::unique_lock lock(s.mutex);
    s.changed.wait(lock, [&] { return !s.busy; });
    s.stopping = true;
  }
  if (s.worker.joinable()) {
    s.wake->WakeAt(0);
    s.worker.join();
  }
}

PulseTimes PulseEngine::Pulse(const PulsePlanner& planner, Nanoseconds width, bool wait,
                              bool queue) {
  const NoCancel no_cancel;
  State& s = *state_;
  s.RefuseIfInherited();
  std::optional<ScopedTimerSlack> slack;
  RunningPulse pulse = s.Begin(planner, !wait, slack, queue);
  State::SetDeadline(pulse, width);
  s.Started(pulse.deadline);
  if (wait || pulse.error) {
    // Set for the wait only, after the start: its system calls do not delay
    // the first edge, and the end's deadline is absolute.
    if (!slack) {
      slack.emplace(s.tuning.reduce_timer_slack);
    }
    const ScopedRealtime realtime(wait && s.tuning.try_realtime);
    const PulseTimes times = s.End(pulse, realtime.Active());
    s.Completed(times, pulse.error);
    if (pulse.error) {
      std::rethrow_exception(pulse.error);
    }
    return times;
  }
  s.Hand(std::move(pulse), std::nullopt);
  return PulseTimes{};
}

void PulseEngine::Train(const PulsePlanner& planner, const TrainPlan& plan,
                        const TrainRecord& record, bool wait, bool queue) {
  const NoCancel no_cancel;
  State& s = *state_;
  s.RefuseIfInherited();
  std::optional<ScopedTimerSlack> slack;
  RunningPulse pulse = s.Begin(planner, true, slack, queue);
  State::SetDeadline(pulse, plan.width);
  s.Started(pulse.deadline);
  if (pulse.error) {
    const PulseTimes times = s.End(pulse, false);
    {
      const std::lock_guard lock(s.mutex);
      record(0, times, pulse.plan);
      s.train_made = 1;
    }
    s.Completed(times, pulse.error);
    std::rethrow_exception(pulse.error);
  }
  RunningTrain train{planner, plan, record, pulse.start_ns, 0};
  s.Hand(std::move(pulse), std::move(train));
  if (wait) {
    WaitPulse();
  }
}

void PulseEngine::StopTrain() {
  State& s = *state_;
  if (s.Inherited()) {
    return;
  }
  const std::lock_guard lock(s.mutex);
  s.train_stop = true;
  if (s.wake) {
    s.wake->WakeAt(0);
  }
}

std::size_t PulseEngine::TrainMade() {
  state_->RefuseIfInherited();
  const std::lock_guard lock(state_->mutex);
  return state_->train_made;
}

PulseTimes PulseEngine::WaitPulse() {
  const NoCancel no_cancel;
  State& s = *state_;
  s.RefuseIfInherited();
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&] { return !s.busy; });
  if (s.last_error) {
    std::rethrow_exception(s.last_error);
  }
  return s.last_times;
}

void PulseEngine::SetGap(Nanoseconds gap) {
  state_->RefuseIfInherited();
  const std::lock_guard lock(state_->mutex);
  state_->gap = gap;
}

void PulseEngine::Exclusive(const std::function<void()>& access, bool queue) {
  const NoCancel no_cancel;
  State& s = *state_;
  s.RefuseIfInherited();
  const Nanoseconds next_start = s.Claim(queue);
  try {
    if (next_start != kNoGap && s.clock.Now() < next_start) {
      s.clock.SleepUntil(next_start);
    }
    access();
  } catch (...) {
    s.Release();
    throw;
  }
  s.Release();
}

bool PulseEngine::EndPulse() {
  const NoCancel no_cancel;
  State& s = *state_;
  s.RefuseIfInherited();
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&] { return !s.starting; });
  if (s.running_deadline == 0) {
    return false;
  }
  const unsigned ending = s.completed;
  s.train_stop = true;  // a train ends with its pulse
  s.end_requested.store(true, std::memory_order_release);
  s.end_word.fetch_add(1, std::memory_order_release);
  if (s.wake) {
    s.wake->WakeAt(0);  // the port's thread, asleep until just before a deadline
  }
  s.clock.Wake(s.end_word);  // a blocking pulse's own thread
  s.changed.wait(lock, [&] { return s.completed != ending; });
  return true;
}

Nanoseconds PulseEngine::BusyUntil() {
  State& s = *state_;
  s.RefuseIfInherited();
  const std::lock_guard lock(s.mutex);
  if (s.running_deadline != 0) {
    return s.running_deadline;
  }
  const Nanoseconds now = s.clock.Now();
  const Nanoseconds gap_end = s.GapEnd();
  if (s.busy) {
    // A pulse about to start, or another write: a moment.
    return std::max(gap_end, now);
  }
  return gap_end != kNoGap && gap_end > now ? gap_end : 0;
}

void PulseEngine::WaitIdle() {
  const NoCancel no_cancel;
  State& s = *state_;
  if (s.Inherited()) {
    return;
  }
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&] { return !s.busy; });
}

}  // namespace portio::timing
