#include "split/output_writers.h"

#include <cstdint>
#include <cstring>

#include "files/messages.h"
#include "files/path_derivation.h"
#include "format/header_line.h"
#include "format/record_format.h"
#include "platform/platform.h"
#include "split/output_names.h"
#include "split/scan/source_reader.h"

namespace trlog {
namespace {

const char* CreateFailedMessage(OutputKind kind) {
  switch (kind) {
    case OutputKind::kTagRecords: return messages::kTagFileCreateFailed;
    case OutputKind::kDirectionStream: return messages::kStreamFileCreateFailed;
    case OutputKind::kDescrambledCopy: return messages::kPlainFileCreateFailed;
  }
  return messages::kTagFileCreateFailed;
}

void WriteHeader(OutputFiles* files, OutputId output, OutputKind kind,
                 const char* header) {
  if (kind == OutputKind::kDescrambledCopy) {
    char copy[kPathBufferSize];
    UnscrambleHeaderCopy(copy, header);
    files->Write(output, copy, static_cast<std::uint32_t>(std::strlen(copy)));
  } else {
    files->Write(output, header,
                 static_cast<std::uint32_t>(std::strlen(header)));
  }
}

// Hands the pieces of data that stays in the source on to the output.
class OutputPieces : public PieceTaker {
 public:
  OutputPieces(OutputFiles* files, OutputId output)
      : files_(files), output_(output) {}
  bool TakePiece(const char* bytes, std::uint32_t count) override {
    files_->Write(output_, bytes, count);
    return true;
  }

 private:
  OutputFiles* files_;
  OutputId output_;
};

// The room a record's head is expected to take beside its data: a scan's
// heads take a dozen bytes or two.
constexpr std::uint32_t kHeadRoom = 24;

// A record for an output that is open: its head formed straight into the
// output's buffer, its data and tail copied after it. False when the
// policy gives no room for it, or its head is longer than a scan's: then
// it is laid out and written (WriteRecord).
bool FormRecordInRoom(OutputKind kind, const ScannedRecord& scanned,
                      OutputFiles* files, OutputId output) {
  if (scanned.data_source != nullptr) return false;
  std::uint32_t room_size = 0;
  std::uint32_t count = 0;
  const std::uint32_t tail = TailLengthOf(kind);
  if (const char* bytes = OutputBytesInSource(kind, scanned, &count)) {
    char* room = files->BeginRecord(output, count + tail, &room_size);
    if (room == nullptr) return false;
    std::memcpy(room, bytes, count);
    if (tail > 0) {
      room[count] = '\n';
      room[count + 1] = '\n';
    }
    files->EndRecord(output, count + tail);
    return true;
  }
  char* room = files->BeginRecord(
      output, kHeadRoom + scanned.data_length + tail, &room_size);
  if (room == nullptr) return false;
  const int head = FormOutputHead(kind, scanned.tag, scanned.direction,
                                  scanned.length_text, scanned.minute,
                                  scanned.second, room,
                                  room_size - scanned.data_length - tail);
  if (head < 0) {
    files->EndRecord(output, 0);
    return false;
  }
  char* at = room + head;
  std::memcpy(at, scanned.data, scanned.data_length);
  at += scanned.data_length;
  if (tail > 0) {
    at[0] = '\n';
    at[1] = '\n';
  }
  files->EndRecord(output,
                   static_cast<std::uint32_t>(head) + scanned.data_length + tail);
  return true;
}

// A laid out record to its output: in the room the policy gives when it
// fits there, else in three writes (head, data, tail). The data comes from
// scanned when that does not hold the data itself.
void WriteRecord(OutputFiles* files, OutputId output,
                 const RecordBytes& record, const ScannedRecord& scanned) {
  const bool held = scanned.data_source == nullptr;
  const std::int64_t size = record.Size();
  std::uint32_t room_size = 0;
  char* room = files->BeginRecord(
      output,
      held && size < (std::int64_t{1} << 31) ? static_cast<std::uint32_t>(size)
                                              : UINT32_MAX,
      &room_size);
  if (room != nullptr && held) {
    std::memcpy(room, record.head, record.head_length);
    std::memcpy(room + record.head_length, record.data, record.data_length);
    std::memcpy(room + record.head_length + record.data_length, kRecordTail,
                record.tail_length);
    files->EndRecord(output, static_cast<std::uint32_t>(size));
    return;
  }
  if (record.head_length > 0) {
    files->Write(output, record.head, record.head_length);
  }
  if (!held) {
    OutputPieces pieces(files, output);
    TakeRecordData(scanned, &pieces);
  } else {
    files->Write(output, record.data, record.data_length);
  }
  if (record.tail_length > 0) {
    files->Write(output, kRecordTail, record.tail_length);
  }
  files->EndRecord(output, 0);
}

// The output of a stream found by its name, without a table of streams.
[[gnu::noinline]] OutputId FindOutput(OutputKind kind, const char* source,
                    const ScannedRecord& scanned, OutputFiles* files,
                    bool* no_memory) {
  *no_memory = false;
  char name[kPathBufferSize];
  if (!FormatOutputName(name, kind, source, scanned.tag, scanned.direction)) {
    return kNoOutput;
  }
  const OutputId output = files->Find(name);
  *no_memory = output == kNoOutput;
  return output;
}

// The record laid out and written to its output, which is opened (and its
// directory made) when it does not take records: every record that the
// room of an open output does not take. Kept apart from SaveRecordTo, whose
// every call would otherwise set up its buffers.
[[gnu::noinline]] void SaveLaidOutRecord(OutputKind kind, const char* source,
                                         const ScannedRecord& scanned,
                                         const char* header, OutputFiles* files,
                                         RecordSink* sink, OutputId output) {
  RecordBytes record;
  const bool laid = LayOutRecord(kind, scanned.tag, scanned.direction,
                                 scanned.length_text, scanned.minute,
                                 scanned.second, scanned.data, &record);
  const bool formed = output != kNoOutput && laid;
  // An output that opens shows its directory is there, and making it would
  // only answer that it exists: the directory is made when the open fails,
  // and the open tried again. One open-or-create; only when it fails too
  // does the file's existence decide the message.
  // An output that is the source itself is one that cannot be created.
  Opened how = Opened::kFailed;
  if (formed) how = files->TakesRecords(output) ? Opened::kExisting : files->Open(output);
  if (how == Opened::kIsSource) {
    sink->Report(Problem::kOutputCreateFailed, 0, 0, CreateFailedMessage(kind));
    return;
  }
  if (how == Opened::kFailed) {
    char directory[kPathBufferSize];
    if (!ParseFilePath(directory, source, kOutputDirectory) ||
        !files->MakeDirectory(directory)) {
      sink->Report(Problem::kOutputDirectoryFailed, 0, 0,
                   messages::kOutputDirectoryFailed);
      return;
    }
    if (!formed) {
      sink->Report(Problem::kOutputCreateFailed, 0, 0,
                   CreateFailedMessage(kind));
      return;
    }
    how = files->Open(output);
    if (how == Opened::kFailed || how == Opened::kIsSource) {
      char name[kPathBufferSize];
      if (how == Opened::kIsSource ||
          !platform::PathExists(files->NameOf(output, name))) {
        sink->Report(Problem::kOutputCreateFailed, 0, 0,
                     CreateFailedMessage(kind));
      }
      return;
    }
  }
  if (how == Opened::kCreated) WriteHeader(files, output, kind, header);
  WriteRecord(files, output, record, scanned);
}

}  // namespace

void SaveTagRecord(const char* source, const ScannedRecord& record,
                   const char* header, OutputFiles* files,
                   RecordSink* sink) {
  SaveRecordTo(OutputKind::kTagRecords, source, record, header, files, sink,
               nullptr);
}

void SaveDirectionStream(const char* source, const ScannedRecord& record,
                         const char* header, OutputFiles* files,
                         RecordSink* sink) {
  SaveRecordTo(OutputKind::kDirectionStream, source, record, header, files,
               sink, nullptr);
}

void SaveDescrambledRecord(const char* source, const ScannedRecord& record,
                           const char* header, OutputFiles* files,
                           RecordSink* sink) {
  SaveRecordTo(OutputKind::kDescrambledCopy, source, record, header, files,
               sink, nullptr);
}

bool FormatOutputName(char (&name)[kPathBufferSize], OutputKind kind,
                      const char* source, const char* tag,
                      const char* direction) {
  switch (kind) {
    case OutputKind::kTagRecords:
      return ParseFilePath(name, source, kTagFile, tag);
    case OutputKind::kDirectionStream:
      return ParseFilePath(name, source, kTagDirectionFile, tag, direction);
    case OutputKind::kDescrambledCopy:
      return ParseFilePath(name, source, kDescrambledFile);
  }
  return false;
}

bool SaveRecordTo(OutputKind kind, const char* source,
                  const ScannedRecord& scanned, const char* header,
                  OutputFiles* files, RecordSink* sink, OutputNames* names,
                  OutputId* output_of) {
  bool no_memory = false;
  const OutputId output =
      names != nullptr
          ? names->Find(scanned, files, &no_memory)
          : FindOutput(kind, source, scanned, files, &no_memory);
  if (output_of != nullptr) *output_of = output;
  if (no_memory) {
    // The outputs cannot be kept track of: the split ends as when the
    // source cannot be read.
    sink->Report(Problem::kRecoveryReadFailed, 0, 0,
                 messages::kRecoveryReadFailed);
    return false;
  }
  // An output that takes records takes this one at once.
  if (output != kNoOutput && files->TakesRecords(output) &&
      FormRecordInRoom(kind, scanned, files, output)) {
    return true;
  }
  SaveLaidOutRecord(kind, source, scanned, header, files, sink, output);
  return true;
}

}  // namespace trlog
