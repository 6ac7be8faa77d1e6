// The output policies: what both share (opening at the end, the source
// check, the cut of a stopped output), the reopening policy of the
// library's own split, and the keeping policy with its lists of open files
// and of buffers.
#include "split/output_files.h"

#include <cstring>

namespace trlog {
namespace {

// Kept outputs are only written while open: no hint for reading them, and
// one not opened before in the split is most likely new; one opened before
// is known to be a file.
platform::OpenOptions OutputOptions(platform::Disposition disposition,
                                    const OutputState* kept = nullptr) {
  platform::OpenOptions options;
  options.access = platform::Access::ReadWrite;
  options.share = platform::Share::ReadWrite;
  options.disposition = disposition;
  options.random_access_hint = kept == nullptr;
  options.likely_new = kept != nullptr && !kept->was_open;
  options.known_file = kept != nullptr && kept->was_open;
  options.refuse_symbolic_link = true;
  return options;
}

// Cuts size bytes off the end of an open file, unless it is shorter. The
// position is left at the new end, which *end receives.
bool CutOpenFile(platform::FileHandle file, std::int64_t size,
                 std::int64_t* end) {
  std::int64_t length = 0;
  if (!platform::SeekFile(file, 0, platform::SeekFrom::End, &length) ||
      length < size) {
    return false;
  }
  platform::SeekFile(file, -size, platform::SeekFrom::End, end);
  platform::TruncateFile(file);
  return true;
}

}  // namespace

// ---- What both policies share ----------------------------------------------

platform::FileHandle OutputFiles::OpenAtEnd(OutputId id, Opened* how,
                                            std::int64_t* end, bool kept) {
  *end = 0;
  *how = Opened::kFailed;
  bool created = false;
  OutputState& output = table_.At(id);
  char name[kPathBufferSize];
  platform::File file(platform::OpenFile(
      table_.NameOf(id, name),
      OutputOptions(platform::Disposition::OpenAlways, kept ? &output : nullptr),
      nullptr, &created));
  if (!file.IsOpen()) return platform::kNoFile;
  if (has_source_ && !created && !output.known_other) {
    if (IsSource(file.Handle())) {
      *how = Opened::kIsSource;
      return platform::kNoFile;
    }
    output.known_other = true;
  }
  // A file this split made is not its source: never asked again.
  if (created) output.known_other = true;
  *how = created ? Opened::kCreated : Opened::kExisting;
  // A file just made is empty: it is at its end already. A kept output
  // opened again is written at the end the policy keeps of it.
  if (!created && !(kept && output.was_open)) {
    platform::SeekFile(file.Handle(), 0, platform::SeekFrom::End, end);
  }
  return file.Release();
}

platform::FileHandle OutputFiles::OpenToCut(OutputId id) {
  char name[kPathBufferSize];
  platform::File file(platform::OpenFile(
      table_.NameOf(id, name),
      OutputOptions(platform::Disposition::OpenExisting)));
  if (file.IsOpen() && IsSource(file.Handle())) return platform::kNoFile;
  return file.Release();
}

bool OutputFiles::IsSource(platform::FileHandle file) const {
  platform::FileIdentity identity;
  return has_source_ && platform::IdentifyFile(file, &identity) &&
         platform::SameFile(identity, source_);
}

bool OutputFiles::CutStopped(OutputState* output, platform::FileHandle file) {
  if (!output->stop_is_last) return true;
  std::int64_t length = 0;
  if (!platform::SeekFile(file, 0, platform::SeekFrom::End, &length)) {
    return false;
  }
  // What the record left is cut, never more: the file may hold less.
  if (length > output->base_start) {
    platform::SeekFile(file, output->base_start, platform::SeekFrom::Begin);
    platform::TruncateFile(file);
  }
  output->stop_is_last = false;
  return true;
}

// ---- Reopening: open, append, close for every record ------------------------

bool ReopeningOutputFiles::MakeDirectory(const char* path) {
  return platform::MakeDirectory(path) !=
         platform::MakeDirectoryResult::Failed;
}

Opened ReopeningOutputFiles::Open(OutputId id) {
  OutputState& output = table_.At(id);
  // A record begins: the one that stopped the output is no longer last.
  if (output.stopped) output.stop_is_last = false;
  Opened how = Opened::kFailed;
  output.file = OpenAtEnd(id, &how, &output.end);
  return how;
}

char* ReopeningOutputFiles::BeginRecord(OutputId, std::uint32_t,
                                        std::uint32_t* room) {
  *room = 0;
  return nullptr;
}

void ReopeningOutputFiles::Write(OutputId id, const void* bytes,
                                 std::uint32_t count) {
  OutputState& output = table_.At(id);
  if (output.stopped || output.file == platform::kNoFile) return;
  if (!platform::WriteFile(output.file, bytes, count)) {
    char name[kPathBufferSize];
    OutputStopped(table_.NameOf(id, name));
    // The record began where the file ended when it was opened.
    output.stopped = true;
    output.base_start = output.end;
    output.stop_is_last = true;
  }
}

void ReopeningOutputFiles::EndRecord(OutputId id, std::uint32_t) {
  OutputState& output = table_.At(id);
  if (output.file != platform::kNoFile) platform::CloseFile(output.file);
  output.file = platform::kNoFile;
}

bool ReopeningOutputFiles::CutEnd(OutputId id, std::int64_t size) {
  platform::File file(OpenToCut(id));
  if (!file.IsOpen()) return false;
  OutputState& output = table_.At(id);
  if (output.stopped) return CutStopped(&output, file.Handle());
  std::int64_t end = 0;
  return CutOpenFile(file.Handle(), size, &end);
}

// ---- Keeping: open files and buffers, least recently used let go first ------

KeepingOutputFiles::KeepingOutputFiles(platform::Access source_access,
                                       std::size_t open_limit,
                                       std::size_t budget)
    : source_access_(source_access), open_limit_(open_limit), budget_(budget) {
  if (open_limit_ == 0) {
    // Room is left for what else the process opens: its source, the log,
    // the files of its own.
    const std::size_t limit = platform::OpenFileLimit();
    const std::size_t reserve = limit / 8 > 16 ? limit / 8 : 16;
    open_limit_ = limit > reserve ? limit - reserve : 0;
  }
  // The output being appended to and one written out for a buffer.
  if (open_limit_ < 2) open_limit_ = 2;
}

bool KeepingOutputFiles::MakeDirectory(const char* path) {
  // One split has one output directory: make it once.
  if (std::strcmp(made_directory_, path) == 0) return true;
  if (platform::MakeDirectory(path) == platform::MakeDirectoryResult::Failed) {
    return false;
  }
  const std::size_t length = std::strlen(path);
  if (length < sizeof made_directory_) {
    std::memcpy(made_directory_, path, length + 1);
  }
  return true;
}

void KeepingOutputFiles::UnlinkOpen(OutputId id) {
  OutputState& output = table_.At(id);
  if (output.open_newer != kNoOutput) {
    table_.At(output.open_newer).open_older = output.open_older;
  } else if (newest_open_ == id) {
    newest_open_ = output.open_older;
  }
  if (output.open_older != kNoOutput) {
    table_.At(output.open_older).open_newer = output.open_newer;
  } else if (oldest_open_ == id) {
    oldest_open_ = output.open_newer;
  }
  output.open_newer = output.open_older = kNoOutput;
}

void KeepingOutputFiles::SortByUse(OutputId* members, std::size_t count) {
  // A shell sort by the clock, newest first: it needs no memory beyond the
  // members, and each list is put in order once in a split.
  for (std::size_t gap = count / 2; gap > 0; gap /= 2) {
    for (std::size_t i = gap; i < count; ++i) {
      const OutputId member = members[i];
      const std::uint64_t used = table_.At(member).used;
      std::size_t j = i;
      for (; j >= gap && table_.At(members[j - gap]).used < used; j -= gap) {
        members[j] = members[j - gap];
      }
      members[j] = member;
    }
  }
}

void KeepingOutputFiles::PutOpenInOrder() {
  open_in_order_ = true;
  std::size_t count = 0;
  for (OutputId at = newest_open_; at != kNoOutput;
       at = table_.At(at).open_older) {
    ++count;
  }
  auto* members =
      static_cast<OutputId*>(platform::Allocate(count * sizeof(OutputId) + 1));
  // Without memory the list stays in the order the files were opened.
  if (members == nullptr) return;
  std::size_t i = 0;
  for (OutputId at = newest_open_; at != kNoOutput;
       at = table_.At(at).open_older) {
    members[i++] = at;
  }
  SortByUse(members, count);
  newest_open_ = oldest_open_ = kNoOutput;
  for (std::size_t k = count; k > 0; --k) {
    OutputState& output = table_.At(members[k - 1]);
    output.open_newer = output.open_older = kNoOutput;
    TouchOpen(members[k - 1]);
  }
  platform::Release(members);
  // The newest are held open from now on and the rest of the bound taken
  // in turn: outputs used round in a cycle longer than the bound would
  // each be let go before their next use, were all taken in turn.
  const std::size_t in_turn = open_limit_ / 4 > 2 ? open_limit_ / 4 : 2;
  for (std::size_t held = count > in_turn ? count - in_turn : 0;
       held > 0 && newest_open_ != kNoOutput; --held) {
    const OutputId newest = newest_open_;
    UnlinkOpen(newest);
    table_.At(newest).held_open = true;
  }
}

void KeepingOutputFiles::PutBuffersInOrder() {
  buffers_in_order_ = true;
  std::size_t count = 0;
  for (OutputId at = newest_buffer_; at != kNoOutput;
       at = table_.At(at).buffer_older) {
    ++count;
  }
  auto* members =
      static_cast<OutputId*>(platform::Allocate(count * sizeof(OutputId) + 1));
  if (members == nullptr) return;
  std::size_t i = 0;
  for (OutputId at = newest_buffer_; at != kNoOutput;
       at = table_.At(at).buffer_older) {
    members[i++] = at;
  }
  SortByUse(members, count);
  newest_buffer_ = oldest_buffer_ = kNoOutput;
  for (std::size_t k = count; k > 0; --k) {
    OutputState& output = table_.At(members[k - 1]);
    output.buffer_newer = output.buffer_older = kNoOutput;
    TouchBuffer(members[k - 1]);
  }
  platform::Release(members);
}

void KeepingOutputFiles::TouchOpen(OutputId id) {
  if (newest_open_ == id || table_.At(id).held_open) return;
  UnlinkOpen(id);
  OutputState& output = table_.At(id);
  output.open_older = newest_open_;
  if (newest_open_ != kNoOutput) table_.At(newest_open_).open_newer = id;
  newest_open_ = id;
  if (oldest_open_ == kNoOutput) oldest_open_ = id;
}

void KeepingOutputFiles::UnlinkBuffer(OutputId id) {
  OutputState& output = table_.At(id);
  if (output.buffer_newer != kNoOutput) {
    table_.At(output.buffer_newer).buffer_older = output.buffer_older;
  } else if (newest_buffer_ == id) {
    newest_buffer_ = output.buffer_older;
  }
  if (output.buffer_older != kNoOutput) {
    table_.At(output.buffer_older).buffer_newer = output.buffer_newer;
  } else if (oldest_buffer_ == id) {
    oldest_buffer_ = output.buffer_newer;
  }
  output.buffer_newer = output.buffer_older = kNoOutput;
}

void KeepingOutputFiles::TouchBuffer(OutputId id) {
  if (newest_buffer_ == id) return;
  UnlinkBuffer(id);
  OutputState& output = table_.At(id);
  output.buffer_older = newest_buffer_;
  if (newest_buffer_ != kNoOutput) table_.At(newest_buffer_).buffer_newer = id;
  newest_buffer_ = id;
  if (oldest_buffer_ == kNoOutput) oldest_buffer_ = id;
}

// Closes the least recently used files until one more may open, never id.
Opened KeepingOutputFiles::Open(OutputId id) {
  OutputState& output = table_.At(id);
  begun_ = id;
  if (output.stopped) {
    // Nothing more is written to it: it is not opened again.
    output.stop_is_last = false;
    return Opened::kExisting;
  }
  if (open_count_ >= open_limit_ && !open_in_order_) PutOpenInOrder();
  while (open_count_ >= open_limit_ && oldest_open_ != kNoOutput &&
         oldest_open_ != id) {
    Close(oldest_open_);
  }
  Opened how = Opened::kFailed;
  std::int64_t end = 0;
  const platform::FileHandle file = OpenAtEnd(id, &how, &end, true);
  if (file == platform::kNoFile) {
    begun_ = kNoOutput;
    return how;
  }
  output.file = file;
  // Reopened, the file ends where the bytes written to it do.
  if (!output.was_open) output.end = end;
  output.was_open = true;
  ++open_count_;
  TouchOpen(id);
  NoteStart(id, &output, output.end + output.length);
  return how;
}

bool KeepingOutputFiles::Reopen(OutputId id) {
  OutputState& output = table_.At(id);
  if (output.file != platform::kNoFile) return true;
  if (open_count_ >= open_limit_ && !open_in_order_) PutOpenInOrder();
  while (open_count_ >= open_limit_ && oldest_open_ != kNoOutput &&
         oldest_open_ != id) {
    Close(oldest_open_);
  }
  Opened how = Opened::kFailed;
  std::int64_t end = 0;
  output.file = OpenAtEnd(id, &how, &end, true);
  if (output.file == platform::kNoFile) return false;
  ++open_count_;
  TouchOpen(id);
  return true;
}

// A record begins at start: noted where the buffer keeps its starts, or as
// the base when nothing is buffered. A record of no bytes begins where the
// next one does.
void KeepingOutputFiles::NoteStart(OutputId id, OutputState* output,
                                   std::int64_t start) {
  if (output->noted_start == start) return;
  output->noted_start = start;
  if (output->length == 0) {
    output->has_base = true;
    output->base_start = start;
    return;
  }
  if (Room(*output) < 4) {
    // Written out, the buffer is empty and the record begins at its end.
    if (WriteOut(id)) {
      output->has_base = true;
      output->base_start = start;
    }
    return;
  }
  ++output->start_count;
  Starts(*output)[0] = static_cast<std::uint32_t>(start - output->end);
}

char* KeepingOutputFiles::BeginRecord(OutputId id, std::uint32_t least,
                                      std::uint32_t* room) {
  *room = 0;
  OutputState& output = table_.At(id);
  if (begun_ == id) {
    begun_ = kNoOutput;
  } else if (output.stopped) {
    output.stop_is_last = false;
  } else {
    NoteStart(id, &output, output.end + output.length);
  }
  Use(id, &output);
  if (output.stopped) return nullptr;
  output.under_way = true;
  if (output.buffer == nullptr && least <= kLargestBuffer && !TakeBuffer(id)) {
    return nullptr;
  }
  if (output.buffer == nullptr) return nullptr;
  if (Room(output) < least) {
    if (least > output.capacity / 2 || !WriteOut(id)) return nullptr;
  }
  *room = Room(output);
  return output.buffer + output.length;
}

void KeepingOutputFiles::EndRecord(OutputId id, std::uint32_t formed) {
  OutputState& output = table_.At(id);
  output.length += formed;
  if (output.stopped || !output.under_way) return;
  output.under_way = false;
  // Whole in the file once nothing of it waits in the buffer.
  ++(output.length > 0 ? output.records_in_buffer : output.records_in_file);
}

std::int64_t KeepingOutputFiles::WrittenRecordsOf(OutputId id) {
  const OutputState& output = table_.At(id);
  return output.stopped ? output.records_in_file : output.records;
}

bool KeepingOutputFiles::TakeBuffer(OutputId id) {
  const std::size_t outputs =
      table_.Count() > 0 ? static_cast<std::size_t>(table_.Count()) : 1;
  // Shares as if there were 64 outputs at least, so that a few dozen never
  // need to take each other's.
  const std::size_t budget = Budget();
  std::size_t size = budget / (outputs > 64 ? outputs : 64);
  if (size > kLargestBuffer) size = kLargestBuffer;
  if (size < kSmallestBuffer) size = kSmallestBuffer;
  size &= ~static_cast<std::size_t>(7);
  if (buffered_ + size > budget) {
    if (!buffers_in_order_) PutBuffersInOrder();
    buffer_taken_at_ = clock_;
  }
  while (buffered_ + size > budget && oldest_buffer_ != kNoOutput &&
         oldest_buffer_ != id) {
    const OutputId oldest = oldest_buffer_;
    WriteOut(oldest);
    GiveBackBuffer(oldest);
  }
  if (buffered_ + size > budget) return false;
  OutputState& output = table_.At(id);
  output.buffer = static_cast<char*>(platform::Allocate(size));
  // Without a buffer, every write goes to the file as it comes.
  if (output.buffer == nullptr) return false;
  output.capacity = static_cast<std::uint32_t>(size);
  output.length = 0;
  output.start_count = 0;
  buffered_ += size;
  if (buffered_ > buffer_peak_) buffer_peak_ = buffered_;
  TouchBuffer(id);
  return true;
}

void KeepingOutputFiles::GiveBackBuffer(OutputId id) {
  OutputState& output = table_.At(id);
  if (output.buffer == nullptr) return;
  platform::Release(output.buffer);
  buffered_ -= output.capacity;
  output.buffer = nullptr;
  output.capacity = 0;
  output.length = 0;
  output.start_count = 0;
  UnlinkBuffer(id);
}

// The append stopped part-way: the record it stopped in is the last one
// that began at or before the end the file reached.
void KeepingOutputFiles::Stop(OutputId id) {
  char name[kPathBufferSize];
  OutputStopped(table_.NameOf(id, name));
  OutputState* output = &table_.At(id);
  std::int64_t reached = output->end;
  if (output->file != platform::kNoFile) {
    platform::SeekFile(output->file, 0, platform::SeekFrom::End, &reached);
    if (output->stale_end > 0) {
      // Over bytes a cut left: how far the write came is not known, so
      // none of it counts, and the file ends where it began.
      if (reached <= output->stale_end) reached = output->end;
      platform::SeekFile(output->file, reached, platform::SeekFrom::Begin);
      platform::TruncateFile(output->file);
    }
  }
  output->stale_end = 0;
  std::int64_t start = output->has_base ? output->base_start : output->end;
  bool any = output->has_base;
  std::int64_t newest = start;
  for (std::uint32_t i = output->start_count; i > 0; --i) {
    const std::int64_t at = output->end + Starts(*output)[i - 1];
    if (at <= reached) start = at;
    newest = at;
    any = true;
  }
  // The records that began from the one it stopped in on are not whole;
  // of them, those ended wait in the buffer, and the one under way does
  // not count yet. The records before them reached the file.
  std::int64_t from_stop = output->has_base && output->base_start >= start;
  for (std::uint32_t i = output->start_count; i > 0; --i) {
    from_stop += output->end + Starts(*output)[i - 1] >= start;
  }
  if (output->under_way && from_stop > 0) --from_stop;
  if (from_stop < output->records_in_buffer) {
    output->records_in_file += output->records_in_buffer - from_stop;
  }
  output->records_in_buffer = 0;
  output->stopped = true;
  output->base_start = start;
  output->stop_is_last = !any || start == newest;
  output->length = 0;
  output->start_count = 0;
}

// Writes count bytes at end: over the bytes a cut left first, then on past
// them, so that where a failing write stopped shows in the file's end.
bool KeepingOutputFiles::WriteAtEnd(OutputState* output, const void* bytes,
                                    std::uint32_t count) {
  if (output->stale_end > output->end) {
    const std::int64_t stale = output->stale_end - output->end;
    const std::uint32_t over =
        stale < count ? static_cast<std::uint32_t>(stale) : count;
    if (!platform::WriteFileAt(output->file, output->end, bytes, over)) {
      return false;
    }
    if (over == stale) output->stale_end = 0;
    bytes = static_cast<const char*>(bytes) + over;
    count -= over;
    if (count == 0) return true;
    return platform::WriteFileAt(output->file, output->end + over, bytes,
                                 count);
  }
  return platform::WriteFileAt(output->file, output->end, bytes, count);
}

bool KeepingOutputFiles::WriteOut(OutputId id) {
  OutputState& output = table_.At(id);
  if (output.stopped) return false;
  if (output.length > 0) {
    if (!Reopen(id)) {
      // The file cannot be opened again: what the buffer held is lost.
      Stop(id);
      GiveBackBuffer(id);
      return false;
    }
    TouchOpen(id);
    if (!WriteAtEnd(&output, output.buffer, output.length)) {
      Stop(id);
      GiveBackBuffer(id);
      return false;
    }
    // Records before the last one are whole on disk now; the last one is
    // under way where the buffer begins again.
    if (output.start_count > 0) {
      output.has_base = true;
      output.base_start = output.end + Starts(output)[0];
      output.start_count = 0;
    }
    output.end += output.length;
    output.length = 0;
    if (output.stale_end <= output.end) output.stale_end = 0;
    output.records_in_file += output.records_in_buffer;
    output.records_in_buffer = 0;
  }
  return true;
}

void KeepingOutputFiles::Write(OutputId id, const void* bytes,
                               std::uint32_t count) {
  OutputState& output = table_.At(id);
  if (output.stopped) return;
  if (output.buffer == nullptr && count <= kLargestBuffer / 2) TakeBuffer(id);
  if (output.buffer != nullptr && Room(output) >= count) {
    std::memcpy(output.buffer + output.length, bytes, count);
    output.length += count;
    return;
  }
  if (output.length > 0 && !WriteOut(id)) return;
  if (output.buffer != nullptr && Room(output) >= count) {
    std::memcpy(output.buffer + output.length, bytes, count);
    output.length += count;
    return;
  }
  if (!Reopen(id)) {
    Stop(id);
    return;
  }
  if (!WriteAtEnd(&output, bytes, count)) {
    Stop(id);
    GiveBackBuffer(id);
    return;
  }
  output.end += count;
  if (output.stale_end <= output.end) output.stale_end = 0;
}

bool KeepingOutputFiles::CutEnd(OutputId id, std::int64_t size) {
  OutputState& output = table_.At(id);
  // A record still whole in the buffer (bytes there after its start are
  // its own) is cut there; the start noted for it is where the next begins.
  if (!output.stopped && output.buffer != nullptr && size <= output.length) {
    output.length -= static_cast<std::uint32_t>(size);
    while (output.start_count > 0 && Starts(output)[0] > output.length) {
      --output.start_count;
    }
    if (output.records_in_buffer > 0) --output.records_in_buffer;
    return true;
  }
  WriteOut(id);
  if (output.stopped) {
    if (output.file != platform::kNoFile) {
      return CutStopped(&output, output.file);
    }
    platform::File file(OpenToCut(id));
    return file.IsOpen() && CutStopped(&output, file.Handle());
  }
  if (!Reopen(id)) return false;
  // The file holds what was written, end bytes: the cut moves its end
  // back, and the bytes after it are written over by what comes next or
  // cut off when the file is closed.
  if (output.end < size) return false;
  const std::int64_t end = output.end - size;
  if (output.end > output.stale_end) output.stale_end = output.end;
  output.end = end;
  output.start_count = 0;
  output.has_base = false;
  output.noted_start = -1;
  if (output.records_in_file > 0) --output.records_in_file;
  return true;
}

// Closes one file; its buffer stays unless bytes a cut left must go first.
void KeepingOutputFiles::Close(OutputId id) {
  OutputState& output = table_.At(id);
  if (output.file == platform::kNoFile) return;
  if (output.stale_end > 0 && WriteOut(id) && output.stale_end > output.end) {
    platform::SeekFile(output.file, output.end, platform::SeekFrom::Begin);
    platform::TruncateFile(output.file);
  }
  output.stale_end = 0;
  platform::CloseFile(output.file);
  output.file = platform::kNoFile;
  output.held_open = false;
  UnlinkOpen(id);
  --open_count_;
}

void KeepingOutputFiles::CloseAll() {
  for (OutputId id = 0; id < table_.Count(); ++id) {
    OutputState& output = table_.At(id);
    if (output.length > 0) WriteOut(id);
    if (output.stale_end > 0) {
      if (Reopen(id) && output.stale_end > output.end) {
        platform::SeekFile(output.file, output.end, platform::SeekFrom::Begin);
        platform::TruncateFile(output.file);
      }
      output.stale_end = 0;
    }
    Close(id);
    GiveBackBuffer(id);
  }
}

}  // namespace trlog
