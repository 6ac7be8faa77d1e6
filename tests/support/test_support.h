// Helpers the tests share: scratch directories, whole-file reads and
// writes, the UTC clock, and the bytes the library is expected to write.
#ifndef TRLOG_TESTS_TEST_SUPPORT_H
#define TRLOG_TESTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace test {

// The platform's path separator.
char Separator();
std::string Join(const std::string& directory, const std::string& name);

// A fresh directory, removed with all it holds when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return Join(path_, name);
  }

 private:
  std::string path_;
};

bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);
std::string ReadFile(const std::string& path);  // empty when missing
void WriteFile(const std::string& path, const std::string& bytes);
void MakeDirectory(const std::string& path);
void RemoveTree(const std::string& path);
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> ListDirectory(const std::string& path);
// The files of a directory, by name, with their bytes.
std::map<std::string, std::string> ReadDirectoryFiles(const std::string& path);
// Every entry below a directory by its relative name ('/' between levels):
// a file with its bytes, a directory as kDirectoryEntry.
const std::string kDirectoryEntry = "<directory>";
std::map<std::string, std::string> ReadTree(const std::string& root);

// The error log beside every recording the tests split.
const std::string kLogName = "LogonError.txt";

// A writable zero-terminated copy of text: the host hands TrSplitFile a
// path that the call may change.
class WritableText {
 public:
  explicit WritableText(const std::string& text)
      : bytes_(text.begin(), text.end()) {
    bytes_.push_back('\0');
  }
  char* get() { return bytes_.data(); }
  std::string Text() const { return bytes_.data(); }

 private:
  std::vector<char> bytes_;
};

// A path as the library names its outputs after it: upper-cased on
// Windows (ASCII letters only), unchanged natively.
std::string AsLibraryNamesIt(std::string path);

struct UtcTime {
  int year, month, day, hour, minute, second;
  bool operator==(const UtcTime& other) const;
};
UtcTime NowUtc();

// Holds a file open with no sharing (Windows) so that other opens of it
// fail; natively it only keeps it open.
class ExclusiveHold {
 public:
  explicit ExclusiveHold(const std::string& path);
  ~ExclusiveHold();
  bool held() const;

 private:
  long long handle_;
};

// Runs body until the UTC minute and second are the same before and after
// it, and returns them, so a test can expect the exact record head.
template <typename Body>
UtcTime WithSteadyClock(Body body) {
  for (;;) {
    UtcTime before = NowUtc();
    body();
    UtcTime after = NowUtc();
    if (before.minute == after.minute && before.second == after.second) {
      return after;
    }
  }
}

// Byte strings with embedded zeros and high bytes, from a literal.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// XOR of every byte with key.
std::string Xor(std::string bytes, unsigned char key);

// Code page 936 as the process's multibyte rules: Windows through the ANSI
// code page, natively through the GBK locale, restored to "C" afterwards.
class GbkCodePage : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The whole of an error log as a list of messages, prefixes checked and
// stripped: each entry is "M/DD hh:mm:ss\t" + message + "\r\n\r\n".
std::vector<std::string> LogMessages(const std::string& log_bytes);

// The library's default recording directory while this object lives:
// natively $HOME points to a scratch directory meanwhile (and is restored
// after), so the directory is <scratch>/TRLogPC; under Windows C:\TRLogPC.
// The directory itself is not made.
class DefaultDirectoryHome {
 public:
  DefaultDirectoryHome();
  ~DefaultDirectoryHome();
  DefaultDirectoryHome(const DefaultDirectoryHome&) = delete;
  DefaultDirectoryHome& operator=(const DefaultDirectoryHome&) = delete;
  const std::string& directory() const { return directory_; }
  // The scratch directory $HOME points to (natively).
  const std::string& home() const { return home_.path(); }

 private:
  ScratchDirectory home_;
  std::string directory_;
  bool had_home_ = false;
  std::string saved_home_;
};

}  // namespace test

#endif  // TRLOG_TESTS_TEST_SUPPORT_H
