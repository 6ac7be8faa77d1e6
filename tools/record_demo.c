/* A minimal host: records a short terminal exchange through the library's
   exports into the directory given, once plain and once scrambled, then
   splits the plain recording per tag. Prints what it did. */
#include <stdio.h>
#include <string.h>

#include "trlog.h"

static void record(const char* tag, const char* direction, const char* data) {
  int size = TrRecordData(tag, direction, data, (int)strlen(data));
  printf("  record tag=%s direction=%s %d data bytes -> %d bytes in the file\n",
         tag, direction, (int)strlen(data), size);
}

static int record_session(const char* directory, int scrambling_flag) {
  if (TrSetMonitor(directory, 0, "demo 1.0", scrambling_flag) != 0) {
    fprintf(stderr, "record_demo: cannot open a recording file in %s\n",
            directory);
    return 1;
  }
  printf("recording (scrambling flag %d):\n", scrambling_flag);
  record("1", "S", "ls\r");
  record("1", "R", "ls\r\nnotes.txt  \033[34mprojects\033[0m\r\n$ ");
  record("2", "R", "\033[32mhost 2 ready\033[0m\r\n");
  TrEndMonitor(0);
  return 0;
}

int main(int argc, char** argv) {
  char path[260];
  char separator = '/';
#ifdef _WIN32
  separator = '\\';
#endif
  if (argc != 2) {
    fprintf(stderr, "usage: record_demo DIRECTORY\n");
    return 2;
  }
  if (record_session(argv[1], 0) != 0 || record_session(argv[1], 1) != 0) {
    return 1;
  }
  snprintf(path, sizeof path, "%s%cGR000000.trc", argv[1], separator);
  printf("splitting %s per tag: result %d\n", path, TrSplitFile(path, 0));
  return 0;
}
