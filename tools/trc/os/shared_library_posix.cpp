// Shared libraries loaded at run time on POSIX systems (dlopen).
#include "os/shared_library.h"

#include <dlfcn.h>

namespace trc {
namespace {

std::string LoaderReason() {
  const char* reason = dlerror();
  return reason != nullptr ? reason : "no reason given";
}

}  // namespace

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool SharedLibrary::Open(const char* name, std::string* error) {
  if (handle_ != nullptr) {
    *error = "a library is open already";
    return false;
  }
  handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle_ == nullptr) {
    *error = LoaderReason();
    return false;
  }
  return true;
}

void* SharedLibrary::Symbol(const char* symbol, std::string* error) const {
  if (handle_ == nullptr) {
    *error = "no library is open";
    return nullptr;
  }
  dlerror();
  void* address = dlsym(handle_, symbol);
  if (address == nullptr) *error = LoaderReason();
  return address;
}

}  // namespace trc
