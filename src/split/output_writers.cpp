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

platform::OpenOptions OutputOpenOptions(platform::Disposition disposition) {
  platform::OpenOptions options;
  options.access = platform::Access::ReadWrite;
  options.share = platform::Share::ReadWrite;
  options.disposition = disposition;
  options.random_access_hint = true;
  return options;
}

void WriteHeader(platform::FileHandle file, OutputKind kind,
                 const char* header) {
  if (kind == OutputKind::kDescrambledCopy) {
    char copy[kPathBufferSize];
    UnscrambleHeaderCopy(copy, header);
    platform::WriteFile(file, copy, static_cast<std::uint32_t>(std::strlen(copy)));
  } else {
    platform::WriteFile(file, header,
                        static_cast<std::uint32_t>(std::strlen(header)));
  }
}

void WriteRecord(platform::FileHandle file, const RecordBytes& record) {
  if (record.head_length > 0) {
    platform::WriteFile(file, record.head, record.head_length);
  }
  platform::WriteFile(file, record.data, record.data_length);
  if (record.tail_length > 0) {
    platform::WriteFile(file, kRecordTail, record.tail_length);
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
                const char* header) {
  char path[kPathBufferSize];
  if (!ParseFilePath(path, source, kOutputDirectory) ||
      platform::MakeDirectory(path) ==
          platform::MakeDirectoryResult::Failed) {
    WriteErrorLog(messages::kOutputDirectoryFailed, source);
    return;
  }

  RecordBytes record;
  if (!FormatOutputName(path, kind, source, tag, direction) ||
      !LayOutRecord(kind, tag, direction, length_text, minute, second, data,
                    &record)) {
    WriteErrorLog(CreateFailedMessage(kind), source);
    return;
  }

  platform::File output;
  if (!platform::PathExists(path)) {
    output.Reset(platform::OpenFile(
        path, OutputOpenOptions(platform::Disposition::CreateNew)));
    if (!output.IsOpen()) {
      WriteErrorLog(CreateFailedMessage(kind), source);
      return;
    }
    WriteHeader(output.Handle(), kind, header);
  } else {
    output.Reset(platform::OpenFile(
        path, OutputOpenOptions(platform::Disposition::OpenExisting)));
    if (!output.IsOpen()) return;
    platform::SeekFile(output.Handle(), 0, platform::SeekFrom::End);
  }
  WriteRecord(output.Handle(), record);
}

void SaveTagRecord(const char* source, const char* tag, const char* direction,
                   const char* length_text, const char* minute,
                   const char* second, const char* data, const char* header) {
  SaveRecord(OutputKind::kTagRecords, source, tag, direction, length_text,
             minute, second, data, header);
}

void SaveDirectionStream(const char* source, const char* tag,
                         const char* direction, const char* length_text,
                         const char* data, const char* header) {
  SaveRecord(OutputKind::kDirectionStream, source, tag, direction, length_text,
             "", "", data, header);
}

void SaveDescrambledRecord(const char* source, const char* tag,
                           const char* direction, const char* length_text,
                           const char* minute, const char* second,
                           const char* data, const char* header) {
  SaveRecord(OutputKind::kDescrambledCopy, source, tag, direction,
             length_text, minute, second, data, header);
}

}  // namespace trlog
