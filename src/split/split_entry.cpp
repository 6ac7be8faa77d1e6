// TrSplitFile: checks the recording and its header line, then splits it.
#include "split/split_entry.h"

#include <cstring>

#include "files/error_log.h"
#include "files/messages.h"
#include "files/path_derivation.h"
#include "platform/platform.h"
#include "base/bounded_text.h"
#include "split/record_layout.h"
#include "split/scan/record_scanner.h"
#include "split/scan/source_reader.h"
#include "split/split_sink.h"
#include "trlog.h"

namespace trlog {

void ReadRecordingHeader(platform::FileHandle file, RecordingHeader* header) {
  char first_block[kFirstBlockSize];
  std::memset(first_block, 0, sizeof first_block);
  std::memset(header, 0, sizeof *header);
  std::uint32_t got = 0;
  platform::ReadFile(file, first_block, sizeof first_block, &got);
  header->length = FindHeaderLength(first_block, got);
  std::memcpy(header->text, first_block,
              static_cast<std::size_t>(header->length));
  header->flag_found =
      FindScramblingFlag(first_block, got, &header->scrambling_flag);
}

// The source's observer hears of the problems the entry logs as well.
static void Report(OutputFiles* files, RecordSink* observer, Problem problem,
                   const char* message, const char* source_path) {
  if (!files->HoldLogEntry(message)) WriteErrorLog(message, source_path);
  if (observer) observer->Report(problem, 0, 0, message);
}

// How the split opens its source, for the header and again for the scan.
static platform::OpenOptions SourceOptions(const OutputFiles* files) {
  platform::OpenOptions options;
  options.access = files->SourceAccess();
  options.share = platform::Share::ReadWrite;
  options.disposition = platform::Disposition::OpenExisting;
  options.random_access_hint = true;
  return options;
}

void SplitRecords(platform::FileHandle file, const char* source,
                  const char* header, int header_length, int split_mode,
                  int scrambling_flag, OutputFiles* files,
                  RecordSink* observer, std::int64_t source_end) {
  const SplitPlan plan = PlanOfSplitMode(split_mode);
  SplitSink sink(source, header, plan.kind, scrambling_flag, files, observer);
  platform::FileIdentity identity;
  if (platform::IdentifyFile(file, &identity)) files->SetSource(identity);
  SourceReader reader(file, scrambling_flag == kScrambled);
  reader.SetEnd(source_end);
  if (!reader.IsUsable()) {
    sink.Report(Problem::kRecoveryReadFailed, 0, 0,
                messages::kRecoveryReadFailed);
    return;
  }
  ScanRecords(&reader, header_length, plan.read_time, &sink);
}

int SplitFile(char* source_path, int split_mode, OutputFiles* files,
              RecordSink* observer, const SplitPlacement& placement) {
  if (source_path == nullptr) return 0;
  // The path the outputs and the log are named by.
  char placed[kPathBufferSize];
  char* named = source_path;
  if (placement.placed != nullptr) {
    if (std::strlen(placement.placed) >= sizeof placed) return 0;
    std::strcpy(placed, placement.placed);
    named = placed;
  }
  // A name that does not fit would name another file once cut: it names no
  // file, and the existence test fails as for a missing one.
  char name[kPathBufferSize];
  if (!ParseFilePath(name, source_path, kSourceFile) ||
      !platform::PathExists(name)) {
    Report(files, observer, Problem::kSourceMissing, messages::kSourceMissing,
           named);
    return 0;
  }
  platform::File file(platform::OpenFile(name, SourceOptions(files)));
  if (!file.IsOpen()) {
    Report(files, observer, Problem::kSourceOpenFailed, messages::kSourceOpenFailed,
           named);
    return 0;
  }

  RecordingHeader header;
  ReadRecordingHeader(file.Handle(), &header);
  if (header.length == 0) {
    Report(files, observer, Problem::kHeaderIncomplete, messages::kHeaderIncomplete,
           named);
    return 0;
  }
  if (!header.flag_found) {
    Report(files, observer, Problem::kScramblingFlagMissing,
           messages::kScramblingFlagMissing,
           named);
  }

  // The scan reads the recording through an open of its own, under the
  // name as the outputs' names take it.
  platform::UpperCasePath(source_path);
  if (named != source_path) platform::UpperCasePath(named);
  platform::File scanned;
  if (ParseFilePath(name, source_path, kSourceFile)) {
    scanned.Reset(platform::OpenFile(name, SourceOptions(files)));
  }
  if (!scanned.IsOpen()) {
    Report(files, observer, Problem::kSourceOpenFailed, messages::kSourceOpenFailed,
           named);
    return 1;
  }
  SplitRecords(scanned.Handle(), named, header.text, header.length,
               split_mode, header.scrambling_flag, files, observer,
               placement.source_end);
  return 1;
}

}  // namespace trlog

extern "C" int TRLOG_CALL TrSplitFile(char* source_path, int split_mode) {
  trlog::ReopeningOutputFiles files;
  return trlog::SplitFile(source_path, split_mode, &files, nullptr);
}
