// trc export --format asciicast: the recording as an asciicast v2 file, a
// header line and one event line per record, written as it is read.
#include <cstddef>
#include <string>

#include "cli/arguments.h"
#include "cli/json.h"
#include "export/asciicast_writer.h"
#include "export/export_formats.h"
#include "export/output_target.h"
#include "read/open_recording.h"
#include "read/record_time.h"
#include "read/recording_reader.h"
#include "read/session_facts.h"

namespace trc {
namespace {

class FileSink : public CastSink {
 public:
  explicit FileSink(BlockWriter& writer) : writer_(writer) {}
  bool Write(const char* bytes, std::size_t count) override {
    return writer_.Write(bytes, count);
  }
  // Escapes straight into the output's block when the text fits one.
  bool WriteJson(const char* utf8, std::size_t count) override {
    const std::size_t most = JsonTextCapacity(count);
    if (most > BlockWriter::kBlockSize) return CastSink::WriteJson(utf8, count);
    char* room = writer_.Room(most);
    if (room == nullptr) return false;
    writer_.Used(WriteJsonText(utf8, count, room));
    return true;
  }

 private:
  BlockWriter& writer_;
};

}  // namespace

int ExportAsciicast(const Arguments& arguments, const SessionOptions& session) {
  const char* command = "export";
  int status = 0;
  const std::string& path = arguments.operands[0];
  Recording recording;
  std::string note;
  SessionSetup setup;
  RecordingTimes times;
  if (!OpenSession(command, arguments, session, &recording, &note, &setup,
                   &status, &times)) {
    return status;
  }

  ExportOutput output(arguments);
  if (!output.Open(&status)) return status;
  output.Write(CastHeader(recording, setup.columns, setup.rows));
  FileSink sink(output.writer());
  // Typed input may hold passwords: only with --input.
  CastWriter writer(&sink, setup, TrueClock(times), arguments.Has("--input"));
  ScanSummary summary =
      recording.Scan(recording.records_start(), ScanOptions(), &writer);
  const bool whole = !summary.stopped && writer.Finish();
  if (!output.Finish(&status, whole)) return status;
  return ScanStatus(command, path, summary, note);
}

}  // namespace trc
