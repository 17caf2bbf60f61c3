#include "external/shared_library.hpp"

#include <dlfcn.h>

#include "external/binding_error.hpp"
#include "panel/translation.hpp"

namespace external {
namespace {

// The loader's own words, on a line of their own under the sentence and
// named by the call that said them: they come in the system's language,
// never inside a sentence of ours.
std::string LoaderSays(const char* call) {
  const char* message = ::dlerror();
  return message != nullptr && *message != '\0' ? "\n" + std::string(call) + ": " + message : "";
}

}  // namespace

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) {
    ::dlclose(handle_);
  }
}

void SharedLibrary::Load() {
  ::dlerror();
  handle_ = ::dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    throw BindingError(
        panel::Format(panel::Tr("The port library '%s' cannot be loaded: check that the program "
                                "is installed completely."),
                      {name_}) +
        LoaderSays("dlopen"));
  }
}

void* SharedLibrary::LookUp(const char* routine_name) {
  if (handle_ == nullptr) {
    Load();
  }
  ::dlerror();
  return ::dlsym(handle_, routine_name);
}

void* SharedLibrary::RoutineIfPresent(const char* routine_name) {
  return LookUp(routine_name);
}

void* SharedLibrary::Routine(const char* routine_name) {
  void* address = LookUp(routine_name);
  if (address == nullptr) {
    throw BindingError(panel::Format(panel::Tr("The library '%1$s' has no routine '%2$s'."),
                                     {name_, routine_name}) +
                       LoaderSays("dlsym"));
  }
  return address;
}

}  // namespace external
