// How the split writers reach their output files. The byte layout of an
// output is the writers' (record_layout.h); this is only the I/O policy.
#ifndef TRLOG_SPLIT_OUTPUT_FILES_H
#define TRLOG_SPLIT_OUTPUT_FILES_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace trlog {

// How OpenForAppend went.
enum class Opened {
  kExisting,  // an existing output, opened
  kCreated,   // a new output
  kFailed,    // neither
  kIsSource,  // the name reaches the split's source: never written
};

class KeepingOutputFiles;

class OutputFiles {
 public:
  virtual ~OutputFiles() = default;

  // The source of the split, which no output may be: an output that is
  // that file under another name (case, links, "./") cannot be opened.
  void SetSource(const platform::FileIdentity& source) {
    source_ = source;
    has_source_ = true;
  }

  // Makes the output directory (the last level only). False when it can
  // neither be made nor is there.
  virtual bool MakeDirectory(const char* path) = 0;

  // An output file positioned at its end, opened or created; *how tells
  // which. kNoFile when it can be neither. Each call begins the append of
  // one record.
  virtual platform::FileHandle OpenForAppend(const char* name,
                                             Opened* how) = 0;

  // Appends bytes to a file from OpenForAppend; failures are not reported.
  // An append that stops part-way (a full disk) stops the output: nothing
  // more is written to it in this split, so it stays a prefix of what it
  // would hold with room to spare.
  virtual void Write(platform::FileHandle file, const void* bytes,
                     std::uint32_t count) = 0;

  // The caller is done with a file from OpenForAppend.
  virtual void Release(platform::FileHandle file) = 0;

  // Cuts size bytes, the record appended last, off the end of an existing
  // output. False when it cannot be opened or holds fewer bytes; nothing is
  // cut then. On a stopped output only what that record left is cut: back
  // to where it began when its append stopped part-way, nothing when it
  // came later.
  virtual bool CutEnd(const char* name, std::int64_t size) = 0;

  // A policy that keeps its outputs open tells a number that stays the
  // same for as long as every handle OpenForAppend gave in it is kept: a
  // caller may then begin the next record of that output with
  // ResumeAppend instead of naming it again. 0 when nothing is kept.
  std::uint64_t Generation() const { return generation_; }

  // As OpenForAppend of the output that file is, an existing one, in the
  // same Generation().
  virtual void ResumeAppend(platform::FileHandle) {}

  // The policy as a keeping one, whose appends the writers may make
  // without a virtual call per record; null for any other policy.
  virtual KeepingOutputFiles* Keeping() { return nullptr; }

  // Takes an error log entry instead of the log beside the source, for a
  // program that appends its splits' entries itself, in an order of its
  // own; false (the default): the entry goes to the log now.
  virtual bool HoldLogEntry(const char* message) {
    (void)message;
    return false;
  }

  // How the split opens its source: for reading and writing, as TrSplitFile
  // does, unless the policy's owner only reads it.
  virtual platform::Access SourceAccess() const {
    return platform::Access::ReadWrite;
  }

  // Told, right after the failing write, that an append to the output
  // stopped part-way, for an owner that reports it with the system's error.
  virtual void OutputStopped(const char* name) { (void)name; }

  // Asked before each record is written, for an owner that ends a split
  // early (a signal): true ends it before the record whose marker is at
  // offset, every record before it whole in its output.
  virtual bool StopBeforeRecord(std::int64_t offset) {
    (void)offset;
    return false;
  }

 protected:
  // Opens or creates name at its end, which *end receives; a file that is
  // the source is closed again.
  platform::FileHandle OpenAtEnd(const char* name, Opened* how,
                                 std::int64_t* end);

  // Opens an existing output to cut it; kNoFile when it is the source.
  platform::FileHandle OpenToCut(const char* name) const;

  // Generation(): a policy that keeps its outputs sets it above 0 and
  // changes it whenever it lets go of them.
  std::uint64_t generation_ = 0;

 private:
  bool IsSource(platform::FileHandle file) const;

  platform::FileIdentity source_ = {};
  bool has_source_ = false;
  // Outputs already found to be other files than the source: learning a
  // file's identity is slow on some systems, so each is asked once.
  static constexpr std::size_t kOthersKept = 64;
  std::vector<std::string> others_;
};

// The key of an output by the file it names: its name as the system's file
// names fold case (upper-cased on Windows, as it is natively).
std::string OutputKey(const char* name);

// The outputs of one split whose append stopped part-way, each with where
// the record that stopped began; kept by OutputKey, like the kept outputs.
class StoppedOutputs {
 public:
  struct Stop {
    std::string key;  // OutputKey of the output's name
    std::int64_t record_start;
    bool record_is_last;  // no record was handed to the output after it
  };
  Stop* Find(const char* name);
  bool Empty() const { return stops_.empty(); }
  void Add(const char* name, std::int64_t record_start, bool record_is_last);
  // A record begins on the output: the one that stopped is no longer last.
  // Returns whether the output is stopped.
  bool BeginRecord(const char* name) {
    return !stops_.empty() && BeginStoppedRecord(name);
  }
  // The cut of the record appended last, on a stopped output open as file.
  static bool Cut(Stop* stop, platform::FileHandle file);

 private:
  bool BeginStoppedRecord(const char* name);
  std::vector<Stop> stops_;
};

// Opens and closes an output around every call, so each output is complete
// on disk between records: the policy of the library's own split.
class ReopeningOutputFiles : public OutputFiles {
 public:
  bool MakeDirectory(const char* path) override;
  platform::FileHandle OpenForAppend(const char* name, Opened* how) override;
  void Write(platform::FileHandle file, const void* bytes,
             std::uint32_t count) override;
  void Release(platform::FileHandle file) override;
  bool CutEnd(const char* name, std::int64_t size) override;

 private:
  StoppedOutputs stopped_;
  std::string name_;             // the output open now
  std::int64_t record_start_ = 0;  // where its record began
  bool writing_stopped_ = false;
};

// Keeps up to kCapacity outputs open for the length of one split, and
// gathers what is written to each in a buffer of its own (all are written
// out and closed when the set is full and when it is destroyed), for a
// program that owns its outputs while it splits. Outputs are kept by the
// file they name, so two names of one file share one handle. A cut writes
// its file's buffer out first, so it sees the file as the reopening policy
// would, then moves the file's end back: what comes next is written over
// the bytes cut, and any left are cut off when the output is let go. What it holds per output is bounded: a buffer, and the starts of
// at most kStartsKept records, after which the buffer is written out.
class KeepingOutputFiles : public OutputFiles {
 public:
  static constexpr int kCapacity = 32;
  static constexpr std::size_t kBufferSize = 512 * 1024;
  static constexpr std::size_t kStartsKept = 8192;
  explicit KeepingOutputFiles(
      platform::Access source_access = platform::Access::ReadWrite)
      : source_access_(source_access) {
    generation_ = 1;
  }
  KeepingOutputFiles(const KeepingOutputFiles&) = delete;
  KeepingOutputFiles& operator=(const KeepingOutputFiles&) = delete;
  ~KeepingOutputFiles() override { CloseAll(); }

  bool MakeDirectory(const char* path) override;
  platform::FileHandle OpenForAppend(const char* name, Opened* how) override;
  void Write(platform::FileHandle file, const void* bytes,
             std::uint32_t count) override;
  void Release(platform::FileHandle) override {}
  bool CutEnd(const char* name, std::int64_t size) override;
  void ResumeAppend(platform::FileHandle file) override;
  // ResumeAppend, then Write of the record's head, data and that much of
  // "\n\n", and Release, in one call.
  void AppendKept(platform::FileHandle file, const char* head,
                  std::uint32_t head_length, const char* data,
                  std::uint32_t data_length, std::uint32_t tail_length);
  platform::Access SourceAccess() const override { return source_access_; }
  KeepingOutputFiles* Keeping() override { return this; }
  void CloseAll();

  // AppendKept without a virtual call: a record that fits the buffer of an
  // output with no stops in the split is gathered here, inline; anything
  // else goes the general way.
  void AppendKeptInline(platform::FileHandle file, const char* head,
                        std::uint32_t head_length, const char* data,
                        std::uint32_t data_length,
                        std::uint32_t tail_length) {
    Entry* entry = FindFile(file);
    const std::size_t total =
        static_cast<std::size_t>(head_length) + data_length + tail_length;
    if (entry == nullptr || !stopped_.Empty() || entry->stopped ||
        entry->pending == nullptr || entry->record_starts == nullptr ||
        entry->start_count == kStartsKept ||
        entry->pending_length + total > kBufferSize) {
      KeepingOutputFiles::AppendKept(file, head, head_length, data,
                                     data_length, tail_length);
      return;
    }
    // As BeginRecord: a record of no bytes begins where the next one does.
    const std::int64_t start =
        entry->pending_at + static_cast<std::int64_t>(entry->pending_length);
    if (entry->start_count == 0 ||
        entry->record_starts[entry->start_count - 1] != start) {
      entry->record_starts[entry->start_count++] = start;
    }
    char* out = entry->pending.get() + entry->pending_length;
    if (head_length > 0) std::memcpy(out, head, head_length);
    std::memcpy(out + head_length, data, data_length);
    std::memcpy(out + head_length + data_length, "\n\n", tail_length);
    entry->pending_length += total;
  }

 private:
  struct Entry {
    std::string name;
    platform::FileHandle file;
    // Written, not yet handed to the system: pending_length bytes of a
    // buffer of kBufferSize, made on the first write and kept with the
    // entry's place for the next output that takes it.
    std::unique_ptr<char[]> pending;
    std::size_t pending_length;
    std::int64_t pending_at;  // the file offset where pending goes
    // Where the file ends when a cut left bytes after pending_at (0: none
    // left): they are written over, or cut off when the output is let go.
    std::int64_t stale_end;
    // Where the records began that are not known to be whole on disk,
    // ascending and each once: the last one handed out, and those in
    // pending.
    std::unique_ptr<std::int64_t[]> record_starts;
    std::size_t start_count;
    bool stopped;
  };
  Entry* Find(const char* name);
  Entry* FindFile(platform::FileHandle file) {
    if (last_ != nullptr && last_->file == file) return last_;
    return FindOther(file);
  }
  Entry* FindOther(platform::FileHandle file);
  void BeginRecord(Entry* entry);
  bool WriteAtEnd(Entry* entry, const void* bytes, std::uint32_t count);
  bool WriteOut(Entry* entry);
  void Stop(Entry* entry);
  platform::FileHandle Keep(const char* name, platform::FileHandle file,
                            std::int64_t end);
  bool CutKept(Entry* entry, std::int64_t size);

  Entry entries_[kCapacity] = {};
  int count_ = 0;
  Entry* last_ = nullptr;  // the entry written last
  std::unordered_map<std::string, int> index_;  // OutputKey -> entry
  std::string made_directory_;
  platform::Access source_access_;
  StoppedOutputs stopped_;
};

}  // namespace trlog

#endif  // TRLOG_SPLIT_OUTPUT_FILES_H
