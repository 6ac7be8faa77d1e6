// A temporary file of fixed-size slots, read and written at any place, with
// its recent blocks held in memory: the HTML page's table of records and the
// records' texts, which may be larger than memory should hold.
#ifndef TRC_EXPORT_SLOT_FILE_H
#define TRC_EXPORT_SLOT_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace trc {

class SlotFile {
 public:
  SlotFile() = default;
  SlotFile(const SlotFile&) = delete;
  SlotFile& operator=(const SlotFile&) = delete;
  ~SlotFile();

  // Makes the file in the temporary directory, named after what; false with
  // the message for standard error in *error.
  bool Create(const char* what, std::string* error);

  bool Put(std::int64_t offset, const void* bytes, std::size_t count);
  // False where nothing was written yet (past the end), or on a failure.
  bool Get(std::int64_t offset, void* bytes, std::size_t count);
  // Writes the held blocks to the file; false once a write failed.
  bool Flush();

 private:
  // Blocks held: each file block has one place among them (its number
  // modulo kHeld), written back when another block takes the place.
  static constexpr std::size_t kBlockSize = 4096;
  static constexpr std::size_t kHeld = 128;
  struct Block {
    std::int64_t number = -1;
    bool dirty = false;
  };

  char* Load(std::int64_t number);
  bool WriteBack(std::size_t place);
  bool Seek(std::int64_t offset);

  std::string path_;
  std::FILE* file_ = nullptr;
  std::vector<Block> blocks_;
  std::vector<char> bytes_;   // kHeld blocks of kBlockSize
  std::int64_t size_ = 0;     // the end of the bytes put
  std::int64_t in_file_ = 0;  // the end of the bytes written to the file
  bool failed_ = false;
};

}  // namespace trc

#endif  // TRC_EXPORT_SLOT_FILE_H
