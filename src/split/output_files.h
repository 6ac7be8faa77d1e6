// How the split writers reach their output files. The byte layout of an
// output is the writers' (record_layout.h); this is only the I/O policy.
#ifndef TRLOG_SPLIT_OUTPUT_FILES_H
#define TRLOG_SPLIT_OUTPUT_FILES_H

#include <cstdint>

#include "base/bounded_text.h"
#include "platform/platform.h"
#include "split/output_table.h"

namespace trlog {

// How Open went.
enum class Opened {
  kExisting,  // an existing output, opened (or open already)
  kCreated,   // a new output
  kFailed,    // neither
  kIsSource,  // the name reaches the split's source: never written
};

// A policy's outputs are found by name in its table once and named by their
// OutputId after that. The append of one record is Open (when TakesRecords
// says it does not take records), BeginRecord, the record's bytes (formed
// in the room BeginRecord gives, or handed to Write), EndRecord.
class OutputFiles {
 public:
  virtual ~OutputFiles() = default;

  // The source of the split, which no output may be: an output that is
  // that file under another name (case, links, "./") cannot be opened.
  void SetSource(const platform::FileIdentity& source) {
    source_ = source;
    has_source_ = true;
  }

  // The output of this name, found or added; kNoOutput when the name does
  // not fit or there is no memory for it.
  OutputId Find(const char* name) { return table_.Find(name); }
  const char* NameOf(OutputId id, char (&name)[kPathBufferSize]) const {
    return table_.NameOf(id, name);
  }
  // The outputs found so far, numbered from 0 in the order first found.
  std::int32_t Count() const { return table_.Count(); }

  // The records handed to an output, counted by the split as it hands
  // them or takes one back.
  void CountRecord(OutputId id, int change) { table_.At(id).records += change; }
  std::int64_t RecordsOf(OutputId id) { return table_.At(id).records; }
  // Of those, the records whose bytes all reached the file: fewer when an
  // append stopped part-way.
  virtual std::int64_t WrittenRecordsOf(OutputId id) {
    return table_.At(id).records;
  }

  // Makes the output directory (the last level only). False when it can
  // neither be made nor is there.
  virtual bool MakeDirectory(const char* path) = 0;

  // Whether the output takes the next record without Open: it is open, or
  // the policy opened it before in this split and opens it again itself
  // when it writes.
  bool TakesRecords(OutputId id) {
    const OutputState& output = table_.At(id);
    return output.file != platform::kNoFile || output.was_open;
  }

  // Opens or creates the output at its end.
  virtual Opened Open(OutputId id) = 0;

  // Begins a record on an open output: where its bytes go, straight in the
  // output's buffer, when at least least bytes fit there (*room tells how
  // many); null when they are to be handed to Write instead.
  virtual char* BeginRecord(OutputId id, std::uint32_t least,
                            std::uint32_t* room) = 0;

  // Appends bytes of the record begun last; failures are not reported. An
  // append that stops part-way (a full disk) stops the output: nothing more
  // is written to it in this split, so it stays a prefix of what it would
  // hold with room to spare.
  virtual void Write(OutputId id, const void* bytes, std::uint32_t count) = 0;

  // Ends the record begun last; formed bytes were put in the room
  // BeginRecord gave (0 when it gave none).
  virtual void EndRecord(OutputId id, std::uint32_t formed) = 0;

  // Cuts size bytes, the record appended last, off the end of an output.
  // False when it cannot be opened or holds fewer bytes; nothing is cut
  // then. On a stopped output only what that record left is cut: back to
  // where it began when its append stopped part-way, nothing when it came
  // later.
  virtual bool CutEnd(OutputId id, std::int64_t size) = 0;

  // Whether the policy keeps its outputs open for the split (and the log
  // may be kept open too).
  virtual bool KeepsOutputs() const { return false; }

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

  // Asked before a record is written, at least once every 16 KiB of the
  // source, for an owner that ends a split early (a signal): true ends it
  // before the record whose marker is at offset, every record before it
  // whole in its output.
  virtual bool StopBeforeRecord(std::int64_t offset) {
    (void)offset;
    return false;
  }

 protected:
  // Opens or creates the output at its end, which *end receives; a file
  // that is the source is closed again. Each output's identity is asked
  // once: learning it is slow on some systems. kept: for the keeping
  // policy, which only writes the file while it holds it open.
  platform::FileHandle OpenAtEnd(OutputId id, Opened* how, std::int64_t* end,
                                 bool kept = false);

  // Opens an existing output to cut it; kNoFile when it is the source.
  platform::FileHandle OpenToCut(OutputId id);

  // The cut of the record that stopped the output, open as file.
  static bool CutStopped(OutputState* output, platform::FileHandle file);

  OutputTable table_;

 private:
  bool IsSource(platform::FileHandle file) const;

  platform::FileIdentity source_ = {};
  bool has_source_ = false;
};

// Opens and closes an output around every record, so each output is
// complete on disk between records: the policy of the library's own split.
class ReopeningOutputFiles : public OutputFiles {
 public:
  bool MakeDirectory(const char* path) override;
  Opened Open(OutputId id) override;
  char* BeginRecord(OutputId id, std::uint32_t least,
                    std::uint32_t* room) override;
  void Write(OutputId id, const void* bytes, std::uint32_t count) override;
  void EndRecord(OutputId id, std::uint32_t formed) override;
  bool CutEnd(OutputId id, std::int64_t size) override;
};

// Keeps outputs open for the length of one split, as many as the process
// may hold open (once more are needed, the three quarters of that bound
// used last stay open to the end and the rest is taken in turn, the least
// recently used closed first), writes each at the end it keeps of it (no
// seek, no size asked again), and gathers what is written to each in a buffer drawn from one
// budget for all (the least recently used written out and given back
// first), for a program that owns its outputs while it splits. Outputs are
// kept by the file they name, so two names of one file share one output.
// A cut writes its output's buffer out first, so it sees the file as the
// reopening policy would, then moves the file's end back: what comes next
// is written over the bytes cut, and any left are cut off when the file is
// closed.
class KeepingOutputFiles : public OutputFiles {
 public:
  static constexpr std::size_t kBufferBudget = 16u << 20;
  static constexpr std::uint32_t kLargestBuffer = 512u << 10;
  static constexpr std::uint32_t kSmallestBuffer = 64;

  // open_limit (0: as the process allows) bounds the files kept open;
  // budget the bytes of all buffers, of which a split of many outputs uses
  // less (down to thirteen sixteenths), so that what it keeps of each output
  // fits beside them.
  explicit KeepingOutputFiles(
      platform::Access source_access = platform::Access::ReadWrite,
      std::size_t open_limit = 0, std::size_t budget = kBufferBudget);
  KeepingOutputFiles(const KeepingOutputFiles&) = delete;
  KeepingOutputFiles& operator=(const KeepingOutputFiles&) = delete;
  ~KeepingOutputFiles() override { CloseAll(); }

  bool MakeDirectory(const char* path) override;
  Opened Open(OutputId id) override;
  char* BeginRecord(OutputId id, std::uint32_t least,
                    std::uint32_t* room) override;
  void Write(OutputId id, const void* bytes, std::uint32_t count) override;
  void EndRecord(OutputId id, std::uint32_t formed) override;
  bool CutEnd(OutputId id, std::int64_t size) override;
  bool KeepsOutputs() const override { return true; }
  platform::Access SourceAccess() const override { return source_access_; }
  std::int64_t WrittenRecordsOf(OutputId id) override;

  // Writes every output out and closes it.
  void CloseAll();

  // How many outputs are open now, and the most bytes their buffers held
  // at once.
  std::size_t OpenCount() const { return open_count_; }
  std::size_t BufferPeak() const { return buffer_peak_; }

 private:
  // Room in an output's buffer below its record starts.
  static std::uint32_t Room(const OutputState& output) {
    return output.capacity - output.length - 4 * output.start_count;
  }
  std::uint32_t* Starts(const OutputState& output) {
    return reinterpret_cast<std::uint32_t*>(output.buffer + output.capacity) -
           output.start_count;
  }
  // The bytes buffers may take now: the budget less 64 for each output
  // known, thirteen sixteenths of it at least: at many outputs a share is
  // a record or two, and each byte of it saves writes (136 bytes at
  // 100,000 outputs: two records of 64 data bytes); memory grows by a
  // sixteenth of the budget at most.
  std::size_t Budget() const {
    const std::size_t kept = 64 * static_cast<std::size_t>(table_.Count());
    const std::size_t least = budget_ / 16 * 13;
    return budget_ > least + kept ? budget_ - kept : least;
  }
  bool Reopen(OutputId id);
  // Of output id, whose state is output.
  void NoteStart(OutputId id, OutputState* output, std::int64_t start);
  bool TakeBuffer(OutputId id);
  void GiveBackBuffer(OutputId id);
  bool WriteAtEnd(OutputState* output, const void* bytes, std::uint32_t count);
  bool WriteOut(OutputId id);
  void Stop(OutputId id);
  void Close(OutputId id);
  // The lists of open outputs and of buffers, newest first. Outputs are
  // put at the front when they join a list; they are moved to the front
  // for every record only once a list is in order, from the first time
  // one of its members must be let go: until then the clock alone says
  // when each was used, and the list is put in that order then.
  void Use(OutputId id, OutputState* state) {
    OutputState& output = *state;
    output.used = ++clock_;
    // Buffers that have not been taken from each other for a while have
    // settled at their shares: their order is left to the clock again.
    if (buffers_in_order_ && clock_ - buffer_taken_at_ > kSettled) {
      buffers_in_order_ = false;
    }
    if (open_in_order_ && output.file != platform::kNoFile) TouchOpen(id);
    if (buffers_in_order_ && output.buffer != nullptr) TouchBuffer(id);
  }
  void TouchOpen(OutputId id);
  void UnlinkOpen(OutputId id);
  void TouchBuffer(OutputId id);
  void UnlinkBuffer(OutputId id);
  void PutOpenInOrder();
  void PutBuffersInOrder();
  // Links the members of a list by their clock, newest first.
  void SortByUse(OutputId* members, std::size_t count);

  platform::Access source_access_;
  std::uint64_t clock_ = 0;
  static constexpr std::uint64_t kSettled = 1u << 16;  // records
  std::uint64_t buffer_taken_at_ = 0;  // when one output last took another's
  bool open_in_order_ = false;
  bool buffers_in_order_ = false;
  std::size_t open_limit_;
  std::size_t open_count_ = 0;
  OutputId newest_open_ = kNoOutput, oldest_open_ = kNoOutput;
  std::size_t budget_;
  std::size_t buffered_ = 0;  // bytes of all buffers
  std::size_t buffer_peak_ = 0;
  OutputId newest_buffer_ = kNoOutput, oldest_buffer_ = kNoOutput;
  char made_directory_[kPathBufferSize] = {};
  // The output whose record Open began, for BeginRecord to go on with.
  OutputId begun_ = kNoOutput;
};

}  // namespace trlog

#endif  // TRLOG_SPLIT_OUTPUT_FILES_H
