// Files that are no regular files, placed where the library looks for
// files: FIFOs in both builds (under Wine made by the host's own mkfifo),
// symbolic links natively.
#ifndef TRLOG_TESTS_FIFOS_AND_LINKS_H
#define TRLOG_TESTS_FIFOS_AND_LINKS_H

#include <string>

namespace test {

// A FIFO at a path, removed again when the object goes (Windows programs
// under Wine cannot delete one themselves).
class Fifo {
 public:
  explicit Fifo(const std::string& path);
  ~Fifo();
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  // False when this system cannot make one.
  bool made() const { return made_; }

  // What has been written into it so far (natively, where this holds its
  // reading end open; under Wine always empty).
  std::string Received();

 private:
  std::string path_;
  bool made_;
  int reader_ = -1;
};

#ifndef _WIN32
// Makes a symbolic link at path that points at target.
bool MakeSymbolicLink(const std::string& target, const std::string& path);
#endif

}  // namespace test

#endif  // TRLOG_TESTS_FIFOS_AND_LINKS_H
