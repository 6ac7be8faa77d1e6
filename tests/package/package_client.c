/* A program built only from the installed package: its header and its
   import library (or shared object). It records two records into the
   directory named on the command line, splits the recording per tag and
   direction, and reads the output stream back. Exits 0 when every call
   answered as expected and prints what went wrong otherwise. */
#include <stdio.h>
#include <string.h>

#include "trlog.h"

#ifdef _WIN32
#define SEPARATOR "\\"
#else
#define SEPARATOR "/"
#endif

static int failures = 0;

static void expect(int got, int expected, const char* what) {
  if (got != expected) {
    printf("%s: got %d, expected %d\n", what, got, expected);
    ++failures;
  }
}

int main(int argc, char** argv) {
  char recording[260];
  char stream[260];
  char bytes[200];
  const char* header_end;
  size_t got = 0;
  FILE* file;

  if (argc != 2) {
    printf("usage: package_client DIRECTORY\n");
    return 2;
  }
  expect(TrSetMonitor(argv[1], 0, "package", 0), 0, "TrSetMonitor");
  expect(TrRecordData("1", "R", "hello ", 6), 21, "TrRecordData");
  expect(TrRecordData("1", "R", "world", 5), 20, "TrRecordData");
  expect(TrInitMonitor(0), 0, "TrInitMonitor");
  expect(TrEndMonitor(0), 0, "TrEndMonitor");

  sprintf(recording, "%s" SEPARATOR "GR000000.trc", argv[1]);
  expect(TrSplitFile(recording, 1), 1, "TrSplitFile");

  /* The stream file: the header line, then the data of both records. */
  sprintf(stream, "%s" SEPARATOR "GR000000" SEPARATOR "GR000000_1_R.trc",
          argv[1]);
  file = fopen(stream, "rb");
  if (file) {
    got = fread(bytes, 1, sizeof bytes - 1, file);
    fclose(file);
  }
  bytes[got] = '\0';
  header_end = strstr(bytes, "\n\n");
  if (strncmp(bytes, "TIME=", 5) != 0 || header_end == NULL ||
      strcmp(header_end + 2, "hello world") != 0) {
    printf("%s holds \"%s\"\n", stream, bytes);
    ++failures;
  }

  printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
