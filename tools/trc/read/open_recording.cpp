#include "read/open_recording.h"

#include <vector>

#include "cli/escaped_text.h"
#include "cli/file_jobs.h"
#include "read/text_encoding.h"

namespace trc {

bool ParseRecordFilter(const char* command, const Arguments& arguments,
                       RecordFilter* filter, int* status) {
  filter->any_tag = !arguments.Has("--tag");
  filter->tags.clear();
  for (const std::string& tag : arguments.Values("--tag")) {
    filter->tags.insert(tag);
  }
  filter->direction.clear();
  if (arguments.Has("--dir")) {
    std::string direction = arguments.Value("--dir");
    if (direction == "s") direction = "S";
    if (direction == "r") direction = "R";
    if (direction != "S" && direction != "R") {
      *status = UsageError(command, "--dir takes S or R, not '" +
                                        arguments.Value("--dir") + "'");
      return false;
    }
    filter->direction = direction;
  }
  return true;
}

bool OpenRecording(const char* command, const std::string& path,
                   Recording* recording, std::string* note, int* status,
                   bool note_shown) {
  OpenResult opened = recording->Open(path);
  if (opened != OpenResult::kOpened) {
    *status = Fail(command, recording->Describe(opened, path), 2);
    return false;
  }
  *note = HeaderNote(*recording);
  if (note_shown && !note->empty()) Fail(command, path + ": " + *note, 0);
  return true;
}

namespace {

// Takes note of the tags among the wanted ones that records carry.
class TagFinder : public EntryHandler {
 public:
  explicit TagFinder(const std::vector<std::string>& wanted)
      : missing_(wanted.begin(), wanted.end()) {}
  bool HandleEntry(const RecordEntry& entry) override {
    missing_.erase(entry.tag);
    return !missing_.empty();
  }
  const std::set<std::string>& missing() const { return missing_; }

 private:
  std::set<std::string> missing_;
};

}  // namespace

bool FindGivenTags(const char* command, const Recording& recording,
                   const Arguments& arguments, int* status) {
  if (!arguments.Has("--tag")) return true;
  TagFinder finder(arguments.Values("--tag"));
  ScanOptions options;
  options.keep_data = false;
  recording.Scan(recording.records_start(), options, &finder);
  if (finder.missing().empty()) return true;
  // Among several FILEs, the message says which one.
  const std::string* file = JobFile();
  *status = Fail(command,
                 "no records of tag '" + Printable(*finder.missing().begin()) +
                     "'" + (file ? " in '" + EscapedPath(*file) + "'" : std::string()),
                 1);
  return false;
}

int ScanStatus(const char* command, const std::string& path,
               const ScanSummary& summary, const std::string& note) {
  if (summary.read_failed) {
    return Fail(command, "'" + EscapedPath(path) + "' could not be read to its end", 2);
  }
  return summary.damaged || !note.empty() ? 1 : 0;
}

}  // namespace trc
