// The session of trc record: runs a command in a pseudo-terminal, passes
// the user's keystrokes to it and records what it prints (and, only when
// asked, what the user types) through the library's exported recording
// functions.
//
// Contents: the user's terminal; signals; the session loop; the end of the
// session and the exit status.
#include "recorder/terminal_recorder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cli/escaped_text.h"
#include "cli/arguments.h"
#include "read/session_facts.h"
#include "read/clock_text.h"
#include "recorder/recording_directory.h"
#include "recorder/recording_ring.h"
#include "recorder/time_fact_rule.h"
#include "trlog.h"

namespace {

using Options = trc::RecordOptions;

constexpr const char* kCommand = "record";

// One record per read: far below the 99,999 data bytes a record may hold.
constexpr std::size_t kChunkSize = 4096;

// How long the end of the session waits: for output still on its way after
// the command ended, and for a command asked to end by a hangup.
constexpr std::chrono::milliseconds kQuietPeriod{100};
constexpr std::chrono::milliseconds kDrainLimit{2000};
constexpr std::chrono::milliseconds kHangUpGrace{2000};
// After piped input has ended, the end of file is sent again this often
// while the command runs: an end of file reaches whichever program reads
// the terminal then, and one sent before a program set up its terminal may
// be lost.
constexpr std::chrono::milliseconds kEndOfFileRepeat{300};

// ---- The user's terminal ----------------------------------------------------

// Standard input's terminal modes as found, put back on every way out.
struct UserTerminal {
  bool is_terminal = false;
  bool raw = false;
  termios saved{};
};
UserTerminal g_terminal;

void EnterRawMode() {
  termios raw = g_terminal.saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0) g_terminal.raw = true;
}

void RestoreTerminal() {
  if (!g_terminal.raw) return;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_terminal.saved);
  g_terminal.raw = false;
}

// The terminal whose window size the command sees: standard input's, else
// standard output's; -1 when neither is a terminal.
int SizeSource() {
  if (isatty(STDIN_FILENO)) return STDIN_FILENO;
  if (isatty(STDOUT_FILENO)) return STDOUT_FILENO;
  return -1;
}

void CopyWindowSize(int master) {
  int source = SizeSource();
  winsize size{};
  if (source >= 0 && ioctl(source, TIOCGWINSZ, &size) == 0) {
    ioctl(master, TIOCSWINSZ, &size);
  }
}

// ---- Signals ----------------------------------------------------------------

// Handlers only write the signal's number into a pipe; the session loop
// reads it, so all the work happens outside the handlers.
int g_signal_pipe[2] = {-1, -1};

const int kHandledSignals[] = {SIGCHLD, SIGWINCH, SIGINT,
                               SIGTERM, SIGHUP,   SIGQUIT};
constexpr int kHandledCount = sizeof kHandledSignals / sizeof *kHandledSignals;
bool g_handled[kHandledCount];  // false: left as found (ignored)
// SIGXFSZ as trc found it, for the command.
struct sigaction g_file_size_disposition {};
bool g_file_size_found = false;

extern "C" void OnSignal(int number) {
  int saved_errno = errno;
  unsigned char byte = static_cast<unsigned char>(number);
  ssize_t ignored = write(g_signal_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved_errno;
}

bool IsEndingSignal(int number) {
  return number == SIGINT || number == SIGTERM || number == SIGHUP ||
         number == SIGQUIT;
}

// A signal that trc was started with ignored (SIGINT and SIGQUIT of a
// background job) stays ignored, for trc and for the command.
bool InstallSignalHandlers() {
  if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kHandledCount; ++i) {
    struct sigaction found {};
    sigaction(kHandledSignals[i], nullptr, &found);
    if (IsEndingSignal(kHandledSignals[i]) && found.sa_handler == SIG_IGN) {
      continue;
    }
    g_handled[i] = sigaction(kHandledSignals[i], &action, nullptr) == 0;
  }
  // A reader that went away shows as a failed write, not as a signal.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

// The file size limit (ulimit -f) shows as a failed write too, from the
// header line on: the recording then stops growing as on a full disk, and
// trc says so, instead of dying with the terminal left raw.
void IgnoreFileSizeSignal() {
  g_file_size_found =
      sigaction(SIGXFSZ, nullptr, &g_file_size_disposition) == 0;
  signal(SIGXFSZ, SIG_IGN);
}

// The command starts with the dispositions trc found.
void ResetSignalsForCommand() {
  for (int i = 0; i < kHandledCount; ++i) {
    if (g_handled[i]) signal(kHandledSignals[i], SIG_DFL);
  }
  signal(SIGPIPE, SIG_DFL);
  if (g_file_size_found) sigaction(SIGXFSZ, &g_file_size_disposition, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// ---- The session loop -------------------------------------------------------

// The path of the recording file the library holds open: the one descriptor
// of this process that names a file GRnnnppp.trc (also when it was deleted,
// which Linux marks after the name). Empty when none can be told.
std::string FindRecordingFile(int* descriptor) {
  std::string found;
  DIR* directory = opendir("/proc/self/fd");
  if (!directory) return found;
  while (dirent* entry = readdir(directory)) {
    char link[4096];
    std::string name = std::string("/proc/self/fd/") + entry->d_name;
    ssize_t length = readlink(name.c_str(), link, sizeof link - 1);
    if (length <= 0) continue;
    link[length] = '\0';
    constexpr char kDeleted[] = " (deleted)";
    constexpr std::size_t kDeletedLength = sizeof kDeleted - 1;
    if (static_cast<std::size_t>(length) > kDeletedLength &&
        std::strcmp(link + length - kDeletedLength, kDeleted) == 0) {
      link[length - kDeletedLength] = '\0';
    }
    const char* base = std::strrchr(link, '/');
    base = base ? base + 1 : link;
    if (trc::IsRecordingFileName(base)) {
      found = link;
      *descriptor = std::atoi(entry->d_name);
    }
  }
  closedir(directory);
  return found;
}

// Whether descriptor is open on the file at path now.
bool IsFileAt(int descriptor, const std::string& path) {
  struct stat held;
  struct stat named;
  return descriptor >= 0 && fstat(descriptor, &held) == 0 &&
         stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// Writes all of bytes to a blocking or non-blocking descriptor. False when
// the descriptor no longer takes any.
bool WriteAll(int descriptor, const char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = write(descriptor, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      pollfd wait{descriptor, POLLOUT, 0};
      poll(&wait, 1, -1);
    } else if (!(written < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

using Clock = std::chrono::steady_clock;

struct Session {
  const Options* options = nullptr;
  int master = -1;
  pid_t child = -1;

  bool master_open = true;
  bool input_open = true;
  bool input_ended = false;  // piped input came to its end
  Clock::time_point next_end_of_file;
  bool output_open = true;  // standard output still takes the bytes
  std::string to_command;   // keystrokes the pseudo-terminal has not taken
  char last_input = '\n';

  bool child_done = false;
  int child_status = 0;
  Clock::time_point drain_until;

  int ending_signal = 0;  // a signal that asked trc to end, or 0
  Clock::time_point kill_at;

  long records = 0;
  long long recorded_bytes = 0;  // what the records take in the file, the
                                 // session facts' included
  trc::TimeFactRule exact_times;  // where the time facts go
  long long output_bytes = 0;
  long long input_bytes = 0;
};

// The wall clock, Unix time in milliseconds.
long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// One facts record; what it takes in the file counts with the records'.
void RecordFactsLine(Session* session, const std::string& line) {
  session->recorded_bytes += TrRecordData(trc::kFactsTag, "R", line.data(),
                                          static_cast<int>(line.size()));
}

// Before a record where the rule wants one (recorder/time_fact_rule.h):
// the time to the millisecond. Returns the time of the record.
long long RecordTimeFact(Session* session, std::size_t count) {
  const long long now = NowMs();
  const std::string line =
      "TRC-SESSION time=" + trc::IsoTimeText(now) + "\n";
  // The facts record: marker, tag, direction, "-", length, "-mm:ss\n",
  // data and trailer; the data record that follows it at least as long.
  const long long fact = 2 + 3 + 1 + 1 + 2 + 7 + static_cast<long long>(line.size()) + 2;
  const long long after = session->recorded_bytes + fact + 16 +
                          static_cast<long long>(count);
  if (!session->exact_times.Wants(now, fact, after)) return now;
  const long long before = session->recorded_bytes;
  RecordFactsLine(session, line);
  session->exact_times.FactStored(now, session->recorded_bytes - before);
  return now;
}

void Record(Session* session, const char* direction, const char* bytes,
            std::size_t count) {
  const long long now = RecordTimeFact(session, count);
  session->recorded_bytes +=
      TrRecordData(session->options->tag.c_str(), direction, bytes,
                   static_cast<int>(count));
  session->exact_times.RecordStored(now);
  ++session->records;
}

// Asks the command to end as a closed terminal does: a hangup to its
// process group (a shell ignores SIGTERM and SIGINT, not SIGHUP).
void HangUp(Session* session) {
  kill(-session->child, SIGHUP);
  kill(session->child, SIGHUP);
  kill(-session->child, SIGCONT);
}

void ReapChild(Session* session) {
  if (session->child_done) return;
  int status = 0;
  pid_t got = waitpid(session->child, &status, WNOHANG);
  if (got == session->child) {
    session->child_done = true;
    session->child_status = status;
    session->drain_until = Clock::now() + kDrainLimit;
  }
}

// The session facts: the pseudo-terminal's size now, and at the start the
// encoding of the locale the session runs in and the start time. They
// count against the file's growth as every record does, so that a loss
// smaller than they are still shows.
void RecordFacts(Session* session, bool at_start) {
  winsize size{};
  ioctl(session->master, TIOCGWINSZ, &size);
  std::string facts = trc::FormatSessionFacts(
      size.ws_col, size.ws_row, at_start ? nl_langinfo(CODESET) : "",
      session->options->tag);
  if (at_start) {
    // "start=" before "tag=", which takes the rest of the line.
    facts.insert(facts.rfind(" tag="), " start=" + trc::IsoTimeText(NowMs()));
  }
  RecordFactsLine(session, facts);
}

// A command line as a shell reads it: each word as it is when it holds
// nothing a shell would take apart, else in single quotes.
std::string CommandLine(const std::vector<char*>& command) {
  std::string line;
  for (const char* word : command) {
    if (word == nullptr) break;
    if (!line.empty()) line += ' ';
    const std::string text = word;
    if (!text.empty() &&
        text.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                               "_@%+=:,./-") == std::string::npos) {
      line += text;
      continue;
    }
    line += '\'';
    for (char c : text) {
      if (c == '\'') {
        line += "'\\''";
      } else {
        line += c;
      }
    }
    line += '\'';
  }
  return line;
}

// Who runs what, where: one facts record each.
void RecordWhoWhatWhere(Session* session) {
  std::string user;
  if (const passwd* entry = getpwuid(geteuid())) user = entry->pw_name;
  if (user.empty() && std::getenv("USER") != nullptr) user = std::getenv("USER");
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  char directory[4096] = {};
  if (getcwd(directory, sizeof directory) == nullptr) directory[0] = '\0';
  if (!user.empty()) RecordFactsLine(session, trc::FormatTextFact("user", user));
  if (host[0] != '\0') RecordFactsLine(session, trc::FormatTextFact("host", host));
  if (directory[0] != '\0') {
    RecordFactsLine(session, trc::FormatTextFact("cwd", directory));
  }
  if (session->options->with_command) {
    RecordFactsLine(session, trc::FormatTextFact(
                                 "command", CommandLine(session->options->command)));
  }
}

void HandleSignals(Session* session) {
  unsigned char numbers[64];
  ssize_t count;
  while ((count = read(g_signal_pipe[0], numbers, sizeof numbers)) > 0) {
    for (ssize_t i = 0; i < count; ++i) {
      int number = numbers[i];
      if (number == SIGCHLD) {
        ReapChild(session);
      } else if (number == SIGWINCH) {
        CopyWindowSize(session->master);
        RecordFacts(session, false);
      } else if (IsEndingSignal(number) && session->ending_signal == 0) {
        session->ending_signal = number;
        session->kill_at = Clock::now() + kHangUpGrace;
        if (!session->child_done) HangUp(session);
      }
    }
  }
}

// What the command printed: recorded as R, then shown to the user.
void ReadOutput(Session* session) {
  char chunk[kChunkSize];
  ssize_t count = read(session->master, chunk, sizeof chunk);
  if (count > 0) {
    Record(session, "R", chunk, static_cast<std::size_t>(count));
    session->output_bytes += count;
    if (session->output_open) {
      session->output_open = WriteAll(STDOUT_FILENO, chunk,
                                      static_cast<std::size_t>(count));
    }
  } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
    // EIO: every holder of the pseudo-terminal's other side closed it.
    session->master_open = false;
  }
}

// The terminal's end of file character, as the command has set it.
char EndOfFileCharacter(int master) {
  termios modes{};
  if (tcgetattr(master, &modes) == 0 && modes.c_cc[VEOF] != 0) {
    return static_cast<char>(modes.c_cc[VEOF]);
  }
  return 4;  // Ctrl-D
}

// The end of piped input reaches the command as the terminal's end of file
// character; a line not yet ended takes one more to end it first. It is
// sent again while the command runs (SendEndOfFileAgain).
void EndInput(Session* session) {
  session->input_open = false;
  if (g_terminal.is_terminal || session->input_ended) return;
  session->input_ended = true;
  const char end_of_file = EndOfFileCharacter(session->master);
  if (session->last_input != '\n') session->to_command += end_of_file;
  session->to_command += end_of_file;
  session->next_end_of_file = Clock::now() + kEndOfFileRepeat;
}

void SendEndOfFileAgain(Session* session) {
  if (!session->input_ended || session->child_done ||
      !session->to_command.empty() ||
      Clock::now() < session->next_end_of_file) {
    return;
  }
  // A program that reads keys one by one (a shell's line editor) takes the
  // end of file character for a key; the last line, if it was not ended,
  // is ended as the Enter key does.
  termios modes{};
  if (session->last_input != '\n' && tcgetattr(session->master, &modes) == 0 &&
      !(modes.c_lflag & ICANON)) {
    session->to_command += '\r';
    session->last_input = '\n';
  }
  session->to_command += EndOfFileCharacter(session->master);
  session->next_end_of_file = Clock::now() + kEndOfFileRepeat;
}

// What the user typed: recorded as S only with --input, then queued for the
// command.
void ReadInput(Session* session) {
  char chunk[kChunkSize];
  ssize_t count = read(STDIN_FILENO, chunk, sizeof chunk);
  if (count > 0) {
    if (session->options->input) {
      Record(session, "S", chunk, static_cast<std::size_t>(count));
      session->input_bytes += count;
    }
    session->to_command.append(chunk, static_cast<std::size_t>(count));
    session->last_input = chunk[count - 1];
    return;
  }
  if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
  EndInput(session);
}

void WriteInput(Session* session) {
  ssize_t written = write(session->master, session->to_command.data(),
                          session->to_command.size());
  if (written > 0) {
    session->to_command.erase(0, static_cast<std::size_t>(written));
  } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
    session->to_command.clear();
  }
}

int MillisecondsUntil(Clock::time_point when) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      when - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

// Runs until the command has ended and its output is drained: the pseudo-
// terminal closed, quiet for a moment, or still busy (a background job of
// the command) after kDrainLimit.
void RunSession(Session* session) {
  while (!session->child_done || session->master_open) {
    if (session->child_done && Clock::now() >= session->drain_until) break;
    SendEndOfFileAgain(session);
    if (session->ending_signal && !session->child_done &&
        Clock::now() >= session->kill_at) {
      kill(-session->child, SIGKILL);
      kill(session->child, SIGKILL);
    }

    pollfd watched[3];
    int count = 0;
    watched[count++] = {g_signal_pipe[0], POLLIN, 0};
    int master_slot = -1;
    int input_slot = -1;
    if (session->master_open) {
      master_slot = count;
      short events = POLLIN;
      if (!session->to_command.empty() && !session->child_done) {
        events |= POLLOUT;
      }
      watched[count++] = {session->master, events, 0};
    }
    if (session->input_open && !session->child_done &&
        !session->ending_signal && session->to_command.size() < kChunkSize) {
      input_slot = count;
      watched[count++] = {STDIN_FILENO, POLLIN, 0};
    }

    int timeout = -1;
    if (session->child_done) {
      timeout = static_cast<int>(kQuietPeriod.count());
    } else if (session->ending_signal) {
      timeout = MillisecondsUntil(session->kill_at);
    } else if (session->input_ended) {
      timeout = MillisecondsUntil(session->next_end_of_file);
    }
    int ready = poll(watched, static_cast<nfds_t>(count), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0 && session->child_done) break;  // quiet: all drained

    // Signals first, so a window size that changed before a keystroke is
    // passed on before that keystroke.
    if (watched[0].revents) HandleSignals(session);
    if (master_slot >= 0) {
      short events = watched[master_slot].revents;
      if (events & (POLLIN | POLLHUP | POLLERR)) ReadOutput(session);
      if ((events & POLLOUT) && session->master_open) WriteInput(session);
    }
    if (input_slot >= 0 && watched[input_slot].revents) {
      if (watched[input_slot].revents & POLLNVAL) {
        EndInput(session);
      } else {
        ReadInput(session);
      }
    }
    // With the pseudo-terminal closed, only the command's end (SIGCHLD in
    // the pipe) or a signal to trc is left to wait for.
    if (!session->master_open) ReapChild(session);
  }
}

// ---- The end of the session and the exit status -----------------------------

int ExitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 125;
}

// The directory the library records into: --dir, else the default one
// below $HOME as it stands, so that messages name the real path.
std::string RecordingDirectory(const char* directory) {
  if (directory) return directory;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/" TRC_DEFAULT_DIRECTORY_NAME;
}

// Why no recording could be opened in directory (null: the default one),
// as far as a look at it tells.
std::string WhyNoRecording(const char* directory) {
  const std::string path = RecordingDirectory(directory);
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    // The library makes the last level only.
    return errno == ENOENT ? "No such directory above it"
                           : std::string(std::strerror(errno));
  }
  if (!S_ISDIR(status.st_mode)) return std::strerror(ENOTDIR);
  if (access(path.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return "all four parts of the ring of the next recording number are "
         "taken, or the file system refused";
}

// The recording file as trc names it to the user.
std::string RecordingName(const std::string& path, const char* directory) {
  if (!path.empty()) return path;
  return "a recording file in " + RecordingDirectory(directory);
}

// The size of the file at path, -1 when it cannot be told.
long long FileSize(const std::string& path) {
  struct stat status;
  return !path.empty() && stat(path.c_str(), &status) == 0
             ? static_cast<long long>(status.st_size)
             : -1;
}

// What a recording holds: its records and their data, the session facts
// aside.
struct Held {
  long records = 0;
  long long output_bytes = 0;
  long long input_bytes = 0;
};

// Takes note of the whole records of a recording file.
class HeldCounter : public trc::EntryHandler {
 public:
  bool HandleEntry(const trc::RecordEntry& entry) override {
    if (!entry.has_record || entry.damage.Any() ||
        trc::IsSessionFacts(entry)) {
      return true;
    }
    ++held.records;
    (entry.direction == "S" ? held.input_bytes : held.output_bytes) +=
        entry.length;
    return true;
  }
  Held held;
};

// What the file at path holds, read back; for a recording that stopped
// growing, where the session's own counts would claim records it lacks.
Held HeldInFile(const std::string& path) {
  trc::Recording recording;
  HeldCounter counter;
  if (recording.Open(path) == trc::OpenResult::kOpened) {
    trc::ScanOptions options;
    options.keep_data = false;
    options.keep_tag = trc::kFactsTag;  // to tell the facts by their data
    recording.Scan(recording.records_start(), options, &counter);
  }
  return counter.held;
}

void ReportRecording(const Held& held, bool input, const std::string& path,
                     const char* directory) {
  const std::string where =
      trc::EscapedPath(RecordingName(path, directory));
  std::fprintf(stderr,
               "trc record: session recorded in %s (%ld record%s, %lld "
               "bytes of output",
               where.c_str(), held.records, held.records == 1 ? "" : "s",
               held.output_bytes);
  if (input) std::fprintf(stderr, ", %lld bytes of input", held.input_bytes);
  std::fprintf(stderr, ")\n");
}

// Says which part an opening deleted: one that --rotate let it delete, or
// one that another recorder's look made it delete after all.
void ReportDeleted(const Options& options, const std::string& deleted) {
  if (deleted.empty()) return;
  if (options.rotate) {
    if (!options.quiet) {
      std::fprintf(stderr,
                   "trc record: deleted '%s', the part after it in the "
                   "ring (--rotate)\n",
                   trc::EscapedPath(deleted).c_str());
    }
  } else {
    std::fprintf(stderr,
                 "trc record: starting the recording deleted '%s' after all: "
                 "another recorder in the directory took the part trc had "
                 "checked, so the ring moved on over it\n",
                 trc::EscapedPath(deleted).c_str());
  }
}

// Recorders started at once in one directory race for the next number:
// the library creates its part exclusively, so each retry means another
// recorder took a file, which bounds them.
constexpr int kOpeningAttempts = 1000;

// Opens the next recording file of directory through the library and says
// where, refusing as trc record does. A recorder that loses the race for
// a free number (the library's exclusive creation fails, another's opening
// deletes the new part, or it joins the ring another recorder has just
// begun) looks again and takes the next number. Returns 0 with the file open, else trc's exit status.
int OpenRecording(const Options& options, const std::string& directory,
                  std::string* recording_path) {
  for (int attempt = 1;; ++attempt) {
    // The library's ring deletes the part after the one it opens, whatever
    // its age: a recording once all recording numbers are taken. Only
    // --rotate lets it.
    const trc::RingStep step = trc::NextRingStep(directory);
    if (!step.opened.empty() && trc::IsPartPresent(step.deleted) &&
        !options.rotate) {
      return trc::Fail(kCommand,
                       "the next recording file, '" +
                           trc::EscapedPath(step.opened) +
                           "', would delete '" +
                           trc::EscapedPath(step.deleted) +
                           "', the part after it in its ring; --rotate "
                           "allows it",
                       125);
    }
    const bool may_retry = attempt < kOpeningAttempts;
    const std::set<std::string> names_before =
        trc::RecordingFileNames(directory);
    bool opened =
        TrSetMonitor(options.directory, 0, "trc", options.scramble ? 1 : 0) ==
        0;
    int recording_descriptor = -1;
    // Another recorder's opening may delete the part just made before the
    // library locked it: then it is no longer the file at its name.
    bool vanished = false;
    if (opened) {
      *recording_path = FindRecordingFile(&recording_descriptor);
      vanished = recording_descriptor >= 0 &&
                 !IsFileAt(recording_descriptor, *recording_path);
      opened = !vanished;
    }
    if (!opened) {
      // Forgets the number chosen, so that the next look chooses anew.
      TrEndMonitor(0);
      if (may_retry &&
          (vanished || trc::RecordingFileNames(directory) != names_before)) {
        continue;
      }
      return trc::Fail(kCommand,
                       "cannot open a recording file in '" +
                           trc::EscapedPath(directory) +
                           "': " + WhyNoRecording(options.directory),
                       125);
    }
    if (recording_descriptor >= 0) {
      fcntl(recording_descriptor, F_SETFD, FD_CLOEXEC);
    }
    // Another recorder in the directory may have moved the ring on between
    // the look above and the opening: look again.
    const std::string deleted =
        trc::DeletedPart(*recording_path, names_before);
    if (may_retry && step.fresh_number && !recording_path->empty() &&
        !trc::IsFirstPart(*recording_path)) {
      // A free number was there, but another recorder began its ring
      // first: the part taken in it (a header line alone) is given back,
      // removed while its lock keeps any other remover off it.
      unlink(recording_path->c_str());
      TrEndMonitor(0);
      ReportDeleted(options, deleted);
      continue;
    }
    if (!options.quiet) {
      std::fprintf(
          stderr, "trc record: recording into %s\n",
          trc::EscapedPath(RecordingName(*recording_path, options.directory))
              .c_str());
    }
    ReportDeleted(options, deleted);
    return 0;
  }
}

}  // namespace

namespace trc {

int RecordSession(const RecordOptions& options) {
  IgnoreFileSizeSignal();
  const std::string directory = RecordingDirectory(options.directory);
  int make_error = 0;
  if (!MakeRecordingDirectory(directory, options.directory != nullptr,
                              &make_error)) {
    return trc::Fail(kCommand,
                     "cannot open a recording file in '" +
                         EscapedPath(directory) +
                         "': " + std::strerror(make_error),
                     125);
  }
  std::string recording_path;
  const int status = OpenRecording(options, directory, &recording_path);
  if (status != 0) return status;
  // The header line is written: from here on the file grows by what each
  // record takes.
  const long long header_size = FileSize(recording_path);

  if (!InstallSignalHandlers()) {
    TrEndMonitor(0);
    return trc::Fail(kCommand, std::string("pipe: ") + std::strerror(errno),
                     125);
  }

  g_terminal.is_terminal =
      tcgetattr(STDIN_FILENO, &g_terminal.saved) == 0;
  winsize size{};
  int size_source = SizeSource();
  bool have_size =
      size_source >= 0 && ioctl(size_source, TIOCGWINSZ, &size) == 0;

  Session session;
  session.options = &options;
  session.child = forkpty(&session.master, nullptr,
                          g_terminal.is_terminal ? &g_terminal.saved : nullptr,
                          have_size ? &size : nullptr);
  if (session.child < 0) {
    int saved_errno = errno;
    TrEndMonitor(0);
    return trc::Fail(kCommand,
                     std::string("cannot open a pseudo-terminal: ") +
                         std::strerror(saved_errno),
                     125);
  }
  if (session.child == 0) {
    ResetSignalsForCommand();
    execvp(options.command[0], options.command.data());
    int saved_errno = errno;
    std::fprintf(stderr, "trc record: cannot run '%s': %s\n",
                 options.command[0], std::strerror(saved_errno));
    _exit(saved_errno == ENOENT ? 127 : 126);
  }

  fcntl(session.master, F_SETFL, fcntl(session.master, F_GETFL) | O_NONBLOCK);
  if (g_terminal.is_terminal) EnterRawMode();
  RecordFacts(&session, true);
  RecordWhoWhatWhere(&session);
  RunSession(&session);
  RestoreTerminal();
  if (!session.child_done) {
    // The loop stopped on an error: the command must not outlive trc.
    kill(-session.child, SIGKILL);
    kill(session.child, SIGKILL);
    waitpid(session.child, &session.child_status, 0);
    session.child_done = true;
  }
  const int exit_status = session.ending_signal
                              ? 128 + session.ending_signal
                              : ExitStatusOf(session.child_status);
  RecordFactsLine(&session, "TRC-SESSION end=" + trc::IsoTimeText(NowMs()) +
                                " exit=" + std::to_string(exit_status) + "\n");
  TrEndMonitor(0);
  close(session.master);
  // A write the library could not make (a full disk) shows only as a file
  // shorter than its records.
  const long long file_size = FileSize(recording_path);
  const long long expected = header_size + session.recorded_bytes;
  const bool stopped_growing =
      header_size >= 0 && file_size >= 0 && file_size < expected;
  if (!options.quiet) {
    Held held;
    if (stopped_growing) {
      held = HeldInFile(recording_path);
    } else {
      held.records = session.records;
      held.output_bytes = session.output_bytes;
      held.input_bytes = session.input_bytes;
    }
    ReportRecording(held, options.input, recording_path, options.directory);
  }
  if (stopped_growing) {
    std::fprintf(stderr,
                 "trc record: the recording stopped growing at %lld bytes; "
                 "%lld bytes of records are missing from it (is the disk "
                 "full?)\n",
                 file_size, expected - file_size);
  }

  if (session.ending_signal) {
    // End as the signal would have ended trc, now that all is in order.
    signal(session.ending_signal, SIG_DFL);
    raise(session.ending_signal);
    return 128 + session.ending_signal;
  }
  return stopped_growing ? 125 : ExitStatusOf(session.child_status);
}

}  // namespace trc
