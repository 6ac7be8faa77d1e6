// Loads the built library as its host does (LoadLibraryA and GetProcAddress
// on Windows, dlopen and dlsym natively) and hands out its five exports.
#ifndef TRLOG_TESTS_LIBRARY_LOADER_H
#define TRLOG_TESTS_LIBRARY_LOADER_H

#include "trlog.h"

namespace test {

struct LoadedLibrary {
  int(TRLOG_CALL* SetMonitor)(const char*, int, const char*, int) = nullptr;
  int(TRLOG_CALL* InitMonitor)(int) = nullptr;
  int(TRLOG_CALL* EndMonitor)(int) = nullptr;
  int(TRLOG_CALL* RecordData)(const char*, const char*, const void*,
                              int) = nullptr;
  int(TRLOG_CALL* SplitFile)(char*, int) = nullptr;
  void* module = nullptr;

  bool loaded() const {
    return module && SetMonitor && InitMonitor && EndMonitor && RecordData &&
           SplitFile;
  }
};

// The library at TRLOG_LIBRARY_PATH, loaded once per process and kept; its
// exports looked up by name.
const LoadedLibrary& Library();

// Looks up an export by name, or on Windows by ordinal when name is null.
void* FindExport(void* module, const char* name, int ordinal);

}  // namespace test

#endif  // TRLOG_TESTS_LIBRARY_LOADER_H
