#include "split/output_writers.h"

#include <cstring>

#include "files/error_log.h"
#include "files/messages.h"
#include "files/path_derivation.h"
#include "platform/platform.h"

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

void WriteRecord(OutputFiles* files, platform::FileHandle file,
                 const RecordBytes& record) {
  if (record.head_length > 0) {
    files->Write(file, record.head, record.head_length);
  }
  files->Write(file, record.data, record.data_length);
  if (record.tail_length > 0) {
    files->Write(file, kRecordTail, record.tail_length);
  }
}

}  // namespace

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

void SaveRecord(OutputKind kind, const char* source, const char* tag,
                const char* direction, const char* length_text,
                const char* minute, const char* second, const char* data,
                const char* header, OutputFiles* files) {
  char name[kPathBufferSize];
  RecordBytes record;
  const bool formed =
      FormatOutputName(name, kind, source, tag, direction) &&
      LayOutRecord(kind, tag, direction, length_text, minute, second, data,
                   &record);

  // An output that opens shows its directory is there, and making it would
  // only answer that it exists: the directory is made when the open fails,
  // and the open tried again. One open-or-create; only when it fails too
  // does the file's existence decide the message.
  bool created = false;
  platform::FileHandle output =
      formed ? files->OpenForAppend(name, &created) : platform::kNoFile;
  if (output == platform::kNoFile) {
    char directory[kPathBufferSize];
    if (!ParseFilePath(directory, source, kOutputDirectory) ||
        !files->MakeDirectory(directory)) {
      WriteErrorLog(messages::kOutputDirectoryFailed, source);
      return;
    }
    if (!formed) {
      WriteErrorLog(CreateFailedMessage(kind), source);
      return;
    }
    output = files->OpenForAppend(name, &created);
    if (output == platform::kNoFile) {
      if (!platform::PathExists(name)) {
        WriteErrorLog(CreateFailedMessage(kind), source);
      }
      return;
    }
  }
  if (created) WriteHeader(files, output, kind, header);
  WriteRecord(files, output, record);
  files->Release(output);
}

void SaveTagRecord(const char* source, const char* tag, const char* direction,
                   const char* length_text, const char* minute,
                   const char* second, const char* data, const char* header) {
  ReopeningOutputFiles files;
  SaveRecord(OutputKind::kTagRecords, source, tag, direction, length_text,
             minute, second, data, header, &files);
}

void SaveDirectionStream(const char* source, const char* tag,
                         const char* direction, const char* length_text,
                         const char* data, const char* header) {
  ReopeningOutputFiles files;
  SaveRecord(OutputKind::kDirectionStream, source, tag, direction, length_text,
             "", "", data, header, &files);
}

void SaveDescrambledRecord(const char* source, const char* tag,
                           const char* direction, const char* length_text,
                           const char* minute, const char* second,
                           const char* data, const char* header) {
  ReopeningOutputFiles files;
  SaveRecord(OutputKind::kDescrambledCopy, source, tag, direction,
             length_text, minute, second, data, header, &files);
}

}  // namespace trlog
