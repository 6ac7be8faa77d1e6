// Indexing recordings. The writer (the calling thread) finds the files,
// looks each up in the index and skips those unchanged; the rest are read
// by -j threads into lines held per file, and the writer stores each file's
// lines in one transaction as it is done. With one thread the lines go
// straight into the transaction.
// Divisions: finding files; reading one file; the progress bar; the run.
#include "index/recording_index.h"

#include <condition_variable>
#include <cstring>
#include <functional>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "cli/escaped_text.h"
#include "cli/console.h"
#include "index/index_lines.h"
#include "os/file_system.h"
#include "os/index_files.h"
#include "read/recording_reader.h"
#include "read/text_encoding.h"

namespace trc {

bool IsRecordingFileName(const std::string& name) {
  if (name.size() != 12 || (name[0] != 'G' && name[0] != 'g') ||
      (name[1] != 'R' && name[1] != 'r')) {
    return false;
  }
  for (int i = 2; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  std::string extension = name.substr(8);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == ".trc";
}

std::string FingerprintOf(const std::string& path, std::int64_t length) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::string();
  std::uint64_t hash = 14695981039346656037ull;
  char buffer[16384];
  std::int64_t left = length;
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(
        left < static_cast<std::int64_t>(sizeof buffer) ? left
                                                        : sizeof buffer);
    const std::size_t got = std::fread(buffer, 1, want, file);
    for (std::size_t i = 0; i < got; ++i) {
      hash ^= static_cast<unsigned char>(buffer[i]);
      hash *= 1099511628211ull;
    }
    left -= static_cast<std::int64_t>(got);
    if (got < want) break;
  }
  std::fclose(file);
  if (left > 0) return std::string();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(hash));
  return text;
}

// A path as the index holds it: from the root, also for a file gone.
std::string IndexedPathOf(const std::string& path) {
  if (StatusOf(path).exists) return AbsolutePath(path);
  const std::size_t slash = path.find_last_of('/');
  const std::string directory =
      slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
  const std::string name =
      slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string absolute = AbsolutePath(directory);
  return absolute == "/" ? "/" + name : absolute + "/" + name;
}

namespace {

// ---- Finding files --------------------------------------------------------

struct Candidate {
  std::string path;  // absolute
  bool named = false;  // given as a FILE, not found in a directory
  std::string given;   // a FILE as given, which messages name when it is missing
};

void Say(const std::string& what) {
  std::fprintf(stderr, "trc index: %s\n", what.c_str());
}

// The walk of the directories given: each directory read once, known by
// its device and file number however many links lead to it, and each
// file once. Links are followed after the directories themselves, so
// that a file is found by its own path where it has one. A file found is
// read only when it is a recording (ReadWork). A stop request ends the
// walk between two entries.
class DirectoryWalk {
 public:
  DirectoryWalk(std::vector<Candidate>* found, IndexReport* report)
      : found_(found), report_(report) {}

  // Walks directory and what lies below it; false when stopped.
  bool Walk(const std::string& directory) {
    if (!Visit(directory, 0)) return false;
    // The links found lead on only to what their walk has not seen.
    while (!links_.empty()) {
      std::vector<std::pair<std::string, int>> links;
      links.swap(links_);
      for (const auto& link : links) {
        if (!Visit(link.first, link.second)) return false;
      }
    }
    for (Candidate& candidate : linked_files_) {
      if (Stopped()) return false;
      const FileStatus status = StatusOf(candidate.path);
      // Reading it tells a recording from another file, as for any file
      // found (ReadWork): one that is none is passed over.
      if (files_.insert(status.identity).second) {
        found_->push_back(std::move(candidate));
      }
    }
    linked_files_.clear();
    return true;
  }

  // A FILE given: found by the walk again, it is not found twice.
  void Given(const std::string& path) {
    const FileStatus status = StatusOf(path);
    if (status.exists) files_.insert(status.identity);
  }

 private:
  bool Stopped() {
    if (StopRequested()) report_->interrupted = true;
    return report_->interrupted;
  }

  // Reads one directory unless it was read already.
  bool Visit(const std::string& directory, int depth) {
    if (Stopped()) return false;
    const FileStatus itself = StatusOf(directory);
    if (!itself.directory || !directories_.insert(itself.identity).second) {
      return true;
    }
    std::vector<std::string> names;
    int error = 0;
    if (!ReadDirectory(directory, &names, &error)) {
      Say("cannot read the directory '" + EscapedPath(directory) + "': " +
          std::strerror(error));
      ++report_->failed;
      return true;
    }
    const std::set<std::string> all(names.begin(), names.end());
    for (const std::string& name : names) {
      if (Stopped()) return false;
      const std::string path = directory + "/" + name;
      const FileStatus status = StatusOf(path);
      const bool link = IsSymbolicLink(path);
      if (status.directory) {
        // A directory named after a recording beside it holds that
        // recording's outputs; 64 levels are past any archive's.
        const bool outputs = all.count(name + ".trc") != 0 ||
                             all.count(name + ".TRC") != 0;
        if (outputs || depth >= 64) continue;
        if (link) {
          links_.emplace_back(path, depth + 1);
        } else if (!Visit(path, depth + 1)) {
          return false;
        }
      } else if (status.regular && IsRecordingFileName(name)) {
        if (link) {
          linked_files_.push_back(Candidate{path, false, {}});
        } else if (files_.insert(status.identity).second) {
          found_->push_back(Candidate{path, false, {}});
        }
      }
    }
    return true;
  }

  std::vector<Candidate>* found_;
  IndexReport* report_;
  std::set<std::string> directories_;  // identities of those read
  std::set<std::string> files_;        // identities of those found
  std::vector<std::pair<std::string, int>> links_;  // to directories, with depth
  std::vector<Candidate> linked_files_;
};

// ---- Reading one file -------------------------------------------------------

struct Work {
  Candidate candidate;
  FileStatus status;
  bool has_old = false;
  IndexedRecording old;
  // Filled in by reading:
  bool skipped = false;   // not a recording (found in a directory)
  bool taken = false;     // stored meanwhile by another indexer
  bool ok = false;
  std::string error;
  IndexedRecording row;
  std::int64_t replaced = 0;
  bool keep_replaced = false;
  std::vector<IndexedLine> lines;
  bool stopped = false;
};

class HeldLines : public LineSink {
 public:
  explicit HeldLines(std::vector<IndexedLine>* lines) : lines_(lines) {}
  bool TakeLine(const IndexedLine& line) override {
    lines_->push_back(line);
    return true;
  }

 private:
  std::vector<IndexedLine>* lines_;
};

// The version text of a header line: after "TRVERSION=", up to '|'.
std::string VersionOf(const std::string& header) {
  const std::size_t at = header.find("TRVERSION=");
  if (at == std::string::npos) return std::string();
  const std::size_t from = at + 10;
  const std::size_t end = header.find('|', from);
  return header.substr(from, end == std::string::npos ? std::string::npos
                                                      : end - from);
}

// Opens and fingerprints the recording of work, decides what it replaces,
// and reads its lines into sink (null: work->lines). begin, unless null,
// is called once the row is known and before any line.
void ReadWork(Work* work, const IndexOptions& options, LineSink* sink,
              const std::function<bool(Work*)>& begin) {
  const std::string& path = work->candidate.path;
  Recording recording;
  const OpenResult opened = recording.Open(path);
  if (opened != OpenResult::kOpened ||
      recording.layout() != Layout::kRecording) {
    if (!work->candidate.named) {
      work->skipped = true;
    } else if (opened != OpenResult::kOpened) {
      work->error = recording.Describe(opened, path);
    } else {
      work->error = "'" + EscapedPath(path) +
                    "' is a tag file of a split, not a recording; index the "
                    "recording itself";
    }
    return;
  }
  IndexedRecording& row = work->row;
  row.host = HostName();
  row.path = path;
  row.identity = work->status.identity;
  row.size = work->status.size;
  row.modified_ns = work->status.modified_ns;
  row.fingerprint_length =
      row.size < kFingerprintBytes ? row.size : kFingerprintBytes;
  row.fingerprint = FingerprintOf(path, row.fingerprint_length);
  if (row.fingerprint.empty()) {
    work->error = "cannot read '" + EscapedPath(path) + "'";
    return;
  }
  std::string header = recording.header().text;
  while (!header.empty() && header.back() == '\n') header.pop_back();
  row.header = Printable(header);
  row.version = Printable(VersionOf(header));
  row.scrambling_flag = recording.header().scrambling_flag;
  row.with_input = options.input;
  row.indexed_at = static_cast<std::int64_t>(std::time(nullptr));
  if (work->has_old) {
    work->replaced = work->old.id;
    // The same file when the bytes it began with are still there; another
    // (the ring's next turn, a copy from elsewhere) otherwise.
    const bool same =
        row.size >= work->old.fingerprint_length &&
        FingerprintOf(path, work->old.fingerprint_length) ==
            work->old.fingerprint;
    work->keep_replaced = !same;
  }
  if (begin && !begin(work)) return;
  HeldLines held(&work->lines);
  const LinesSummary summary =
      ReadIndexLines(recording, options.input, sink ? sink : &held);
  row.start = summary.start;
  row.duration = summary.duration;
  row.tags = summary.tags;
  row.facts = summary.facts;
  row.damage = summary.damage;
  row.user = summary.user;
  if (summary.read_failed) {
    row.damage += std::string(row.damage.empty() ? "" : "; ") +
                  "could not be read to its end";
  }
  work->stopped = summary.stopped;
  work->ok = !summary.stopped;
}

// ---- The progress bar -------------------------------------------------------

class Progress {
 public:
  Progress(bool shown, long files, std::int64_t bytes)
      : shown_(shown), files_(files), bytes_(bytes),
        started_(SteadyMilliseconds()) {}

  void Done(std::int64_t bytes) {
    ++files_done_;
    bytes_done_ += bytes;
    const std::int64_t now = SteadyMilliseconds();
    if (!shown_ || now - last_ < 100) return;
    last_ = now;
    const double elapsed = (now - started_) / 1000.0;
    const double share = bytes_ > 0 ? static_cast<double>(bytes_done_) / bytes_
                                    : 1.0;
    const int width = 24;
    const int filled = static_cast<int>(share * width);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(width, '.');
    char left[32] = "";
    if (share > 0 && elapsed > 0.5) {
      const long seconds = static_cast<long>(elapsed / share - elapsed);
      std::snprintf(left, sizeof left, ", %ld:%02ld left", seconds / 60,
                    seconds % 60);
    }
    std::fprintf(stderr, "\r[%s] %ld/%ld files, %.1f/%.1f MiB%s\x1b[K",
                 bar.c_str(), files_done_, files_, bytes_done_ / 1048576.0,
                 bytes_ / 1048576.0, left);
    std::fflush(stderr);
    drawn_ = true;
  }
  void Clear() {
    if (drawn_) std::fputs("\r\x1b[K", stderr);
    drawn_ = false;
  }

 private:
  bool shown_;
  long files_;
  std::int64_t bytes_;
  std::int64_t started_;
  long files_done_ = 0;
  std::int64_t bytes_done_ = 0;
  std::int64_t last_ = 0;
  bool drawn_ = false;
};

// ---- The run ----------------------------------------------------------------

// Lines straight into the open transaction.
class StoredLines : public LineSink {
 public:
  explicit StoredLines(IndexDatabase* database) : database_(database) {}
  bool TakeLine(const IndexedLine& line) override {
    if (failed_) return false;
    failed_ = !database_->AddLine(line);
    return !failed_;
  }
  bool failed() const { return failed_; }

 private:
  IndexDatabase* database_;
  bool failed_ = false;
};

class Writer {
 public:
  Writer(IndexDatabase* database, IndexReport* report, Progress* progress)
      : database_(database), report_(report), progress_(progress) {}

  bool Begin(Work* work) {
    if (!database_->Begin(work->row, work->replaced, work->keep_replaced)) {
      if (database_->already_indexed()) {
        work->taken = true;
      } else {
        Fail();
      }
      return false;
    }
    return true;
  }

  // Stores a work read into lines, or finishes the transaction of one read
  // straight into it (begun). False when the run ends here.
  bool Finish(Work* work, bool begun) {
    progress_->Done(work->status.size);
    if (work->skipped) return true;
    if (work->taken) {
      ++report_->unchanged;
      return true;
    }
    if (!work->ok) {
      if (begun) database_->Rollback();
      if (work->stopped) {
        report_->interrupted = !report_->database_failed;
        return false;
      }
      progress_->Clear();
      Say(work->error);
      ++report_->failed;
      return true;
    }
    if (!begun) {
      if (!Begin(work)) {
        if (work->taken) ++report_->unchanged;
        return work->taken;
      }
      for (const IndexedLine& line : work->lines) {
        if (!database_->AddLine(line)) {
          Fail();
          return false;
        }
      }
    }
    if (!database_->Commit(work->row)) {
      Fail();
      return false;
    }
    ++report_->indexed;
    report_->lines += begun ? lines_ : static_cast<long>(work->lines.size());
    if (work->has_old) ++(work->keep_replaced ? report_->replaced
                                              : report_->grown);
    return !StopRequested() || (report_->interrupted = true, false);
  }

  void set_lines(long lines) { lines_ = lines; }

 private:
  void Fail() {
    database_->Rollback();
    progress_->Clear();
    Say(database_->error());
    report_->database_failed = true;
  }

  IndexDatabase* database_;
  IndexReport* report_;
  Progress* progress_;
  long lines_ = 0;
};

class CountedLines : public LineSink {
 public:
  explicit CountedLines(StoredLines* to) : to_(to) {}
  bool TakeLine(const IndexedLine& line) override {
    ++count;
    return to_->TakeLine(line);
  }
  long count = 0;

 private:
  StoredLines* to_;
};

// Reads the works on jobs threads; the calling thread stores each as it is
// done. At most jobs works wait with their lines.
void RunThreaded(std::vector<Work>* works, const IndexOptions& options,
                 Writer* writer) {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;
  std::deque<Work*> done;
  bool ending = false;
  int running = options.jobs;
  const std::size_t most_waiting = static_cast<std::size_t>(options.jobs);

  auto read = [&]() {
    for (;;) {
      Work* work = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return ending || done.size() < most_waiting; });
        if (ending || next == works->size()) break;
        work = &(*works)[next++];
      }
      ReadWork(work, options, nullptr, nullptr);
      std::lock_guard<std::mutex> lock(mutex);
      done.push_back(work);
      changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex);
    --running;
    changed.notify_all();
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < options.jobs; ++i) threads.emplace_back(read);
  for (;;) {
    Work* work = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return !done.empty() || running == 0; });
      if (done.empty()) break;
      work = done.front();
      done.pop_front();
      changed.notify_all();
    }
    const bool go_on = writer->Finish(work, false);
    work->lines.clear();
    work->lines.shrink_to_fit();
    if (!go_on) {
      std::lock_guard<std::mutex> lock(mutex);
      ending = true;
      changed.notify_all();
      break;
    }
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

IndexReport IndexRecordings(IndexDatabase* database,
                            const std::vector<std::string>& operands,
                            const IndexOptions& options) {
  IndexReport report;
  const std::string host = HostName();
  std::vector<Candidate> candidates;
  std::vector<std::string> directories;
  DirectoryWalk walk(&candidates, &report);
  for (const std::string& operand : operands) {
    if (!StatusOf(operand).directory) walk.Given(operand);
  }
  for (const std::string& operand : operands) {
    const FileStatus status = StatusOf(operand);
    if (status.directory) {
      const std::string directory = AbsolutePath(operand);
      directories.push_back(directory);
      if (!walk.Walk(directory)) return report;
    } else {
      candidates.push_back(Candidate{IndexedPathOf(operand), true, operand});
    }
  }

  // Each path once; the unchanged skipped on the spot.
  std::vector<Work> works;
  std::set<std::string> seen;
  std::set<std::string> missing;  // FILEs given that are not there
  std::int64_t bytes = 0;
  for (const Candidate& candidate : candidates) {
    if (!seen.insert(candidate.path).second) continue;
    Work work;
    work.candidate = candidate;
    work.status = StatusOf(candidate.path);
    bool found = false;
    if (!database->FindRecording(host, candidate.path, &work.old, &found)) {
      Say(database->error());
      report.database_failed = true;
      return report;
    }
    work.has_old = found;
    if (!work.status.exists) {
      if (found && !database->MarkGone(work.old.id)) {
        Say(database->error());
        report.database_failed = true;
        return report;
      }
      missing.insert(candidate.path);
      Say("cannot open '" +
          EscapedPath(candidate.named ? candidate.given : candidate.path) +
          "': " +
          std::strerror(work.status.error));
      ++report.failed;
      continue;
    }
    if (found && work.old.identity == work.status.identity &&
        work.old.size == work.status.size &&
        work.old.modified_ns == work.status.modified_ns &&
        work.old.with_input == options.input) {
      ++report.unchanged;
      continue;
    }
    bytes += work.status.size;
    works.push_back(std::move(work));
  }

  // The recordings indexed at a FILE given or below a directory given that
  // are there no more: those still present are marked gone, and each such
  // path counts as gone on every run, until --prune drops its lines.
  if (!directories.empty() || !missing.empty()) {
    std::vector<std::int64_t> vanished;
    std::set<std::string> gone_paths;
    const bool listed = database->ListRecordings(
        [&](const IndexedRecording& recording) {
          if (recording.host != host) return true;
          bool there_no_more = missing.count(recording.path) != 0;
          for (std::size_t i = 0; !there_no_more && i < directories.size();
               ++i) {
            there_no_more = recording.path.compare(
                                0, directories[i].size() + 1,
                                directories[i] + "/") == 0 &&
                            !StatusOf(recording.path).exists;
          }
          if (!there_no_more) return true;
          if (!recording.gone) vanished.push_back(recording.id);
          gone_paths.insert(recording.path);
          return true;
        });
    if (!listed) {
      Say(database->error());
      report.database_failed = true;
      return report;
    }
    for (std::int64_t id : vanished) {
      if (!database->MarkGone(id)) {
        Say(database->error());
        report.database_failed = true;
        return report;
      }
    }
    report.gone = static_cast<long>(gone_paths.size());
  }

  Progress progress(options.progress, static_cast<long>(works.size()), bytes);
  Writer writer(database, &report, &progress);
  if (options.jobs <= 1) {
    StoredLines stored(database);
    for (Work& work : works) {
      CountedLines counted(&stored);
      bool begun = false;
      ReadWork(&work, options, &counted, [&](Work* w) {
        begun = writer.Begin(w);
        return begun;
      });
      if (report.database_failed) break;
      if (stored.failed()) {
        work.ok = false;
        work.stopped = true;
        report.database_failed = true;
        database->Rollback();
        progress.Clear();
        Say(database->error());
        break;
      }
      writer.set_lines(counted.count);
      if (!writer.Finish(&work, begun)) break;
    }
  } else {
    RunThreaded(&works, options, &writer);
  }
  progress.Clear();
  return report;
}

}  // namespace trc
