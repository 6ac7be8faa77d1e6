/* Splits one recording through TrSplitFile, as a host program does, and
   prints the result and the peak memory of the process, for
   scripts/memory.sh: a measurement, never a test. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "trlog.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

/* The most memory the process has held, in KiB. */
static long peak_kib(void) {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters;
  memset(&counters, 0, sizeof counters);
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters,
                               sizeof counters)) {
    return -1;
  }
  /* Private bytes as well as the working set: a failed allocation never
     shows in the working set. */
  return (long)((counters.PeakPagefileUsage > counters.PeakWorkingSetSize
                     ? counters.PeakPagefileUsage
                     : counters.PeakWorkingSetSize) /
                1024);
#else
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
  return usage.ru_maxrss;
#endif
}

int main(int argc, char** argv) {
  char path[260];
  int result;
  if (argc != 3 || strlen(argv[1]) >= sizeof path) {
    fprintf(stderr, "usage: split_memory RECORDING MODE\n");
    return 2;
  }
  strcpy(path, argv[1]);
  result = TrSplitFile(path, atoi(argv[2]));
  printf("result %d, peak %ld KiB\n", result, peak_kib());
  return 0;
}
