/* A C host linked against trlog.dll through its import library: the
   stdcall names it calls (_TrRecordData@16 and the rest) must resolve to
   the plain exports. Exits 0 when every call answered as expected. */
#include <stdio.h>
#include <windows.h>

#include "trlog.h"

int main(void) {
  char directory[MAX_PATH];
  char recording[MAX_PATH];
  int failures = 0;
  char name[64];
  GetTempPathA(sizeof directory, directory);
  wsprintfA(name, "trlog-import-client-%lu", GetCurrentProcessId());
  lstrcatA(directory, name);
  CreateDirectoryA(directory, NULL);

  failures += TrEndMonitor(0) != 0;
  failures += TrRecordData("1", "S", "abc", 3) != 18; /* no file open */
  failures += TrSetMonitor(directory, 0, "client", 0) != 0;
  failures += TrRecordData("1", "S", "abc", 3) != 18;
  failures += TrInitMonitor(0) != 0;
  failures += TrEndMonitor(0) != 0;

  wsprintfA(recording, "%s\\GR000000.trc", directory);
  failures += TrSplitFile(recording, 0) != 1;

  /* Leave nothing behind for the next run. */
  wsprintfA(recording, "%s\\GR000000.trc", directory);
  DeleteFileA(recording);
  wsprintfA(recording, "%s\\GR000000\\GR000000_1.trc", directory);
  DeleteFileA(recording);
  wsprintfA(recording, "%s\\GR000000", directory);
  RemoveDirectoryA(recording);
  wsprintfA(recording, "%s\\LogonError.txt", directory);
  DeleteFileA(recording);
  RemoveDirectoryA(directory);

  printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
