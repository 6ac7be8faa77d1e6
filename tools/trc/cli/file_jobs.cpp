#include "cli/file_jobs.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "cli/escaped_text.h"
#include "cli/console.h"
#include "os/file_system.h"

namespace trc {
namespace {

// The buffers of the job that runs on a thread.
struct JobStreams {
  std::FILE* out;
  std::FILE* err;
  const std::string* file;
  bool wrong_usage;
  std::function<int()> at_turn;
};

thread_local JobStreams* t_job = nullptr;

// One FILE's run and what it printed, held until its turn comes. Only the
// C library's buffer of each stream is in memory; the rest is in a
// temporary file.
struct Job {
  std::string file;
  OwnedFile out;
  OwnedFile err;
  int status = 0;
  bool done = false;
  // It ended in wrong usage, with nothing on standard output; *usage is
  // what it said (its buffers are gone).
  bool wrong_usage = false;
  std::string usage;
  std::string failure;  // its output could not be held
  std::function<int()> at_turn;  // what it left to do at its turn
};

// How many jobs may run ahead of the one whose output is written next:
// the held outputs stay few, whatever the number of FILEs.
std::size_t Window(std::size_t threads) { return 4 * threads + 16; }

// What the jobs of one command share.
struct Plan {
  const char* command;
  const SeveralFiles* several;
  std::vector<std::string> words;  // the command line but its FILEs
  bool headings;
  const Arguments* arguments;
};

std::string WriteReason() {
  return errno != 0 ? std::string(": ") + std::strerror(errno) : std::string();
}

void RunJob(const Plan& plan, Job* job) {
  int error = 0;
  job->out.reset(CreateTemporaryFile(&error));
  if (job->out) job->err.reset(CreateTemporaryFile(&error));
  if (!job->err) {
    job->out.reset();
    job->status = 2;
    job->failure = "cannot make a temporary file in '" +
                   EscapedPath(TemporaryDirectory()) + "' (TMPDIR) to hold the output of '" +
                   EscapedPath(job->file) + "': " + ErrorText(error);
    return;
  }
  std::vector<std::string> words = plan.words;
  words.push_back("--");
  words.push_back(job->file);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);

  JobStreams streams = {job->out.get(), job->err.get(), &job->file, false,
                        nullptr};
  t_job = &streams;
  job->status = plan.several->run(static_cast<int>(words.size()), argv.data());
  t_job = nullptr;
  job->at_turn = std::move(streams.at_turn);

  errno = 0;
  if (std::fflush(job->out.get()) != 0 || std::ferror(job->out.get()) ||
      std::fflush(job->err.get()) != 0 || std::ferror(job->err.get())) {
    job->status = 2;
    job->failure = "cannot hold the output of '" + EscapedPath(job->file) + "'" +
                   WriteReason();
    return;
  }
  char text[4096];
  if (streams.wrong_usage && std::ftell(job->out.get()) == 0 &&
      std::ftell(job->err.get()) <= static_cast<long>(sizeof text)) {
    // A line or two, kept to be said once if every FILE meets it.
    std::rewind(job->err.get());
    const std::size_t got = std::fread(text, 1, sizeof text, job->err.get());
    job->usage.assign(text, got);
    job->wrong_usage = true;
    job->out.reset();
    job->err.reset();
  }
}

// Writes the jobs' outputs in the order of their FILEs. Jobs that all end
// in the same wrong usage are held: when every FILE ends so, it is said
// once, as for one FILE.
class Writer {
 public:
  explicit Writer(const Plan& plan) : plan_(plan) {}

  void Take(Job* job) {
    if (alike_ && job->wrong_usage &&
        (held_.empty() || held_.front()->usage == job->usage)) {
      held_.push_back(job);
      return;
    }
    alike_ = false;
    for (Job* held : held_) Show(held);
    held_.clear();
    Show(job);
  }

  // The worst exit status.
  int Finish() {
    if (!held_.empty()) {
      std::fwrite(held_.front()->usage.data(), 1, held_.front()->usage.size(),
                  stderr);
      return 2;
    }
    return status_;
  }

 private:
  static void Copy(std::FILE* from, std::FILE* to) {
    std::rewind(from);
    CopyStream(from, to);
  }

  void Show(Job* job) {
    if (plan_.headings) {
      if (plan_.several->heading == Heading::kBanner) {
        std::fprintf(stdout, "%s==> %s <==\n", first_ ? "" : "\n",
                     EscapedPath(job->file).c_str());
      } else if (!first_) {
        std::fputc('\n', stdout);
      }
    }
    first_ = false;
    if (job->out) Copy(job->out.get(), stdout);
    // What it said on standard error follows what it printed, both after
    // its heading where both go to one terminal.
    std::fflush(stdout);
    if (job->err) Copy(job->err.get(), stderr);
    // What the job left for its turn says so right after the rest it said.
    if (job->at_turn) job->status = std::max(job->status, job->at_turn());
    job->at_turn = nullptr;
    status_ = std::max(status_, job->status);
    std::fwrite(job->usage.data(), 1, job->usage.size(), stderr);
    if (!job->failure.empty()) {
      std::fprintf(stderr, "trc %s: %s\n", plan_.command,
                   job->failure.c_str());
    }
    job->out.reset();
    job->err.reset();
  }

  const Plan& plan_;
  std::vector<Job*> held_;
  bool alike_ = true;
  bool first_ = true;
  int status_ = 0;
};

// The jobs, each FILE once. False, with why in *refusal, when two FILEs
// would write the same outputs: run alone, the second would find the
// first's.
bool PlanJobs(const std::vector<std::string>& files,
              const SeveralFiles& several, const Arguments& arguments,
              std::vector<Job>* jobs,
              std::string* refusal) {
  std::set<std::string> seen;
  std::unordered_map<std::string, std::string> file_of;  // outputs -> FILE
  for (const std::string& file : files) {
    // A FILE named again by the same path is done once, where named first;
    // another name of it is another FILE, as it is alone.
    if (!seen.insert(file).second) continue;
    const std::string key =
        several.outputs_of ? several.outputs_of(file, arguments) : std::string();
    if (!key.empty()) {
      auto taken = file_of.emplace(key, file);
      if (!taken.second) {
        *refusal = "'" + EscapedPath(taken.first->second) + "' and '" +
                   EscapedPath(file) +
                   "' write the same outputs; give them to two runs";
        return false;
      }
    }
    jobs->emplace_back();
    jobs->back().file = file;
  }
  return true;
}

int RunJobs(const Plan& plan, const std::vector<std::string>& files,
            std::size_t wanted) {
  std::vector<Job> jobs;
  std::string refusal;
  if (!PlanJobs(files, *plan.several, *plan.arguments, &jobs, &refusal)) {
    return UsageError(plan.command, refusal);
  }
  // Set before any job runs, for all of them: it changes the console.
  UseUtf8Console();
  Writer writer(plan);

  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next_job = 0;
  std::size_t written = 0;
  std::size_t window = 0;
  auto work = [&]() {
    for (;;) {
      std::size_t index;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&]() {
          return next_job == jobs.size() || next_job < written + window;
        });
        if (next_job == jobs.size()) return;
        index = next_job++;
      }
      RunJob(plan, &jobs[index]);
      {
        std::lock_guard<std::mutex> lock(mutex);
        jobs[index].done = true;
      }
      changed.notify_all();
    }
  };

  std::vector<std::thread> threads;
  const std::size_t count = std::min(wanted, jobs.size());
  window = Window(count);
  for (std::size_t i = 0; count > 1 && i < count; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads, or none: the jobs run here
    }
  }
  if (threads.empty()) {
    for (Job& job : jobs) {
      RunJob(plan, &job);
      writer.Take(&job);
    }
    return writer.Finish();
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&]() { return jobs[i].done; });
    }
    writer.Take(&jobs[i]);
    {
      std::lock_guard<std::mutex> lock(mutex);
      written = i + 1;
    }
    changed.notify_all();
  }
  for (std::thread& thread : threads) thread.join();
  return writer.Finish();
}

}  // namespace

std::FILE* Out() { return t_job ? t_job->out : stdout; }

std::FILE* Err() { return t_job ? t_job->err : stderr; }

const std::string* JobFile() { return t_job ? t_job->file : nullptr; }

int AtTurn(std::function<int()> action) {
  if (t_job) {
    t_job->at_turn = std::move(action);
    return 0;
  }
  return action();
}

void NoteWrongUsage() {
  if (t_job) t_job->wrong_usage = true;
}

namespace {

bool ReadBack(std::FILE* stream, std::string* text) {
  if (std::fflush(stream) != 0 || std::ferror(stream)) return false;
  std::rewind(stream);
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
    text->append(buffer, got);
  }
  return !std::ferror(stream);
}

}  // namespace

bool RunCapturing(const std::function<void()>& work, const std::string& file,
                  std::string* out, std::string* err) {
  int error = 0;
  OwnedFile out_file(CreateTemporaryFile(&error));
  OwnedFile err_file(CreateTemporaryFile(&error));
  if (!out_file || !err_file) return false;
  JobStreams streams = {out_file.get(), err_file.get(), &file, false, nullptr};
  JobStreams* outer = t_job;
  t_job = &streams;
  work();
  t_job = outer;
  return ReadBack(out_file.get(), out) && ReadBack(err_file.get(), err);
}

bool StartFilesCommand(int argc, char** argv, const char* command,
                       const char* help, const std::vector<KnownOption>& known,
                       const SeveralFiles& several, Arguments* arguments,
                       int* status) {
  std::vector<KnownOption> options = known;
  options.push_back({"--jobs", true, "-j"});
  if (!StartCommand(argc, argv, command, help, options, arguments, status)) {
    return false;
  }
  std::size_t jobs = std::max(1u, std::thread::hardware_concurrency());
  if (arguments->Has("--jobs")) {
    double number = 0;
    if (!ParseNumber(arguments->Value("--jobs"), false, 1, true, 1e6,
                     &number)) {
      *status = UsageError(command, "-j takes a number of FILEs at once, 1 "
                                    "or more, not '" +
                                        arguments->Value("--jobs") + "'");
      return false;
    }
    jobs = static_cast<std::size_t>(number);
  }
  if (arguments->operands.empty()) {
    *status = UsageError(command, "a recording FILE is needed");
    return false;
  }
  if (arguments->operands.size() == 1) return true;
  if (arguments->Has("--output") && arguments->Value("--output") != "-") {
    *status = UsageError(command,
                         "--output names one file, for one FILE; without "
                         "it each FILE's goes to standard output");
    return false;
  }

  Plan plan = {command, &several, {command}, !arguments->Has("--json"),
               arguments};
  for (const auto& option : arguments->options) {
    if (option.first == "--jobs") continue;
    bool takes_value = false;
    for (const KnownOption& candidate : known) {
      if (option.first == candidate.name) takes_value = candidate.takes_value;
    }
    for (const std::string& value : option.second) {
      plan.words.push_back(takes_value ? option.first + "=" + value
                                       : option.first);
    }
  }
  *status = RunJobs(plan, arguments->operands, jobs);
  return false;
}

}  // namespace trc
