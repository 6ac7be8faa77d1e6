// trc cat: the data of the chosen records to standard output, and with
// --follow the records of a recording still being recorded as they come.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "cli/arguments.h"
#include "commands/commands.h"
#include "cli/console.h"
#include "os/file_system.h"
#include "read/open_recording.h"
#include "read/recording_reader.h"
#include "read/session_facts.h"

namespace trc {
namespace {

const char kHelp[] =
    "Usage: trc cat FILE|- [--tag T]... [--dir S|R] [-f]\n"
    "       trc cat --latest DIR [--tag T]... [--dir S|R]\n"
    "\n"
    "Writes the data bytes of the records to standard output, raw and\n"
    "descrambled, in file order: 'trc cat GR000000.trc --dir R | less -R'\n"
    "shows what the terminal showed. A record whose length was wrong is\n"
    "written with its real data. FILE '-' is standard input.\n"
    "\n"
    "Options:\n"
    "  --tag T     only records with tag T (an empty T: records without tag;\n"
    "              ~TF: the session facts trc record stores, left out else);\n"
    "              given more than once, records with any of the tags\n"
    "  --dir S|R   only sent (S) or received (R) data\n"
    "  -f, --follow  keep reading a recording that is still being recorded,\n"
    "              as tail -F does, and write each record once it is\n"
    "              complete: wait for a FILE that is not there yet, start\n"
    "              over when it is cut short and written anew or replaced;\n"
    "              stops on Ctrl+C or SIGTERM\n"
    "  --latest DIR  follow the newest recording (GRnnnppp.trc) of DIR, and\n"
    "              the next one once it is newer\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 done, 1 done but the recording holds damage (see\n"
    "trc list) or a --tag names no records, 2 it cannot be read or wrong\n"
    "usage.\n";

// The buffer of standard output when it is no terminal.
constexpr std::size_t kOutputBlock = 256 * 1024;

// How often a followed recording is looked at.
constexpr double kFollowPollSeconds = 0.2;

class DataWriter : public EntryHandler {
 public:
  explicit DataWriter(const RecordFilter& filter) : filter_(filter) {}

  bool HandleEntry(const RecordEntry& entry) override {
    if (!entry.has_record || entry.damage.dropped) return true;
    if (!filter_.Takes(entry)) return true;
    // Session facts only when their tag is asked for.
    if (filter_.any_tag && IsSessionFacts(entry)) return true;
    if (!WriteEntryData(entry, stdout)) {
      failed_ = true;
      return false;
    }
    return true;
  }

  bool failed() const { return failed_; }

 private:
  RecordFilter filter_;
  bool failed_ = false;
};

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
      const std::string newest = NewestRecording(directory_);
      if (!newest.empty() && newest != path_) {
        if (recording_) Say("following the newer recording '" + newest + "'");
        path_ = newest;
        Close();
      } else if (path_.empty() && !said_waiting_) {
        Say("waiting for a recording in '" + directory_ + "'");
        said_waiting_ = true;
      }
    }
    if (path_.empty()) return true;
    if (recording_) {
      const std::string identity = IdentityOf(path_);
      if (identity.empty()) {
        Say("'" + path_ + "' has gone; waiting for it to appear again");
        said_waiting_ = true;
        Close();
        return true;
      }
      if (identity != identity_) {
        Say("'" + path_ + "' has been replaced; following the new file");
        Close();
      } else if (recording_->Size() < resume_) {
        Say("'" + path_ + "' was cut short; reading it from the start");
        Close();
      }
    }
    if (!recording_ && !Reopen()) return true;
    const std::int64_t size = recording_->Size();
    if (size == seen_size_) return true;
    seen_size_ = size;
    ScanSummary summary = recording_->Scan(resume_, options_, &writer_);
    resume_ = summary.resume;
    damaged_ = damaged_ || summary.damaged;
    if (std::fflush(stdout) != 0 || writer_.failed()) return false;
    if (summary.unreadable_head &&
        summary.unreadable_offset != reported_damage_) {
      reported_damage_ = summary.unreadable_offset;
      damaged_ = true;
      Say(path_ + ": unreadable record head at offset " +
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
    if (said_waiting_) Say("'" + path_ + "' can be read; following it");
    said_waiting_ = false;
    identity_ = IdentityOf(path_);
    resume_ = recording->records_start();
    seen_size_ = -1;
    reported_damage_ = -1;
    const std::string note = HeaderNote(*recording);
    if (!note.empty()) {
      Say(path_ + ": " + note);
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
}  // namespace trc

int RunCat(int argc, char** argv) {
  using namespace trc;
  const char* command = "cat";
  Arguments arguments;
  int status = 0;
  // --follow-for SECONDS follows for a bounded time (for tests).
  if (!StartCommand(argc, argv, command, kHelp,
                    {{"--tag", true},
                     {"--dir", true},
                     {"--follow", false, "-f"},
                     {"--latest", true},
                     {"--follow-for", true}},
                    &arguments, &status)) {
    return status;
  }
  const bool latest = arguments.Has("--latest");
  if (arguments.operands.size() != (latest ? 0u : 1u)) {
    return UsageError(command, latest ? "--latest DIR takes no FILE"
                               : arguments.operands.empty()
                                   ? "a recording FILE is needed"
                                   : "only one FILE, please");
  }
  RecordFilter filter;
  if (!ParseRecordFilter(command, arguments, &filter, &status)) {
    return status;
  }
  double follow_for = -1;
  if (arguments.Has("--follow-for") &&
      !ParseNumber(arguments.Value("--follow-for"), true, 0, true, 1e6,
                   &follow_for)) {
    return UsageError(command, "--follow-for takes a number of seconds");
  }
  const bool follow = arguments.Has("--follow") || follow_for >= 0 || latest;
  if (latest) {
    const std::string directory = arguments.Value("--latest");
    if (KindOf(directory) != PathKind::kDirectory) {
      return Fail(command,
                  "cannot follow '" + directory + "': " +
                      (KindOf(directory) == PathKind::kRegular
                           ? std::string("Not a directory")
                           : ReasonCannotRead(directory + "/.")),
                  2);
    }
    return Follower(command, std::string(), directory, filter)
        .Run(follow_for);
  }

  const std::string& path = arguments.operands[0];
  if (follow && path == "-") {
    return UsageError(command, "--follow needs a recording FILE");
  }
  if (follow) return Follower(command, path, std::string(), filter).Run(follow_for);

  Recording recording;
  std::string note;
  if (!OpenRecording(command, path, &recording, &note, &status) ||
      !FindGivenTags(command, recording, arguments, &status)) {
    return status;
  }
  // The data goes out in large blocks, not a write per record, unless a
  // terminal shows it.
  // (The buffer outlives main: standard output is flushed after it.)
  static char block[kOutputBlock];
  if (!IsTerminal(stdout)) std::setvbuf(stdout, block, _IOFBF, sizeof block);
  DataWriter writer(filter);
  ScanSummary summary =
      recording.Scan(recording.records_start(), ScanOptions(), &writer);
  if (std::fflush(stdout) != 0 || writer.failed()) {
    return Fail(command, "cannot write to standard output", 2);
  }
  return ScanStatus(command, path, summary, note);
}
