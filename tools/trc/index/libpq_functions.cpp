// libpq's functions found through the system's loader, once per process.
#include "index/libpq_functions.h"

#include "os/shared_library.h"

namespace trc {
namespace {

// The library and its functions, or why they could not be had.
struct LoadedLibpq {
  SharedLibrary library;
  LibpqFunctions functions;
  std::string error;
};

template <typename Function>
bool Bind(const SharedLibrary& library, const char* name, Function* function,
          std::string* error) {
  std::string reason;
  void* address = library.Symbol(name, &reason);
  if (address == nullptr) {
    *error = std::string("libpq (") + kLibpqName + ") has no " + name +
             ": " + reason;
    return false;
  }
  *function = reinterpret_cast<Function>(address);
  return true;
}

bool Load(LoadedLibpq* loaded) {
  std::string reason;
  if (!loaded->library.Open(kLibpqName, &reason)) {
    loaded->error =
        std::string("libpq (") + kLibpqName + ") cannot be loaded: " + reason;
    return false;
  }
#define TRC_LIBPQ_BIND(name)                                             \
  if (!Bind(loaded->library, #name, &loaded->functions.name,             \
            &loaded->error)) {                                           \
    return false;                                                        \
  }
  TRC_LIBPQ_FUNCTIONS(TRC_LIBPQ_BIND)
#undef TRC_LIBPQ_BIND
  return true;
}

// The one load of the process; the statics' first use is thread-safe.
LoadedLibpq& TheLibpq(bool* ok) {
  static LoadedLibpq loaded;
  static const bool loaded_ok = Load(&loaded);
  *ok = loaded_ok;
  return loaded;
}

}  // namespace

const LibpqFunctions* LoadLibpq(std::string* error) {
  bool ok = false;
  LoadedLibpq& loaded = TheLibpq(&ok);
  if (!ok) {
    *error = loaded.error;
    return nullptr;
  }
  return &loaded.functions;
}

const LibpqFunctions& Libpq() {
  bool ok = false;
  return TheLibpq(&ok).functions;
}

}  // namespace trc
