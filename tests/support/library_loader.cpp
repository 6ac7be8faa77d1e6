#include "support/library_loader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace test {

void* FindExport(void* module, const char* name, int ordinal) {
#ifdef _WIN32
  HMODULE handle = static_cast<HMODULE>(module);
  FARPROC found = name != nullptr
                      ? GetProcAddress(handle, name)
                      : GetProcAddress(handle, MAKEINTRESOURCEA(ordinal));
  return reinterpret_cast<void*>(found);
#else
  (void)ordinal;
  return dlsym(module, name);
#endif
}

template <typename Function>
static void Find(void* module, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(FindExport(module, name, 0));
}

static LoadedLibrary Load() {
  LoadedLibrary library;
#ifdef _WIN32
  library.module = LoadLibraryA(TRLOG_LIBRARY_PATH);
#else
  library.module = dlopen(TRLOG_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
#endif
  if (library.module == nullptr) return library;
  Find(library.module, "TrSetMonitor", &library.SetMonitor);
  Find(library.module, "TrInitMonitor", &library.InitMonitor);
  Find(library.module, "TrEndMonitor", &library.EndMonitor);
  Find(library.module, "TrRecordData", &library.RecordData);
  Find(library.module, "TrSplitFile", &library.SplitFile);
  return library;
}

const LoadedLibrary& Library() {
  static const LoadedLibrary library = Load();
  return library;
}

}  // namespace test
