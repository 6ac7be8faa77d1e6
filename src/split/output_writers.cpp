#include "split/output_writers.h"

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

void WriteHeader(OutputFiles* files, platform::FileHandle file,
                 OutputKind kind, const char* header) {
  if (kind == OutputKind::kDescrambledCopy) {
    char copy[kPathBufferSize];
    UnscrambleHeaderCopy(copy, header);
    files->Write(file, copy, static_cast<std::uint32_t>(std::strlen(copy)));
  } else {
    files->Write(file, header, static_cast<std::uint32_t>(std::strlen(header)));
  }
}

// Hands the pieces of data that stays in the source on to the output.
class OutputPieces : public PieceTaker {
 public:
  OutputPieces(OutputFiles* files, platform::FileHandle file)
      : files_(files), file_(file) {}
  bool TakePiece(const char* bytes, std::uint32_t count) override {
    files_->Write(file_, bytes, count);
    return true;
  }

 private:
  OutputFiles* files_;
  platform::FileHandle file_;
};

// The record's data comes from scanned when that does not hold the data
// itself.
void WriteRecord(OutputFiles* files, platform::FileHandle file,
                 const RecordBytes& record, const ScannedRecord& scanned) {
  if (record.head_length > 0) {
    files->Write(file, record.head, record.head_length);
  }
  if (scanned.data_source != nullptr) {
    OutputPieces pieces(files, file);
    TakeRecordData(scanned, &pieces);
  } else {
    files->Write(file, record.data, record.data_length);
  }
  if (record.tail_length > 0) {
    files->Write(file, kRecordTail, record.tail_length);
  }
}

// Copies text without its zero to out when it is at most limit bytes;
// null when longer.
char* AppendShort(char* out, const char* text, int limit) {
  for (int i = 0; text[i] != '\0'; ++i) {
    if (i == limit) return nullptr;
    *out++ = text[i];
  }
  return out;
}

// The line of a tag record, "<direction>-<length text>-<minute>:<second>\n",
// formed as LayOutRecord forms it when every text is as short as the scan
// gives it; -1 when one is longer.
int ShortRecordLine(const ScannedRecord& record, char (&line)[64]) {
  char* out = AppendShort(line, record.direction, 8);
  if (out != nullptr) *out++ = '-';
  if (out != nullptr) out = AppendShort(out, record.length_text, 16);
  if (out != nullptr) *out++ = '-';
  if (out != nullptr) out = AppendShort(out, record.minute, 8);
  if (out != nullptr) *out++ = ':';
  if (out != nullptr) out = AppendShort(out, record.second, 8);
  if (out == nullptr) return -1;
  *out++ = '\n';
  return static_cast<int>(out - line);
}

// Two digits, as "%02d" gives the value of a minute or second of 0 to 99.
bool IsTwoDigits(const char* text) {
  return text[0] >= '0' && text[0] <= '9' && text[1] >= '0' &&
         text[1] <= '9' && text[2] == '\0';
}

// Digits without a leading zero, as "%d" gives a length.
bool IsPlainNumber(const char* text) {
  if (text[0] < '0' || text[0] > '9' || (text[0] == '0' && text[1] != '\0')) {
    return false;
  }
  for (int i = 1; text[i] != '\0'; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// The record head of the descrambled copy, formed as LayOutRecord forms it
// when the scan's texts already read as the head writes its values (a
// plain length, a time of two digits each); -1 otherwise.
int ShortCopyHead(const ScannedRecord& record, char (&head)[64]) {
  if (!IsPlainNumber(record.length_text) || !IsTwoDigits(record.minute) ||
      !IsTwoDigits(record.second)) {
    return -1;
  }
  char* out = head;
  *out++ = static_cast<char>(kMarkerFirst);
  *out++ = static_cast<char>(kMarkerSecond);
  out = AppendShort(out, record.tag, 8);
  if (out != nullptr) out = AppendShort(out, record.direction, 8);
  if (out != nullptr) *out++ = '-';
  if (out != nullptr) out = AppendShort(out, record.length_text, 16);
  if (out == nullptr) return -1;
  *out++ = '-';
  *out++ = record.minute[0];
  *out++ = record.minute[1];
  *out++ = ':';
  *out++ = record.second[0];
  *out++ = record.second[1];
  *out++ = '\n';
  return static_cast<int>(out - head);
}

// A record held in the scan's buffer, for an output the keeping policy
// holds in this generation, gathered straight into its buffer; false when
// it goes the general way (texts longer than a scan's, or a copy's texts
// that its head writes otherwise).
bool AppendKeptDirectly(OutputKind kind, const ScannedRecord& scanned,
                        OutputFiles* files, const OutputNames::Output& known) {
  if (scanned.data_source != nullptr || known.generation == 0 || known.generation != files->Generation()) {
    return false;
  }
  KeepingOutputFiles* keeping = files->Keeping();
  if (keeping == nullptr) return false;
  // The scan's data length is the value of its length text.
  if (kind == OutputKind::kDirectionStream) {
    keeping->AppendKeptInline(known.file, nullptr, 0, scanned.data,
                              scanned.data_length, 0);
    return true;
  }
  char line[64];
  const int length = kind == OutputKind::kDescrambledCopy
                         ? ShortCopyHead(scanned, line)
                         : ShortRecordLine(scanned, line);
  if (length < 0) return false;
  keeping->AppendKeptInline(known.file, line,
                            static_cast<std::uint32_t>(length), scanned.data,
                            scanned.data_length, 2);
  return true;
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

void SaveRecordTo(OutputKind kind, const char* source,
                  const ScannedRecord& scanned, const char* header,
                  OutputFiles* files, RecordSink* sink, OutputNames* names) {
  OutputNames::Output* known =
      names != nullptr ? names->Find(scanned.tag, scanned.direction) : nullptr;
  if (known != nullptr && AppendKeptDirectly(kind, scanned, files, *known)) {
    return;
  }
  RecordBytes record;
  const bool laid = LayOutRecord(kind, scanned.tag, scanned.direction,
                                 scanned.length_text, scanned.minute,
                                 scanned.second, scanned.data, &record);
  // An output the policy still keeps from the last record is taken up
  // again by its handle.
  if (known != nullptr && laid && known->generation != 0 &&
      known->generation == files->Generation()) {
    KeepingOutputFiles* keeping = files->Keeping();
    if (scanned.data_source == nullptr && keeping != nullptr) {
      keeping->AppendKeptInline(known->file, record.head, record.head_length,
                                record.data, record.data_length,
                                record.tail_length);
    } else {
      files->ResumeAppend(known->file);
      WriteRecord(files, known->file, record, scanned);
      files->Release(known->file);
    }
    return;
  }
  char formed_name[kPathBufferSize];
  const char* name = known != nullptr ? known->name : formed_name;
  const bool formed =
      (known != nullptr ||
       FormatOutputName(formed_name, kind, source, scanned.tag,
                        scanned.direction)) &&
      laid;

  // An output that opens shows its directory is there, and making it would
  // only answer that it exists: the directory is made when the open fails,
  // and the open tried again. One open-or-create; only when it fails too
  // does the file's existence decide the message.
  // An output that is the source itself is one that cannot be created.
  Opened how = Opened::kFailed;
  platform::FileHandle output =
      formed ? files->OpenForAppend(name, &how) : platform::kNoFile;
  if (how == Opened::kIsSource) {
    sink->Report(Problem::kOutputCreateFailed, 0, 0, CreateFailedMessage(kind));
    return;
  }
  if (output == platform::kNoFile) {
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
    output = files->OpenForAppend(name, &how);
    if (output == platform::kNoFile) {
      if (how == Opened::kIsSource || !platform::PathExists(name)) {
        sink->Report(Problem::kOutputCreateFailed, 0, 0,
                     CreateFailedMessage(kind));
      }
      return;
    }
  }
  if (how == Opened::kCreated) WriteHeader(files, output, kind, header);
  WriteRecord(files, output, record, scanned);
  files->Release(output);
  if (known != nullptr) {
    known->file = output;
    known->generation = files->Generation();
  }
}

}  // namespace trlog
