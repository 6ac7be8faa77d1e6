#include "split/split_sink.h"

#include "files/error_log.h"
#include "files/messages.h"
#include "base/bounded_text.h"
#include "split/output_writers.h"

namespace trlog {

bool SplitSink::TakeRecord(const ScannedRecord& record) {
  // A descrambled copy of a recording that is not scrambled is not made.
  if (kind_ == OutputKind::kDescrambledCopy && !scrambled_) {
    char message[kPathBufferSize + 64];
    FormatBounded(message, sizeof message, messages::kSourceNotScrambled,
                  source_);
    Report(Problem::kNotScrambled, 0, 0, message);
    return false;
  }
  // Asked once a stretch of the source, not for every small record.
  if (record.offset >= next_stop_check_) {
    if (files_->StopBeforeRecord(record.offset)) return false;
    next_stop_check_ = record.offset + kStopCheckBytes;
  }
  OutputId output = kNoOutput;
  if (!SaveRecordTo(kind_, source_, record, header_, files_, this, &names_,
                    &output)) {
    return false;
  }
  if (output != kNoOutput) files_->CountRecord(output, 1);
  if (observer_ && (observer_hears_records_ || output == kNoOutput)) {
    observer_->TakeRecord(record);
  }
  return true;
}

bool SplitSink::WithdrawRecord(const ScannedRecord& record) {
  bool no_memory = false;
  const OutputId output =
      names_.Find(record.tag, record.direction, files_, &no_memory);
  RecordBytes bytes;
  const bool cut = output != kNoOutput &&
                   LayOutRecord(kind_, record.tag, record.direction,
                                record.length_text, record.minute,
                                record.second, nullptr, &bytes) &&
                   files_->CutEnd(output, bytes.Size());
  if (cut) files_->CountRecord(output, -1);
  if (cut && observer_ && observer_hears_records_) {
    observer_->WithdrawRecord(record);
  }
  return cut;
}

void SplitSink::Report(Problem problem, int record_number, int bytes,
                       const char* message) {
  if (files_->HoldLogEntry(message)) {
    // Held: its owner appends it later.
  } else if (files_->KeepsOutputs()) {
    kept_log_.Write(message);
  } else {
    WriteErrorLog(message, source_);
  }
  if (observer_) observer_->Report(problem, record_number, bytes, message);
}

}  // namespace trlog
