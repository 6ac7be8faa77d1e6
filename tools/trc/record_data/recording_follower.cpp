// trc cat's follower: looks at a recording as it grows, reads on from
// where it stopped, starts over when it was cut short or replaced, and
// moves on to the next part of the ring the recorder writes.
#include "record_data/recording_follower.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "cli/escaped_text.h"
#include "cli/arguments.h"
#include "cli/console.h"
#include "os/file_system.h"
#include "read/recording_reader.h"
#include "record_data/data_writer.h"

namespace trc {
namespace {

// How often a followed recording is looked at.
constexpr double kFollowPollSeconds = 0.2;

// The library's ring of parts per recording number.
constexpr int kPartsPerRing = 4;

// The part after path's in the ring of its recording number when it is
// there, else newest: the recorder moves on from a part to the next one,
// which a look at the newest may have passed by.
std::string NextRecordingToFollow(const std::string& path,
                                  const std::string& newest) {
  const std::size_t name_length = 12;  // GRnnnppp.trc
  if (path.size() < name_length) return newest;
  const std::size_t start = path.size() - name_length;
  const std::string name = path.substr(start);
  if (name.compare(0, 2, "GR") != 0 ||
      name.find_first_not_of("0123456789", 2) != 8) {
    return newest;
  }
  const int part = std::atoi(name.substr(5, 3).c_str());
  char next_name[16];
  std::snprintf(next_name, sizeof next_name, "GR%s%03d.trc",
                name.substr(2, 3).c_str(), (part + 1) % kPartsPerRing);
  const std::string next = path.substr(0, start) + next_name;
  const bool taken = next != path && KindOf(next) == PathKind::kRegular &&
                     (!IsSymbolicLink(next) || HoldsRecording(next));
  return taken ? next : newest;
}

// Follows a recording by its name, as tail -F does: waits for it to
// appear, reads on as it grows, starts over when it was cut short and
// rewritten or replaced by another file; with a directory instead, follows
// its newest recording. Returns the exit status.
class Follower {
 public:
  Follower(const char* command, const std::string& path,
           const std::string& directory, const RecordFilter& filter)
      : command_(command), path_(path), directory_(directory), writer_(filter) {
    options_.live = true;
  }

  int Run(double seconds) {
    CatchStopRequests();
    const std::int64_t started = SteadyMilliseconds();
    while (!StopRequested()) {
      if (!Look()) return Fail(command_, "cannot write to standard output", 2);
      if (ended_) return 2;
      if (seconds >= 0 && SteadyMilliseconds() - started >= seconds * 1000.0) {
        break;
      }
      SleepSeconds(kFollowPollSeconds);
    }
    return damaged_ ? 1 : 0;
  }

 private:
  // One look at the file; false when standard output failed.
  bool Look() {
    if (!directory_.empty()) {
      const std::string newest = NewestRecording(directory_, HoldsRecording);
      if (!newest.empty() && newest != path_) {
        std::string next = newest;
        if (recording_) {
          // The recorder has moved on: what it wrote to the part since the
          // last look is read to the end before the next part.
          if (!ReadToEnd()) return false;
          next = NextRecordingToFollow(path_, newest);
          Say("following the newer recording '" + EscapedPath(next) + "'");
        }
        path_ = next;
        Close();
      } else if (path_.empty() && !said_waiting_) {
        Say("waiting for a recording in '" + EscapedPath(directory_) + "'");
        said_waiting_ = true;
      }
    }
    if (path_.empty()) return true;
    if (recording_) {
      const std::string identity = IdentityOf(path_);
      if (identity.empty()) {
        Say("'" + EscapedPath(path_) + "' has gone; waiting for it to appear again");
        said_waiting_ = true;
        Close();
        return true;
      }
      if (identity != identity_) {
        Say("'" + EscapedPath(path_) + "' has been replaced; following the new file");
        Close();
      } else if (recording_->Size() < resume_) {
        Say("'" + EscapedPath(path_) + "' was cut short; reading it from the start");
        Close();
      }
    }
    if (!recording_ && !Reopen()) return true;
    const std::int64_t size = recording_->Size();
    if (size == seen_size_) return true;
    seen_size_ = size;
    return Take(recording_->Scan(resume_, options_, &writer_));
  }

  // Reads the open part to its end, the last record and damage at the end
  // included, as a recording no longer written; false when standard output
  // failed.
  bool ReadToEnd() {
    ScanOptions whole = options_;
    whole.live = false;
    whole.until = recording_->Size();
    return Take(recording_->Scan(resume_, whole, &writer_));
  }

  // Takes note of what a scan of the open part handed on; false when
  // standard output failed.
  bool Take(const ScanSummary& summary) {
    resume_ = summary.resume;
    damaged_ = damaged_ || summary.damaged;
    if (std::fflush(stdout) != 0 || writer_.failed()) return false;
    if (summary.unreadable_head &&
        summary.unreadable_offset != reported_damage_) {
      reported_damage_ = summary.unreadable_offset;
      damaged_ = true;
      Say(EscapedPath(path_) + ": unreadable record head at offset " +
          std::to_string(reported_damage_) + "; nothing after it is read");
    }
    return true;
  }

  // Opens the file anew; false (said once) while it cannot be read yet: a
  // file not there or without its whole header line may yet be written.
  // What cannot be opened or holds no records (a directory, a pipe, a
  // split's stream) ends the follow.
  bool Reopen() {
    std::unique_ptr<Recording> recording(new Recording);
    const OpenResult opened = recording->Open(path_);
    if (opened != OpenResult::kOpened && opened != OpenResult::kMissing &&
        opened != OpenResult::kNoHeader) {
      Say(recording->Describe(opened, path_));
      ended_ = true;
      return false;
    }
    if (opened != OpenResult::kOpened) {
      if (!said_waiting_) {
        Say(recording->Describe(opened, path_) + "; waiting for it");
        said_waiting_ = true;
      }
      return false;
    }
    if (said_waiting_) Say("'" + EscapedPath(path_) + "' can be read; following it");
    said_waiting_ = false;
    identity_ = IdentityOf(path_);
    resume_ = recording->records_start();
    seen_size_ = -1;
    reported_damage_ = -1;
    const std::string note = HeaderNote(*recording);
    if (!note.empty()) {
      Say(EscapedPath(path_) + ": " + note);
      damaged_ = true;
    }
    recording_ = std::move(recording);
    return true;
  }

  void Close() { recording_.reset(); }

  void Say(const std::string& what) { Fail(command_, what, 0); }

  const char* command_;
  std::string path_;
  const std::string directory_;
  DataWriter writer_;
  ScanOptions options_;
  std::unique_ptr<Recording> recording_;
  std::string identity_;
  std::int64_t resume_ = 0;
  std::int64_t seen_size_ = -1;
  std::int64_t reported_damage_ = -1;
  bool said_waiting_ = false;
  bool damaged_ = false;
  bool ended_ = false;  // what was named holds no records to follow
};


}  // namespace

int FollowRecording(const char* command, const std::string& path,
                    const std::string& directory, const RecordFilter& filter,
                    double seconds) {
  return Follower(command, path, directory, filter).Run(seconds);
}

}  // namespace trc
