// How the split writers reach their output files. The byte layout of an
// output is the writers' (record_layout.h); this is only the I/O policy.
#ifndef TRLOG_SPLIT_OUTPUT_FILES_H
#define TRLOG_SPLIT_OUTPUT_FILES_H

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/platform.h"

namespace trlog {

class OutputFiles {
 public:
  virtual ~OutputFiles() = default;

  // Makes the output directory (the last level only). False when it can
  // neither be made nor is there.
  virtual bool MakeDirectory(const char* path) = 0;

  // An output file positioned at its end, opened or created; *created
  // tells which. kNoFile when it can be neither.
  virtual platform::FileHandle OpenForAppend(const char* name,
                                             bool* created) = 0;

  // Appends bytes to a file from OpenForAppend; failures are not reported.
  virtual void Write(platform::FileHandle file, const void* bytes,
                     std::uint32_t count) = 0;

  // The caller is done with a file from OpenForAppend.
  virtual void Release(platform::FileHandle file) = 0;

  // Cuts size bytes off the end of an existing output. False when it cannot
  // be opened or holds fewer bytes; nothing is cut then.
  virtual bool CutEnd(const char* name, std::int64_t size) = 0;

  // How the split opens its source: for reading and writing, as TrSplitFile
  // does, unless the policy's owner only reads it.
  virtual platform::Access SourceAccess() const {
    return platform::Access::ReadWrite;
  }
};

// The key of an output by the file it names: its name as the system's file
// names fold case (upper-cased on Windows, as it is natively).
std::string OutputKey(const char* name);

// Opens and closes an output around every call, so each output is complete
// on disk between records: the policy of the library's own split.
class ReopeningOutputFiles : public OutputFiles {
 public:
  bool MakeDirectory(const char* path) override;
  platform::FileHandle OpenForAppend(const char* name, bool* created) override;
  void Write(platform::FileHandle file, const void* bytes,
             std::uint32_t count) override;
  void Release(platform::FileHandle file) override;
  bool CutEnd(const char* name, std::int64_t size) override;
};

// Keeps up to kCapacity outputs open for the length of one split, and
// gathers what is written to each in a buffer of its own (all are written
// out and closed when the set is full and when it is destroyed), for a
// program that owns its outputs while it splits. Outputs are kept by the
// file they name, so two names of one file share one handle. A cut writes
// its file's buffer out first, so it sees the file as the reopening policy
// would.
class KeepingOutputFiles : public OutputFiles {
 public:
  static constexpr int kCapacity = 32;
  static constexpr std::size_t kBufferSize = 256 * 1024;
  explicit KeepingOutputFiles(
      platform::Access source_access = platform::Access::ReadWrite)
      : source_access_(source_access) {}
  KeepingOutputFiles(const KeepingOutputFiles&) = delete;
  KeepingOutputFiles& operator=(const KeepingOutputFiles&) = delete;
  ~KeepingOutputFiles() override { CloseAll(); }

  bool MakeDirectory(const char* path) override;
  platform::FileHandle OpenForAppend(const char* name, bool* created) override;
  void Write(platform::FileHandle file, const void* bytes,
             std::uint32_t count) override;
  void Release(platform::FileHandle) override {}
  bool CutEnd(const char* name, std::int64_t size) override;
  platform::Access SourceAccess() const override { return source_access_; }
  void CloseAll();

 private:
  struct Entry {
    std::string name;
    platform::FileHandle file;
    std::string pending;  // written, not yet handed to the system
  };
  Entry* Find(const char* name);
  static void WriteOut(Entry* entry);
  platform::FileHandle Keep(const char* name, platform::FileHandle file);

  Entry entries_[kCapacity];
  int count_ = 0;
  std::unordered_map<std::string, int> index_;  // OutputKey -> entry
  std::string made_directory_;
  platform::Access source_access_;
};

}  // namespace trlog

#endif  // TRLOG_SPLIT_OUTPUT_FILES_H
