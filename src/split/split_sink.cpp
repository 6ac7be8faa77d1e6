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
  if (files_->StopBeforeRecord(record.offset)) return false;
  SaveRecordTo(kind_, source_, record, header_, files_, this, &names_);
  if (observer_) observer_->TakeRecord(record);
  return true;
}

bool SplitSink::WithdrawRecord(const ScannedRecord& record) {
  char formed[kPathBufferSize];
  const OutputNames::Output* known = names_.Find(record.tag, record.direction);
  const char* name = known != nullptr ? known->name : formed;
  RecordBytes bytes;
  bool cut = (known != nullptr ||
              FormatOutputName(formed, kind_, source_, record.tag,
                               record.direction)) &&
             LayOutRecord(kind_, record.tag, record.direction,
                          record.length_text, record.minute, record.second,
                          nullptr, &bytes) &&
             files_->CutEnd(name, bytes.Size());
  if (cut && observer_) observer_->WithdrawRecord(record);
  return cut;
}

void SplitSink::Report(Problem problem, int record_number, int bytes,
                       const char* message) {
  if (files_->HoldLogEntry(message)) {
    // Held: its owner appends it later.
  } else if (files_->Keeping() != nullptr) {
    kept_log_.Write(message);
  } else {
    WriteErrorLog(message, source_);
  }
  if (observer_) observer_->Report(problem, record_number, bytes, message);
}

}  // namespace trlog
