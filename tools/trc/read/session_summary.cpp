// What a recording holds at a glance, gathered from its entries.
#include "read/session_summary.h"

#include "read/session_facts.h"
#include "read/text_encoding.h"

namespace trc {
namespace {

class Gathering : public EntryHandler {
 public:
  explicit Gathering(SessionSummary* summary) : s_(summary) {}

  bool HandleEntry(const RecordEntry& entry) override {
    if (entry.damage.Any()) ++s_->damaged;
    if (!entry.has_record) return true;
    // Session facts describe the session; they are not its data.
    SessionFacts facts;
    if (IsSessionFacts(entry)) {
      if (ParseSessionFacts(entry.data, &facts)) Take(facts);
      return true;
    }
    ++s_->records;
    if (entry.damage.dropped) return true;
    StreamCount& stream = s_->streams.At(entry.tag, entry.direction);
    ++stream.records;
    const long long bytes =
        entry.damage.wrong_length ? entry.damage.real_length : entry.length;
    stream.bytes += bytes;
    s_->bytes += bytes;
    return true;
  }

 private:
  void Take(const SessionFacts& facts) {
    ++s_->facts;
    if (s_->encoding.empty() && !facts.encoding.empty()) {
      s_->encoding = Printable(facts.encoding);
    }
    if (facts.has_time && facts.is_start && !s_->has_start) {
      s_->has_start = true;
      s_->start_ms = facts.time_ms;
    }
    if (facts.has_time && facts.is_end) {
      s_->has_end = true;
      s_->end_ms = facts.time_ms;
    }
    if (facts.has_exit) {
      s_->has_exit = true;
      s_->exit_status = facts.exit_status;
    }
    if (facts.has_command) {
      s_->has_command = true;
      s_->command = facts.command;
    }
    if (facts.has_user) {
      s_->has_user = true;
      s_->user = facts.user;
    }
    if (facts.has_host) {
      s_->has_host = true;
      s_->host = facts.host;
    }
    if (facts.has_cwd) {
      s_->has_cwd = true;
      s_->cwd = facts.cwd;
    }
    if (facts.columns == 0 || facts.rows == 0) return;
    if (s_->sizes++ == 0) {
      s_->first_columns = facts.columns;
      s_->first_rows = facts.rows;
    }
    s_->last_columns = facts.columns;
    s_->last_rows = facts.rows;
  }

  SessionSummary* s_;
};

}  // namespace

void ReadSessionSummary(const Recording& recording, SessionSummary* summary) {
  summary->times = ReadRecordingTimes(recording);
  Gathering gathering(summary);
  // Only the data of session facts is read; a long damaged stretch is
  // handed on in pieces.
  ScanOptions options;
  options.keep_data = false;
  options.keep_tag = kFactsTag;
  summary->scan = recording.Scan(recording.records_start(), options, &gathering);
}

}  // namespace trc
