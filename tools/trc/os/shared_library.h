// A shared library loaded at run time through the system's loader, so that
// trc pays for a library (and the ones it needs) only when it uses it.
#ifndef TRC_OS_SHARED_LIBRARY_H
#define TRC_OS_SHARED_LIBRARY_H

#include <string>

namespace trc {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  // Releases the handle; the library stays mapped until exit, since the
  // libraries it pulled in may have left exit handlers behind.
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Loads name (found as the loader finds libraries), all its symbols
  // bound now. False with the loader's reason in *error.
  bool Open(const char* name, std::string* error);

  // The address of symbol in the library opened; null with the loader's
  // reason in *error.
  void* Symbol(const char* symbol, std::string* error) const;

 private:
  void* handle_ = nullptr;
};

}  // namespace trc

#endif  // TRC_OS_SHARED_LIBRARY_H
