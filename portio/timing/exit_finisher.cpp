#include "exit_finisher.hpp"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <unordered_set>

#include "access_trace.hpp"
#include "pulse_engine.hpp"

namespace portio::timing {
namespace {

// Held across fork() (the handlers below), so that a child's copy of the
// set is whole.
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

// Never destroyed: the exit step may run after static objects are gone.
std::unordered_set<PulseEngine*>& Engines() {
  static auto* engines = new std::unordered_set<PulseEngine*>();
  return *engines;
}

void FinishPulsesAtExit() {
  ::pthread_mutex_lock(&g_lock);
  for (PulseEngine* engine : Engines()) {
    engine->StopTrain();
    engine->WaitIdle();
  }
  ::pthread_mutex_unlock(&g_lock);
}

std::atomic<unsigned> g_fork_generation = 0;

void LockForFork() {
  ::pthread_mutex_lock(&g_lock);
}
void UnlockInParent() {
  ::pthread_mutex_unlock(&g_lock);
}
void CountFork() {
  g_fork_generation.fetch_add(1, std::memory_order_relaxed);
}
void ChildForgetsEngines() {
  Engines().clear();
  ::pthread_mutex_unlock(&g_lock);
}

void InstallOnce() {
  WatchForks();
  static const bool installed = [] {
    // What the end of a pulse uses must outlive the exit step, and static
    // objects made before it is registered are destroyed after it runs.
    SystemClock();
    try {
      OpenTrace();
    } catch (const PortError&) {
      // A trace that cannot be opened stops every access before it starts.
    }
    ::pthread_atfork(&LockForFork, &UnlockInParent, &ChildForgetsEngines);
    std::atexit(&FinishPulsesAtExit);
    return true;
  }();
  (void)installed;
}

}  // namespace

void RegisterForExit(PulseEngine& engine) {
  InstallOnce();
  ::pthread_mutex_lock(&g_lock);
  try {
    Engines().insert(&engine);
  } catch (...) {
    ::pthread_mutex_unlock(&g_lock);
    throw;
  }
  ::pthread_mutex_unlock(&g_lock);
}

unsigned WatchForks() {
  static const bool watching = [] {
    ::pthread_atfork(nullptr, nullptr, &CountFork);
    return true;
  }();
  (void)watching;
  return ForkGeneration();
}

unsigned ForkGeneration() {
  return g_fork_generation.load(std::memory_order_relaxed);
}

void UnregisterForExit(PulseEngine& engine) {
  ::pthread_mutex_lock(&g_lock);
  Engines().erase(&engine);
  ::pthread_mutex_unlock(&g_lock);
}

}  // namespace portio::timing
