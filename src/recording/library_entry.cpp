// The library's load and unload hooks, built into the shared library alone
// (the tool and the tests link the core without them): unloading closes an
// open recording file.
#include "recording/recording_state.h"

#ifdef _WIN32

// The loader's entry point, declared in plain types so that windows.h stays
// in the platform layer: BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID).
namespace {
constexpr unsigned long kProcessDetach = 0;  // DLL_PROCESS_DETACH
}  // namespace

extern "C" int __stdcall DllMain(void*, unsigned long reason, void*) {
  if (reason == kProcessDetach) trlog::recording::OnLibraryUnload();
  return 1;
}

#else

__attribute__((destructor)) static void UnloadLibraryHook() {
  trlog::recording::OnLibraryUnload();
}

#endif
