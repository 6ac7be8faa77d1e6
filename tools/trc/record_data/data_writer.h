// trc cat's writer: the data of the chosen records to standard output, as
// its bytes or, for sent data, as the lines typed; and trc cat of a whole
// recording at once.
#ifndef TRC_DATA_WRITER_H
#define TRC_DATA_WRITER_H

#include <map>
#include <memory>
#include <string>

#include "cli/arguments.h"
#include "read/open_recording.h"
#include "read/recording_reader.h"
#include "read/session_facts.h"
#include "read/text_encoding.h"
#include "screen/typed_input.h"

namespace trc {

// Writes the data of the records filter takes, session facts only when
// their tag is asked for.
class DataWriter : public EntryHandler {
 public:
  explicit DataWriter(const RecordFilter& filter) : filter_(filter) {}

  // Writes sent data as the lines typed (one TypedInput per tag) rather
  // than as its bytes.
  void WriteTyped(Encoding encoding) {
    typed_ = true;
    encoding_ = encoding;
  }

  bool HandleEntry(const RecordEntry& entry) override {
    if (!entry.has_record || entry.damage.dropped) return true;
    if (!filter_.Takes(entry)) return true;
    // Session facts only when their tag is asked for.
    if (filter_.any_tag && IsSessionFacts(entry)) return true;
    if (typed_ && entry.direction == "S") {
      std::unique_ptr<TypedInput>& input = inputs_[entry.tag];
      if (!input) input.reset(new TypedInput(encoding_));
      entry.ForEachPiece([&](const char* bytes, std::size_t count) {
        input->Feed(bytes, count, [this](const std::string& line) {
          WriteLine(line);
        });
        return !failed_;
      });
      return !failed_;
    }
    if (!WriteEntryData(entry, stdout)) {
      failed_ = true;
      return false;
    }
    return true;
  }

  // Writes the typed lines not yet ended.
  void Finish() {
    for (auto& input : inputs_) {
      input.second->Finish([this](const std::string& line) { WriteLine(line); });
    }
  }

  bool failed() const { return failed_; }

 private:
  void WriteLine(const std::string& line) {
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
        std::fputc('\n', stdout) == EOF) {
      failed_ = true;
    }
  }

  RecordFilter filter_;
  bool failed_ = false;
  bool typed_ = false;
  Encoding encoding_ = Encoding::kUtf8;
  std::map<std::string, std::unique_ptr<TypedInput>> inputs_;
};

// trc cat of the recording at path ("-": standard input), read to its end:
// checks the tags --tag of arguments names, and writes sent data as the
// lines typed where --typed, --raw and a terminal say so. Returns trc
// cat's exit status.
int WriteRecordData(const char* command, const std::string& path,
                    const Arguments& arguments, const RecordFilter& filter);

}  // namespace trc

#endif  // TRC_DATA_WRITER_H
