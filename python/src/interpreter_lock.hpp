// The library's calls that may wait run without the interpreter lock, so
// that the program's other threads go on meanwhile.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace portio_python {

// Takes the lock back after PyEval_SaveThread. At the interpreter's end the
// interpreter stops a daemon thread that takes the lock back by unwinding it
// (pthread_exit), which through this module's C++ frames would abort the
// process; such a thread sleeps instead until the process is gone (a pulse
// still running then ends on time all the same).
void TakeBack(PyThreadState* state) noexcept;

// Makes TakeBack watch for the interpreter's end: registers an atexit
// function, which the interpreter runs before it stops the daemon threads.
// false with a Python error set when it cannot.
bool WatchInterpreterEnd() noexcept;

// Gives the lock up for its scope and takes it back at the end. Nothing of
// Python may be touched inside.
class WithoutInterpreterLock {
 public:
  WithoutInterpreterLock() noexcept : state_(PyEval_SaveThread()) {}
  WithoutInterpreterLock(const WithoutInterpreterLock&) = delete;
  WithoutInterpreterLock& operator=(const WithoutInterpreterLock&) = delete;
  ~WithoutInterpreterLock() { TakeBack(state_); }

 private:
  PyThreadState* state_;
};

// call() without the lock, and what it returns.
template <typename Call>
auto Unlocked(Call call) noexcept {
  const WithoutInterpreterLock unlocked;
  return call();
}

}  // namespace portio_python
