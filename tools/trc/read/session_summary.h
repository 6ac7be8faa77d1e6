// What a recording holds at a glance, read in one pass: records and bytes
// per tag and direction, the damage met, the terminal and the who, what and
// where that trc record stored, beside its true times. info shows it; an
// index keeps it.
#ifndef TRC_READ_SESSION_SUMMARY_H
#define TRC_READ_SESSION_SUMMARY_H

#include <cstdint>
#include <string>

#include "read/true_time.h"
#include "read/recording_reader.h"
#include "read/stream_table.h"

namespace trc {

struct StreamCount {
  long long records = 0;
  long long bytes = 0;
};

struct SessionSummary {
  RecordingTimes times;
  ScanSummary scan;
  long long records = 0;  // of the session, facts aside
  long long bytes = 0;
  long long damaged = 0;  // entries with damage
  StreamTable<StreamCount> streams;
  // The terminal, as the facts tell it.
  long long sizes = 0;  // sizes told: the start's and every resize
  int first_columns = 0, first_rows = 0;
  int last_columns = 0, last_rows = 0;
  std::string encoding;
  long long facts = 0;  // session facts records read: trc record made it
  // Who, what and where; has_* false when not stored.
  bool has_start = false;  // the exact start, Unix ms
  std::int64_t start_ms = 0;
  bool has_end = false;
  std::int64_t end_ms = 0;
  bool has_exit = false;
  int exit_status = 0;
  bool has_command = false;
  std::string command;
  bool has_user = false;
  std::string user;
  bool has_host = false;
  std::string host;
  bool has_cwd = false;
  std::string cwd;
};

// Reads the recording whole: its times first, then its records.
void ReadSessionSummary(const Recording& recording, SessionSummary* summary);

}  // namespace trc

#endif  // TRC_READ_SESSION_SUMMARY_H
