// The sink of a split: records go to the writer of the split mode, taken
// back records are cut off their output, problems go to the error log.
#ifndef TRLOG_SPLIT_SPLIT_SINK_H
#define TRLOG_SPLIT_SPLIT_SINK_H

#include "files/error_log.h"
#include "split/output_files.h"
#include "split/output_names.h"
#include "split/record_layout.h"
#include "split/scan/record_sink.h"

namespace trlog {

class SplitSink : public RecordSink {
 public:
  // observer (may be null) hears of everything after the split acted.
  SplitSink(const char* source, const char* header, OutputKind kind,
            int scrambling_flag, OutputFiles* files, RecordSink* observer)
      : source_(source),
        header_(header),
        kind_(kind),
        scrambled_(scrambling_flag == 1),
        files_(files),
        observer_(observer),
        observer_hears_records_(observer != nullptr && observer->HearsRecords()),
        names_(kind, source),
        kept_log_(source) {}

  bool TakeRecord(const ScannedRecord& record) override;
  bool WithdrawRecord(const ScannedRecord& record) override;
  void Report(Problem problem, int record_number, int bytes,
              const char* message) override;

 private:
  const char* source_;
  const char* header_;
  OutputKind kind_;
  bool scrambled_;
  OutputFiles* files_;
  RecordSink* observer_;
  // Else it hears only of records that reach no output; the outputs count
  // the rest.
  bool observer_hears_records_;
  OutputNames names_;
  // The log held open, when the policy keeps its files open too.
  ErrorLog kept_log_;
  // The policy is asked whether to stop before the first record from here.
  static constexpr std::int64_t kStopCheckBytes = 16 * 1024;
  std::int64_t next_stop_check_ = 0;
};

}  // namespace trlog

#endif  // TRLOG_SPLIT_SPLIT_SINK_H
