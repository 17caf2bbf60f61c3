#include "external/shared_library.hpp"

#include <dlfcn.h>

#include "external/binding_error.hpp"

namespace external {
namespace {

std::string LoaderMessage() {
  const char* message = ::dlerror();
  return message != nullptr ? message : "motivo desconocido";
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
    throw BindingError("No se puede cargar la biblioteca de puertos «" + name_ + "»: " +
                       LoaderMessage() + ". Compruebe que el programa está instalado completo.");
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
    throw BindingError("La biblioteca «" + name_ + "» no contiene la rutina «" + routine_name +
                       "»: " + LoaderMessage() + ".");
  }
  return address;
}

}  // namespace external
