#include "interpreter_lock.hpp"

#include <pthread.h>
#include <time.h>

#include <atomic>

#include "owned.hpp"

namespace portio_python {
namespace {

// Set by the atexit function; the thread that runs it (the one that ends
// the interpreter) is never stopped, so it takes the lock back as before.
std::atomic<bool> interpreter_ending{false};
std::atomic<pthread_t> ending_thread{};
// Threads between their look at interpreter_ending and the lock in their
// hands: the atexit function lets them have it before it returns, so that no
// thread is still on its way to it once the interpreter stops threads.
std::atomic<int> taking_back{0};

[[noreturn]] void SleepForGood() noexcept {
  for (;;) {
    const timespec a_while{3600, 0};
    ::nanosleep(&a_while, nullptr);
  }
}

PyObject* MarkEnding(PyObject*, PyObject*) noexcept {
  ending_thread.store(pthread_self());
  interpreter_ending.store(true);
  while (taking_back.load() > 0) {
    Py_BEGIN_ALLOW_THREADS;
    const timespec moment{0, 100'000};
    ::nanosleep(&moment, nullptr);
    Py_END_ALLOW_THREADS;
  }
  Py_RETURN_NONE;
}

PyMethodDef mark_ending_method = {"_portio_interpreter_ending", MarkEnding, METH_NOARGS, nullptr};

}  // namespace

void TakeBack(PyThreadState* state) noexcept {
  taking_back.fetch_add(1);
  if (interpreter_ending.load() && !pthread_equal(ending_thread.load(), pthread_self())) {
    taking_back.fetch_sub(1);
    SleepForGood();
  }
  PyEval_RestoreThread(state);
  taking_back.fetch_sub(1);
}

bool WatchInterpreterEnd() noexcept {
  const Owned atexit_module(PyImport_ImportModule("atexit"));
  if (!atexit_module) return false;
  const Owned function(PyCFunction_New(&mark_ending_method, nullptr));
  if (!function) return false;
  const Owned done(PyObject_CallMethod(atexit_module.get(), "register", "O", function.get()));
  return static_cast<bool>(done);
}

}  // namespace portio_python
