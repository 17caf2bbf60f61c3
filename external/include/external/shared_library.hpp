#pragma once

#include <string>

namespace external {

// A shared library opened by name at the first look-up of one of its
// routines, and kept open until this object goes.
class SharedLibrary {
 public:
  explicit SharedLibrary(std::string name) : name_(std::move(name)) {}
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // The address of a routine; loads the library first if needed. Throws
  // BindingError with the loader's words.
  void* Routine(const char* routine_name);
  // The same for a routine the library need not have: nullptr when it has
  // none of that name. Throws BindingError only when the library cannot be
  // loaded.
  void* RoutineIfPresent(const char* routine_name);

  const std::string& Name() const { return name_; }
  bool IsLoaded() const { return handle_ != nullptr; }

 private:
  void Load();
  void* LookUp(const char* routine_name);

  std::string name_;
  void* handle_ = nullptr;
};

// One routine's slot: empty until the first call, which looks the routine up
// and keeps its address; later calls go straight through it.
template <typename Signature>
class LazyRoutine;

template <typename Result, typename... Arguments>
class LazyRoutine<Result(Arguments...)> {
 public:
  LazyRoutine(SharedLibrary& library, const char* name) : library_(library), name_(name) {}

  Result operator()(Arguments... arguments) {
    if (slot_ == nullptr) {
      slot_ = reinterpret_cast<Result (*)(Arguments...)>(library_.Routine(name_));
    }
    return slot_(arguments...);
  }

  bool IsBound() const { return slot_ != nullptr; }

 private:
  SharedLibrary& library_;
  const char* name_;
  Result (*slot_)(Arguments...) = nullptr;
};

// A routine the library may lack: looked up once, at its first use, and
// from then on either bound or known to be absent.
template <typename Signature>
class OptionalRoutine;

template <typename Result, typename... Arguments>
class OptionalRoutine<Result(Arguments...)> {
 public:
  using Pointer = Result (*)(Arguments...);

  OptionalRoutine(SharedLibrary& library, const char* name) : library_(library), name_(name) {}

  // nullptr when the library has no routine of this name.
  Pointer Get() {
    if (!looked_up_) {
      slot_ = reinterpret_cast<Pointer>(library_.RoutineIfPresent(name_));
      looked_up_ = true;
    }
    return slot_;
  }

 private:
  SharedLibrary& library_;
  const char* name_;
  Pointer slot_ = nullptr;
  bool looked_up_ = false;
};

}  // namespace external
