/* A caller linked by an MSVC-compatible linker against the installed
   lib/x86/trlog.lib (or lib/x64/trlog.lib), without any C run-time
   library: it imports only the five functions and ExitProcess. Its exit code is the number of calls that did
   not answer as expected; it records into the directory MSVC of the current
   directory and splits that recording per tag and direction. */
#include "trlog.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

/* Static, so the compiler needs no memcpy to set it up. */
static char recording[] = "MSVC\\GR000000.trc";

void __cdecl start(void) {
  unsigned int failures = 0;
  failures += TrEndMonitor(0) != 0;
  failures += TrSetMonitor("MSVC", 0, "msvc", 1) != 0;
  failures += TrRecordData("1", "R", "linked", 6) != 21;
  failures += TrInitMonitor(0) != 0;
  failures += TrEndMonitor(0) != 0;
  failures += TrSplitFile(recording, 1) != 1;
  ExitProcess(failures);
}
