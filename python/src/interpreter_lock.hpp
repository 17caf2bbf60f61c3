// The library's calls that may wait run without the interpreter lock, so
// that the program's other threads go on meanwhile.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace portio_python {

// Gives the lock up for its scope and takes it back at the end. Nothing of
// Python may be touched inside.
class WithoutInterpreterLock {
 public:
  WithoutInterpreterLock() noexcept : state_(PyEval_SaveThread()) {}
  WithoutInterpreterLock(const WithoutInterpreterLock&) = delete;
  WithoutInterpreterLock& operator=(const WithoutInterpreterLock&) = delete;
  ~WithoutInterpreterLock() { PyEval_RestoreThread(state_); }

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
