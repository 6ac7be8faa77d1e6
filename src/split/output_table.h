// The outputs of one split by name: a hash table with probing over what the
// output policies keep of each output (its handle, its buffer, a stopped
// append), every block from the platform's allocator. An output is found
// by its name in one probe and afterwards by its number alone.
#ifndef TRLOG_SPLIT_OUTPUT_TABLE_H
#define TRLOG_SPLIT_OUTPUT_TABLE_H

#include <cstddef>
#include <cstdint>

#include "base/bounded_text.h"
#include "platform/platform.h"

namespace trlog {

// An output of one split: its place in the table, valid for the split.
using OutputId = std::int32_t;
constexpr OutputId kNoOutput = -1;

// What a policy keeps of one output. Plain data: a new one is all zeros but
// for its name and its handle (kNoFile).
struct OutputState {
  // What every record uses comes first, in one cache line.
  platform::FileHandle file;  // kNoFile while not open
  // Written, not yet handed to the system: length bytes of a buffer of
  // capacity; the starts of the records that began in it, as offsets from
  // end, fill its top downwards (start_count of them).
  char* buffer;
  // The file's size as far as it was written: where buffer goes.
  std::int64_t end;
  std::uint32_t length;
  std::uint32_t capacity;
  std::uint32_t start_count;
  std::uint32_t name_at;  // of its name in the table's names
  // The start noted last (-1: none since the starts were let go), which a
  // record of no bytes shares with the next.
  std::int64_t noted_start;
  // When a record last began on it, by the policy's clock.
  std::uint64_t used;
  bool has_base;
  // An append that stopped part-way stops the output for the split;
  // stop_is_last while no record was handed to the output after the one
  // it stopped in.
  bool stopped;
  bool stop_is_last;
  bool known_other;  // found to be another file than the split's source
  bool was_open;     // opened before in this split: end is known
  bool name_in_directory;  // its name is kept without the table's directory
  // For the keeping policy: held open to the end of the split, out of the
  // list of open files that are let go.
  bool held_open;
  // The record that was under way where buffer begins (has_base), which a
  // write that stops part-way may have stopped in. Once the output is
  // stopped: where the record began that it stopped in.
  std::int64_t base_start;
  // Where the file ends when a cut left bytes after end (0: none left):
  // they are written over, or cut off when the file is closed.
  std::int64_t stale_end;
  // The policy's lists of open handles and of buffers, most recently used
  // first once the policy keeps them in order (kNoOutput ends them).
  OutputId open_newer, open_older;
  OutputId buffer_newer, buffer_older;
  std::uint32_t hash;  // of its key
  // Records the split handed to it, less those it took back.
  std::int64_t records;
  // For the keeping policy: records whose bytes are all in the file, and
  // records ended whose last bytes wait in the buffer; under_way between
  // the start of a record and its end.
  std::int64_t records_in_file;
  std::int64_t records_in_buffer;
  bool under_way;
};

class OutputTable {
 public:
  OutputTable() = default;
  OutputTable(const OutputTable&) = delete;
  OutputTable& operator=(const OutputTable&) = delete;
  ~OutputTable();

  // The output of this name, as the system's file names fold case, added
  // when new. kNoOutput when the name does not fit a path or the table
  // cannot grow (no memory).
  OutputId Find(const char* name);

  OutputState& At(OutputId id) {
    return chunks_[id >> kChunkShift][id & (kChunkSize - 1)];
  }
  // The output's name, formed in name when the table keeps only its part
  // after the directory all outputs share.
  const char* NameOf(OutputId id, char (&name)[kPathBufferSize]) const;
  std::int32_t Count() const { return count_; }

 private:
  const OutputState& At(OutputId id) const {
    return chunks_[id >> kChunkShift][id & (kChunkSize - 1)];
  }
  bool Add(const char* name, std::size_t length, std::uint32_t hash);
  bool GrowIndex();

  static constexpr int kChunkShift = 10;
  static constexpr std::int32_t kChunkSize = 1 << kChunkShift;
  static constexpr int kNameChunkShift = 16;
  static constexpr std::uint32_t kNameChunkSize = 1u << kNameChunkShift;

  // Outputs in chunks that never move, so a reference stays good as the
  // table grows.
  OutputState** chunks_ = nullptr;
  std::size_t chunk_count_ = 0;
  std::int32_t count_ = 0;
  // The directory of the first output's name (up to its last separator):
  // names in it are kept without it.
  char directory_[kPathBufferSize] = {};
  std::size_t directory_length_ = 0;
  // The names, each with its zero, in chunks of kNameChunkSize.
  char** names_ = nullptr;
  std::size_t name_chunk_count_ = 0;  // room for chunks
  std::size_t names_made_ = 0;        // chunks allocated
  std::uint32_t name_used_ = 0;  // in the last chunk
  // Output + 1 by hash, linear probing; 0 is free. Three quarters full at
  // most.
  std::int32_t* index_ = nullptr;
  std::uint32_t index_size_ = 0;
};

// The key of an output's name: the name as the system's file names fold
// case (upper-cased on Windows, as it is natively), in key. False when it
// does not fit.
bool OutputKeyOf(const char* name, char (&key)[kPathBufferSize]);

}  // namespace trlog

#endif  // TRLOG_SPLIT_OUTPUT_TABLE_H
