// trc record, run as a user runs it: in a pseudo-terminal that this test
// holds (what trc shows is read from its master side), or with pipes.
// Each recording is split through the built library and compared with
// what reached the terminal, byte for byte.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/record_format.h"
#include "support/child_process.h"
#include "support/library_loader.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRunLimit = std::chrono::seconds(120);

// What one run of trc left behind.
struct TrcRun {
  std::string terminal;  // every byte trc wrote to its terminal
  std::string output;    // standard output, for runs without a terminal
  std::string errors;    // standard error
  int status = -1;       // as waitpid reports it
  bool timed_out = false;
  termios before{};      // the terminal's modes before trc started
  termios after{};       // and after it ended
};

// The test side of the terminal trc runs in, for the steps of a run.
struct Terminal {
  int master;
  int slave;
  pid_t trc;
};

// Once the terminal shows wait_for (after what the previous step waited
// for), act runs.
struct Step {
  std::string wait_for;
  std::function<void(const Terminal&)> act;
};

std::function<void(const Terminal&)> Type(std::string keys) {
  return [keys](const Terminal& terminal) {
    ASSERT_EQ(write(terminal.master, keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  };
}

std::vector<char*> ArgumentVector(const std::vector<std::string>& arguments) {
  std::vector<char*> vector;
  vector.push_back(const_cast<char*>(TRC_PATH));
  for (const std::string& argument : arguments) {
    vector.push_back(const_cast<char*>(argument.c_str()));
  }
  vector.push_back(nullptr);
  return vector;
}

void ReadAvailable(int descriptor, std::string* into) {
  char buffer[4096];
  ssize_t got;
  while ((got = read(descriptor, buffer, sizeof buffer)) > 0) {
    into->append(buffer, static_cast<std::size_t>(got));
  }
}

// Waits for the process, killing it past kRunLimit.
void Finish(pid_t child, Clock::time_point started, TrcRun* run,
            const std::function<void()>& poll_once) {
  for (;;) {
    poll_once();
    pid_t got = waitpid(child, &run->status, WNOHANG);
    if (got == child) return;
    if (Clock::now() - started > kRunLimit) {
      run->timed_out = true;
      kill(child, SIGKILL);
      waitpid(child, &run->status, 0);
      return;
    }
  }
}

// Runs trc with arguments on a fresh pseudo-terminal of the given size; its
// standard error goes to a pipe. The steps run as the terminal shows their
// texts; the run ends when trc ends and its last output has arrived.
TrcRun RunInTerminal(const std::vector<std::string>& arguments,
                  const std::vector<Step>& steps = {},
                  winsize size = {24, 80, 0, 0},
                  rlim_t file_size_limit = RLIM_INFINITY) {
  TrcRun run;
  int master = -1;
  int slave = -1;
  int errors[2];
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0 ||
      pipe(errors) != 0) {
    ADD_FAILURE() << "openpty or pipe: " << std::strerror(errno);
    return run;
  }
  tcgetattr(slave, &run.before);
  std::vector<char*> argv = ArgumentVector(arguments);
  pid_t child = fork();
  if (child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    close(master);
    close(slave);
    close(errors[0]);
    close(errors[1]);
    test::UseDefaultSignals();
    if (file_size_limit != RLIM_INFINITY) {
      rlimit limit = {file_size_limit, file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(TRC_PATH, argv.data());
    _exit(99);
  }
  close(errors[1]);
  fcntl(master, F_SETFL, O_NONBLOCK);
  fcntl(errors[0], F_SETFL, O_NONBLOCK);

  Terminal terminal{master, slave, child};
  std::size_t next_step = 0;
  std::size_t searched_from = 0;
  auto poll_once = [&] {
    pollfd ready[2] = {{master, POLLIN, 0}, {errors[0], POLLIN, 0}};
    poll(ready, 2, 20);
    ReadAvailable(master, &run.terminal);
    ReadAvailable(errors[0], &run.errors);
    while (next_step < steps.size()) {
      std::size_t at = run.terminal.find(steps[next_step].wait_for,
                                         searched_from);
      if (at == std::string::npos) break;
      searched_from = at + steps[next_step].wait_for.size();
      steps[next_step++].act(terminal);
    }
  };
  Clock::time_point started = Clock::now();
  Finish(child, started, &run, poll_once);
  // What trc wrote last may still be on its way through the terminal.
  std::size_t seen;
  do {
    seen = run.terminal.size();
    pollfd ready = {master, POLLIN, 0};
    poll(&ready, 1, 200);
    ReadAvailable(master, &run.terminal);
  } while (run.terminal.size() != seen);
  fcntl(errors[0], F_SETFL, 0);
  ReadAvailable(errors[0], &run.errors);
  tcgetattr(slave, &run.after);
  EXPECT_EQ(next_step, steps.size()) << "the terminal never showed \""
                                     << (next_step < steps.size()
                                             ? steps[next_step].wait_for
                                             : "")
                                     << "\"; it showed:\n"
                                     << run.terminal;
  close(master);
  close(slave);
  close(errors[0]);
  return run;
}

// Runs trc without a terminal: input on a pipe that ends after the bytes,
// standard output and standard error on pipes. A file size limit, when
// given, makes writes past it fail as on a full disk; trc gets the signal
// of the limit (SIGXFSZ) with its default disposition, as a shell gives it.
TrcRun RunWithPipes(const std::vector<std::string>& arguments,
                 const std::string& input = "",
                 rlim_t file_size_limit = RLIM_INFINITY) {
  TrcRun run;
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return run;
  }
  std::vector<char*> argv = ArgumentVector(arguments);
  pid_t child = fork();
  if (child == 0) {
    setsid();  // no controlling terminal
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (int descriptor : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      close(descriptor);
    }
    test::UseDefaultSignals();
    if (file_size_limit != RLIM_INFINITY) {
      rlimit limit = {file_size_limit, file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(TRC_PATH, argv.data());
    _exit(99);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  EXPECT_EQ(write(in[1], input.data(), input.size()),
            static_cast<ssize_t>(input.size()));
  close(in[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  auto poll_once = [&] {
    pollfd ready[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    poll(ready, 2, 20);
    ReadAvailable(out[0], &run.output);
    ReadAvailable(err[0], &run.errors);
  };
  Finish(child, Clock::now(), &run, poll_once);
  fcntl(out[0], F_SETFL, 0);
  fcntl(err[0], F_SETFL, 0);
  ReadAvailable(out[0], &run.output);
  ReadAvailable(err[0], &run.errors);
  close(out[0]);
  close(err[0]);
  return run;
}

std::string Describe(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The recording files GRnnnppp.trc in directory.
std::vector<std::string> Recordings(const std::string& directory) {
  std::vector<std::string> found;
  for (const std::string& name : test::ListDirectory(directory)) {
    if (std::regex_match(name, std::regex("GR[0-9]{6}\\.trc"))) {
      found.push_back(name);
    }
  }
  return found;
}

// The one recording trc made in directory, checked to begin with the
// header line trc writes.
std::string TheRecording(const test::ScratchDirectory& directory,
                         int scrambling_flag) {
  std::vector<std::string> names = Recordings(directory.path());
  EXPECT_EQ(names.size(), 1u) << "recordings in " << directory.path();
  if (names.size() != 1) return "";
  std::string bytes = test::ReadFile(directory / names[0]);
  std::regex header("TIME=[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:"
                    "[0-9]{2}\\|TRVERSION=trc\\|ENCRYPT=" +
                    std::to_string(scrambling_flag) + "\n\n");
  std::smatch match;
  EXPECT_TRUE(std::regex_search(bytes, match, header,
                                std::regex_constants::match_continuous))
      << bytes.substr(0, 80);
  return names[0];
}

struct Stream {
  bool present = false;
  std::string data;  // the stream file without its header line
};

// Splits the recording afresh in split mode 1 through the built library
// (a second split would append to the outputs of the first) and returns
// the stream of tag and direction.
Stream SplitStream(const test::ScratchDirectory& directory,
                   const std::string& name, const std::string& tag,
                   const std::string& direction) {
  std::string base = name.substr(0, name.size() - 4);
  test::RemoveTree(directory / base);
  std::string path = directory / name;
  std::vector<char> source(path.begin(), path.end());
  source.push_back('\0');
  EXPECT_EQ(test::Library().SplitFile(source.data(), 1), 1);
  std::string stream_path =
      directory / (base + "/" + base + "_" + tag + "_" + direction + ".trc");
  Stream stream;
  stream.present = test::Exists(stream_path);
  std::string bytes = test::ReadFile(stream_path);
  std::size_t header_end = bytes.find("\n\n");
  if (header_end != std::string::npos) {
    stream.data = bytes.substr(header_end + 2);
  }
  return stream;
}

// Where trc said the recording went.
void ExpectReported(const TrcRun& run, const test::ScratchDirectory& directory,
                    const std::string& name) {
  EXPECT_NE(run.errors.find("trc record: session recorded in " +
                            (directory / name)),
            std::string::npos)
      << run.errors;
}

// Colour, the record marker's bytes, a zero byte, more than one chunk, and
// a last line without a line feed.
const char kPrintingScript[] =
    "printf '\\033[1;32mgreen\\033[0m \\376\\377 marker\\n'; "
    "printf 'a\\000b\\n'; seq 1 5000; printf 'no line feed'";

struct OutputCase {
  const char* name;
  std::vector<std::string> options;
  std::string tag;
  int scrambling_flag;
};

const OutputCase kOutputCases[] = {
    {"plain, default tag", {}, "1", 0},
    {"scrambled, tag A", {"--scramble", "--tag", "A"}, "A", 1},
    {"empty tag", {"--tag="}, "", 0},
};

TEST(RecordCommand, OutputStreamIsWhatReachedTheTerminal) {
  for (const OutputCase& row : kOutputCases) {
    SCOPED_TRACE(row.name);
    test::ScratchDirectory directory;
    std::vector<std::string> arguments = {"record", "--dir", directory.path()};
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    arguments.insert(arguments.end(), {"--", "sh", "-c", kPrintingScript});
    TrcRun run = RunInTerminal(arguments);

    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(Describe(run.status), "exit 0") << run.errors;
    EXPECT_NE(run.terminal.find("\033[1;32mgreen"), std::string::npos);
    EXPECT_NE(run.terminal.find("\r\n5000\r\nno line feed"),
              std::string::npos);
    std::string name = TheRecording(directory, row.scrambling_flag);
    ASSERT_FALSE(name.empty());
    ExpectReported(run, directory, name);

    std::string bytes = test::ReadFile(directory / name);
    std::size_t first_record = bytes.find("\n\n") + 2;
    ASSERT_LT(first_record + 1, bytes.size());
    unsigned char key = row.scrambling_flag == 1 ? trlog::kKeyByte : 0;
    EXPECT_EQ(static_cast<unsigned char>(bytes[first_record]), 0xFE ^ key);
    EXPECT_EQ(static_cast<unsigned char>(bytes[first_record + 1]), 0xFF ^ key);

    Stream output = SplitStream(directory, name, row.tag, "R");
    EXPECT_TRUE(output.present);
    EXPECT_TRUE(output.data == run.terminal)
        << "split: " << output.data.size() << " bytes, terminal: "
        << run.terminal.size() << " bytes";
    EXPECT_FALSE(SplitStream(directory, name, row.tag, "S").present);
  }
}

TEST(RecordCommand, CatOfTheOutputStreamIsWhatReachedTheTerminal) {
  for (bool scrambled : {false, true}) {
    SCOPED_TRACE(scrambled ? "scrambled" : "plain");
    test::ScratchDirectory directory;
    std::vector<std::string> arguments = {"record", "--dir", directory.path()};
    if (scrambled) arguments.push_back("--scramble");
    arguments.insert(arguments.end(), {"--", "sh", "-c", kPrintingScript});
    TrcRun run = RunInTerminal(arguments);
    ASSERT_EQ(Describe(run.status), "exit 0") << run.errors;
    std::string name = TheRecording(directory, scrambled ? 1 : 0);
    ASSERT_FALSE(name.empty());

    TrcRun cat = RunWithPipes({"cat", directory / name, "--dir", "R"});
    EXPECT_EQ(Describe(cat.status), "exit 0") << cat.errors;
    EXPECT_TRUE(cat.output == run.terminal)
        << "cat: " << cat.output.size() << " bytes, terminal: "
        << run.terminal.size() << " bytes";
  }
}

// A password prompt: the command turns the echo off before it asks.
const char kPromptScript[] =
    "stty -echo; printf 'password: '; read secret; stty echo; "
    "printf '\\nread %s bytes\\n' \"${#secret}\"";

TEST(RecordCommand, TypedInputIsRecordedOnlyWithInput) {
  struct Case {
    bool input_option;
    bool typed_in_recording;
  };
  for (Case row : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(row.input_option ? "--input" : "no --input");
    test::ScratchDirectory directory;
    std::vector<std::string> arguments = {"record", "--dir", directory.path()};
    if (row.input_option) arguments.push_back("--input");
    arguments.insert(arguments.end(), {"--", "sh", "-c", kPromptScript});
    TrcRun run = RunInTerminal(arguments, {{"password: ", Type("hunter2\r")}});

    ASSERT_EQ(Describe(run.status), "exit 0") << run.errors;
    EXPECT_NE(run.terminal.find("read 7 bytes"), std::string::npos)
        << run.terminal;
    std::string name = TheRecording(directory, 0);
    ASSERT_FALSE(name.empty());
    std::string bytes = test::ReadFile(directory / name);
    EXPECT_EQ(bytes.find("hunter2") != std::string::npos,
              row.typed_in_recording);

    EXPECT_TRUE(SplitStream(directory, name, "1", "R").data == run.terminal);
    Stream typed = SplitStream(directory, name, "1", "S");
    EXPECT_EQ(typed.present, row.input_option);
    if (row.input_option) {
      EXPECT_EQ(typed.data, "hunter2\r");
    }
  }
}

TEST(RecordCommand, ExitStatusIsTheCommandsAndTheTerminalIsRestored) {
  test::ScratchDirectory not_a_program;
  struct Case {
    std::vector<std::string> command;
    const char* status;
  };
  const Case cases[] = {
      {{"sh", "-c", "exit 0"}, "exit 0"},
      {{"sh", "-c", "exit 7"}, "exit 7"},
      {{"sh", "-c", "kill -TERM $$"}, "exit 143"},
      {{"sh", "-c", "kill -KILL $$"}, "exit 137"},
      {{"trc-test-no-such-command"}, "exit 127"},
      {{not_a_program.path()}, "exit 126"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.command.back());
    test::ScratchDirectory directory;
    std::vector<std::string> arguments = {"record", "--dir", directory.path(),
                                          "--"};
    arguments.insert(arguments.end(), row.command.begin(), row.command.end());
    TrcRun run = RunInTerminal(arguments);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(Describe(run.status), row.status) << run.errors;
    EXPECT_TRUE(SameModes(run.before, run.after));
    std::string name = TheRecording(directory, 0);
    ASSERT_FALSE(name.empty());
    ExpectReported(run, directory, name);
    EXPECT_TRUE(SplitStream(directory, name, "1", "R").data == run.terminal);
  }
}

TEST(RecordCommand, SignalToTrcEndsTheCommandAndRestoresTheTerminal) {
#ifdef __linux__
  // Orphans come to this process, so a child trc left unreaped would stay
  // visible as a zombie instead of being reaped by init.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
  for (int number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(number));
    test::ScratchDirectory directory;
    TrcRun run = RunInTerminal(
        {"record", "--dir", directory.path(), "--", "sh", "-c",
         "echo \"pid $$\"; exec sleep 60"},
        {{"\r\n", [number](const Terminal& terminal) {
            kill(terminal.trc, number);
          }}});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(Describe(run.status), "signal " + std::to_string(number));
    EXPECT_TRUE(SameModes(run.before, run.after));

    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.terminal, match,
                                  std::regex("pid ([0-9]+)\r\n")));
    pid_t command = static_cast<pid_t>(std::stol(match[1]));
    int alive = kill(command, 0);
    int error = errno;
    EXPECT_EQ(alive, -1) << "the command outlived trc, or was not reaped";
    EXPECT_EQ(error, ESRCH);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }

    std::string name = TheRecording(directory, 0);
    ASSERT_FALSE(name.empty());
    ExpectReported(run, directory, name);
    EXPECT_TRUE(SplitStream(directory, name, "1", "R").data == run.terminal);
  }
#ifdef __linux__
  prctl(PR_SET_CHILD_SUBREAPER, 0);
#endif
}

TEST(RecordCommand, WindowSizeReachesTheCommandAndFollowsChanges) {
  test::ScratchDirectory directory;
  TrcRun run = RunInTerminal(
      {"record", "--dir", directory.path(), "--", "sh", "-c",
       "stty size; read line; stty size"},
      {{"30 100\r\n",
        [&directory](const Terminal& terminal) {
          winsize larger = {40, 120, 0, 0};
          ioctl(terminal.slave, TIOCSWINSZ, &larger);
          // Typed once trc has stored the new size (it gives the command
          // the size before it stores it), not only once the signal is
          // sent: trc may read the key before the signal.
          for (int i = 0; i < 120000; ++i) {
            const std::vector<std::string> names =
                Recordings(directory.path());
            if (names.size() == 1 &&
                test::ReadFile(directory / names[0]).find("columns=120") !=
                    std::string::npos) {
              break;
            }
            test::Pause();
          }
          Type("\r")(terminal);
        }}},
      {30, 100, 0, 0});
  EXPECT_EQ(Describe(run.status), "exit 0") << run.errors;
  EXPECT_NE(run.terminal.find("40 120\r\n"), std::string::npos)
      << run.terminal;
  // Both sizes and the encoding are stored beside the session, under a
  // tag of their own; the session's stream is what the terminal showed.
  std::string name = TheRecording(directory, 0);
  EXPECT_TRUE(SplitStream(directory, name, "1", "R").data == run.terminal);
  Stream facts = SplitStream(directory, name, "~TF", "R");
  EXPECT_TRUE(std::regex_match(
      facts.data,
      std::regex("TRC-SESSION columns=100 rows=30 encoding=[^ ]+ "
                 "start=[-0-9T:.]+Z tag=1\n"
                 "(TRC-SESSION (user|host|cwd|command)=[^\n]*\n)*"
                 "(TRC-SESSION time=[^\n]*\n)*"
                 "TRC-SESSION columns=120 rows=40 tag=1\n"
                 "(TRC-SESSION time=[^\n]*\n)*"
                 "TRC-SESSION end=[-0-9T:.]+Z exit=0\n")))
      << facts.data;
}

TEST(RecordCommand, PipedInputReachesTheCommandAndItsEndEndsIt) {
  struct Case {
    std::string input;
    std::string last_line;
  };
  for (const Case& row : {Case{"two\nlines\n", "lines"},
                          Case{"no line feed", "no line feed"}}) {
    SCOPED_TRACE(row.input);
    test::ScratchDirectory directory;
    // cat ends only when its input ends.
    TrcRun run = RunWithPipes(
        {"record", "--dir", directory.path(), "--input", "--", "cat"},
        row.input);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(Describe(run.status), "exit 0") << run.errors;
    std::string name = TheRecording(directory, 0);
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(SplitStream(directory, name, "1", "R").data == run.output);
    EXPECT_EQ(SplitStream(directory, name, "1", "S").data, row.input);
    // The pseudo-terminal echoes the input, and cat prints it once more.
    EXPECT_NE(run.output.find(row.last_line), run.output.rfind(row.last_line))
        << run.output;
  }
}

TEST(RecordCommand, PipedInputThatEndsEndsAnInteractiveShell) {
  // A shell reads its terminal again after every command: each read after
  // the input has ended must see an end of file.
  const struct {
    const char* input;
    const char* printed;
  } cases[] = {
      {"", ""},
      {"echo hi\n", "hi\r\n"},
      {"echo hi\ncat\nto cat\n", "hi\r\n"},
      {"echo no line feed", "no line feed\r\n"},
  };
  for (const char* shell : {"sh", "bash"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(shell) + ": " + c.input);
      test::ScratchDirectory directory;
      TrcRun run = RunWithPipes(
          {"record", "--dir", directory.path(), "--", shell, "-i"}, c.input);
      ASSERT_FALSE(run.timed_out) << run.output;
      EXPECT_EQ(Describe(run.status), "exit 0") << run.errors;
      EXPECT_NE(run.output.find(c.printed), std::string::npos) << run.output;
    }
  }
}

TEST(RecordCommand, SaysWhereItRecordsAndWhatUnlessQuiet) {
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    test::ScratchDirectory directory;
    std::vector<std::string> arguments = {"record", "--dir", directory.path()};
    if (quiet) arguments.push_back("-q");
    arguments.insert(arguments.end(), {"--", "printf", "abc"});
    TrcRun run = RunWithPipes(arguments);
    EXPECT_EQ(Describe(run.status), "exit 0") << run.errors;
    const std::string name = TheRecording(directory, 0);
    if (quiet) {
      EXPECT_EQ(run.errors, "");
    } else {
      EXPECT_EQ(run.errors,
                "trc record: recording into " + (directory / name) +
                    "\ntrc record: session recorded in " + (directory / name) +
                    " (1 record, 3 bytes of output)\n");
    }
  }
}

TEST(RecordCommand, ARecordingThatStoppedGrowingIsSaidAndFails) {
  test::ScratchDirectory directory;
  // 8 KiB of file for about 580 KB of output.
  TrcRun run = RunWithPipes(
      {"record", "-q", "--dir", directory.path(), "--", "seq", "1", "100000"},
      "", 8192);
  EXPECT_EQ(Describe(run.status), "exit 125");
  EXPECT_TRUE(std::regex_match(
      run.errors,
      std::regex("trc record: the recording stopped growing at 8192 bytes; "
                 "[0-9]+ bytes of records are missing from it \\(is the disk "
                 "full\\?\\)\n")))
      << run.errors;
}

TEST(RecordCommand, ARecordingThatStoppedGrowingIsSummedUpAsTheFileHoldsIt) {
  test::ScratchDirectory directory;
  TrcRun run = RunWithPipes(
      {"record", "--dir", directory.path(), "--", "seq", "1", "100000"}, "",
      8192);
  EXPECT_EQ(Describe(run.status), "exit 125");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(
      run.errors, match,
      std::regex("\ntrc record: session recorded in [^ ]+ \\(([0-9]+) "
                 "records?, ([0-9]+) bytes of output\\)\ntrc record: the "
                 "recording stopped growing at 8192 bytes; ")))
      << run.errors;
  // As many whole records as trc list reads back from the file, one line
  // each; the end of the file inside a record is a line of damage.
  TrcRun list = RunWithPipes(
      {"list", "--json", directory / TheRecording(directory, 0)});
  long listed = 0;
  for (std::size_t at = 0;
       (at = list.output.find("\"damage\": [],", at)) != std::string::npos;
       ++at) {
    ++listed;
  }

  EXPECT_EQ(std::stol(match[1]), listed) << list.output;
  EXPECT_LT(std::stoll(match[2]), 8192);
}

// Every recording number of the directory taken: the library's next
// opening takes the first free part of number 000's ring and deletes the
// part after it, whatever its age. trc refuses, naming that part as what
// it is; in the second ring it is the newest recording of the directory.
TEST(RecordCommand, RefusesToDeleteThePartAfterTheNextAndNamesIt) {
  struct Case {
    std::vector<std::string> parts;  // of number 000 beside part 000
    const char* opened;
    const char* deleted;
  };
  const Case cases[] = {
      {{"GR000001.trc", "GR000002.trc"}, "GR000003.trc", "GR000000.trc"},
      {{"GR000002.trc"}, "GR000001.trc", "GR000002.trc"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.deleted);
    test::ScratchDirectory directory;
    for (int number = 0; number < 1000; ++number) {
      char name[16];
      std::snprintf(name, sizeof name, "GR%03d000.trc", number);
      test::WriteFile(directory / name,
                      "TIME=2026-12-01 10:00:00|TRVERSION=x|ENCRYPT=0\n\n");
    }
    for (const std::string& part : row.parts) {
      test::WriteFile(directory / part,
                      "TIME=2026-12-24 10:00:00|TRVERSION=x|ENCRYPT=0\n\n");
    }
    const std::string deleted = directory / row.deleted;
    const std::string kept = test::ReadFile(deleted);
    TrcRun refused = RunWithPipes(
        {"record", "--dir", directory.path(), "--", "printf", "abc"});
    EXPECT_EQ(Describe(refused.status), "exit 125");
    EXPECT_EQ(refused.errors,
              "trc record: the next recording file, '" +
                  (directory / row.opened) + "', would delete '" + deleted +
                  "', the part after it in its ring; --rotate allows it\n");
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(test::ReadFile(deleted), kept);
    EXPECT_FALSE(test::Exists(directory / row.opened));
  }
}

// Recording numbers taken by part 000 or part 001 alone, as the library
// searches: trc records into the part the library opens, gives no warning
// (the part after it, which the opening deletes, is absent) and keeps
// every file it found. Looking at part 000 only would take number 000 and
// delete GR000001.trc; looking at part 001 only would delete GR000002.trc.
TEST(RecordCommand, RecordsIntoTheNextFreeRingAndKeepsTheOthers) {
  struct Case {
    std::vector<std::string> existing;  // a trailing '/' makes a directory
    const char* recorded;
  };
  const Case cases[] = {
      {{"GR000001.trc"}, "GR001000.trc"},
      {{"GR000000.trc", "GR000002.trc"}, "GR001000.trc"},
      {{"GR000002.trc"}, "GR000000.trc"},
      {{"GR000001.trc/"}, "GR001000.trc"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.existing.front());
    test::ScratchDirectory directory;
    std::vector<std::string> expected_names = {row.recorded};
    for (std::string name : row.existing) {
      if (name.back() == '/') {
        name.pop_back();
        test::MakeDirectory(directory / name);
      } else {
        test::WriteFile(directory / name, "kept " + name);
      }
      expected_names.push_back(name);
    }
    std::sort(expected_names.begin(), expected_names.end());
    TrcRun run = RunWithPipes(
        {"record", "--dir", directory.path(), "--", "printf", "abc"});
    EXPECT_EQ(Describe(run.status), "exit 0") << run.errors;
    const std::string recorded = directory / row.recorded;
    EXPECT_EQ(run.errors, "trc record: recording into " + recorded +
                              "\ntrc record: session recorded in " +
                              recorded + " (1 record, 3 bytes of output)\n");
    EXPECT_EQ(test::ListDirectory(directory.path()), expected_names);
    for (const std::string& name : row.existing) {
      if (name.back() != '/') {
        EXPECT_EQ(test::ReadFile(directory / name), "kept " + name);
      }
    }
  }
}

// Every recording number of the directory taken, so that the library goes
// on in number 000's ring. All four of its parts there: the library opens
// nothing, and trc says why without naming a part it would delete. A
// directory under the name of the part after the next counts as there, as
// the library counts it: trc refuses to record.
TEST(RecordCommand, EveryNumberTakenWithItsRingFullOrADirectoryAfterTheNext) {
  struct Case {
    std::vector<std::string> parts;  // of number 000 beside part 000
    std::string error;  // all of it, or what the refusal names
  };
  const Case cases[] = {
      {{"GR000001.trc", "GR000002.trc", "GR000003.trc"}, ""},
      {{"GR000002.trc/"}, "'GR000001.trc', would delete 'GR000002.trc'"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.parts.back());
    test::ScratchDirectory directory;
    for (int number = 0; number < 1000; ++number) {
      char name[16];
      std::snprintf(name, sizeof name, "GR%03d000.trc", number);
      test::WriteFile(directory / name, "kept");
    }
    for (std::string part : row.parts) {
      if (part.back() == '/') {
        part.pop_back();
        test::MakeDirectory(directory / part);
      } else {
        test::WriteFile(directory / part, "kept");
      }
    }
    const std::vector<std::string> before = test::ListDirectory(directory.path());
    TrcRun run = RunWithPipes(
        {"record", "--dir", directory.path(), "--", "printf", "abc"});
    EXPECT_EQ(Describe(run.status), "exit 125");
    if (row.error.empty()) {
      EXPECT_EQ(run.errors, "trc record: cannot open a recording file in '" +
                                directory.path() +
                                "': all four parts of the ring of the next "
                                "recording number are taken, or the file "
                                "system refused\n");
    } else {
      std::string named = row.error;
      for (const char* part : {"GR000001.trc", "GR000002.trc"}) {
        named.replace(named.find(part), std::strlen(part), directory / part);
      }
      EXPECT_NE(run.errors.find(named), std::string::npos) << run.errors;
    }
    EXPECT_EQ(test::ListDirectory(directory.path()), before);
    EXPECT_EQ(test::ReadFile(directory / "GR000000.trc"), "kept");
  }
}

// Every recording number of the directory taken, and number 000's ring at
// parts 000 to 002: the library's next opening takes part 003 and deletes
// part 000, which --rotate lets it.
TEST(RecordCommand, DeletesAnOldRecordingOnlyWithRotateAndSaysWhich) {
  test::ScratchDirectory directory;
  for (int number = 0; number < 1000; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "GR%03d000.trc", number);
    test::WriteFile(directory / name, "kept " + std::to_string(number));
  }
  test::WriteFile(directory / "GR000001.trc", "kept 0.1");
  test::WriteFile(directory / "GR000002.trc", "kept 0.2");
  const std::string oldest = directory / "GR000000.trc";
  const std::string next = directory / "GR000003.trc";

  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    if (quiet) {
      // The ring moves on: part 003 is there, part 000 is deleted anew.
      test::RemoveTree(next);
      test::WriteFile(oldest, "kept 0 again");
    }
    std::vector<std::string> arguments = {"record", "--dir", directory.path(),
                                          "--rotate"};
    if (quiet) arguments.push_back("-q");
    arguments.insert(arguments.end(), {"--", "printf", "abc"});
    TrcRun rotated = RunWithPipes(arguments);
    EXPECT_EQ(Describe(rotated.status), "exit 0") << rotated.errors;
    EXPECT_FALSE(test::Exists(oldest));
    EXPECT_TRUE(test::Exists(next));
    EXPECT_EQ(rotated.errors,
              quiet ? std::string()
                    : "trc record: recording into " + next +
                          "\ntrc record: deleted '" + oldest +
                          "', the part after it in the ring (--rotate)\n"
                          "trc record: session recorded in " + next +
                          " (1 record, 3 bytes of output)\n");
  }
  EXPECT_EQ(test::ReadFile(directory / "GR000001.trc"), "kept 0.1");
}

// The file size limit (ulimit -f) on a terminal session: reported as a
// full disk is, and the terminal is restored.
TEST(RecordCommand, TheFileSizeLimitEndsTheRecordingAsAFullDiskDoes) {
  test::ScratchDirectory directory;
  TrcRun run = RunInTerminal(
      {"record", "-q", "--dir", directory.path(), "--", "seq", "1", "100000"},
      {}, {24, 80, 0, 0}, 8192);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(Describe(run.status), "exit 125") << run.errors;
  EXPECT_TRUE(SameModes(run.before, run.after));
  EXPECT_TRUE(std::regex_match(
      run.errors,
      std::regex("trc record: the recording stopped growing at 8192 bytes; "
                 "[0-9]+ bytes of records are missing from it \\(is the disk "
                 "full\\?\\)\n")))
      << run.errors;
  // The command still printed everything.
  EXPECT_NE(run.terminal.find("\r\n100000\r\n"), std::string::npos);
}

// A loss smaller than the session facts: the file is cut inside its last
// record, 5 bytes short of the whole recording.
TEST(RecordCommand, ALossSmallerThanTheSessionFactsIsSaid) {
  test::ScratchDirectory whole_directory;
  TrcRun whole = RunWithPipes(
      {"record", "-q", "--dir", whole_directory.path(), "--", "printf", "abc"});
  ASSERT_EQ(Describe(whole.status), "exit 0") << whole.errors;
  const std::size_t size =
      test::ReadFile(whole_directory / TheRecording(whole_directory, 0)).size();

  test::ScratchDirectory directory;
  TrcRun run = RunWithPipes(
      {"record", "--dir", directory.path(), "--", "printf", "abc"}, "",
      size - 5);
  EXPECT_EQ(Describe(run.status), "exit 125");
  EXPECT_NE(run.errors.find("trc record: the recording stopped growing at " +
                            std::to_string(size - 5) +
                            " bytes; 5 bytes of records are missing from it"),
            std::string::npos)
      << run.errors;
  // The record cut short is the session's end fact, after the output's
  // record, which is whole.
  EXPECT_NE(run.errors.find("(1 record, 3 bytes of output)"),
            std::string::npos)
      << run.errors;
}

TEST(RecordCommand, WrongUsageGivesOneLineAndRecordsNothing) {
  test::ScratchDirectory directory;
  // A level of it a regular file: the directory cannot be made.
  test::ScratchDirectory elsewhere;
  test::WriteFile(elsewhere / "file", "kept");
  std::string missing = elsewhere / "file/deeper";
  struct Case {
    std::vector<std::string> arguments;
    const char* status;
  };
  const Case cases[] = {
      {{"--bogus", "--", "true"}, "exit 2"},
      {{"--dir"}, "exit 2"},
      {{"--dir", directory.path()}, "exit 2"},  // no command
      {{"--dir", directory.path(), "--"}, "exit 2"},
      {{"--scramble=1", "--", "true"}, "exit 2"},
      {{"--tag", "RS", "--", "true"}, "exit 2"},
      {{"--tag", "ABCD", "--", "true"}, "exit 2"},
      {{"--tag", "~TF", "--", "true"}, "exit 2"},  // the facts' own tag
      {{"--dir", missing, "--", "true"}, "exit 125"},
  };
  for (const Case& row : cases) {
    std::vector<std::string> arguments = {"record"};
    arguments.insert(arguments.end(), row.arguments.begin(),
                     row.arguments.end());
    std::string shown;
    for (const std::string& argument : row.arguments) shown += argument + " ";
    SCOPED_TRACE(shown);
    TrcRun run = RunWithPipes(arguments);
    EXPECT_EQ(Describe(run.status), row.status);
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(std::regex_match(run.errors,
                                 std::regex("trc record: [^\n]+\n")))
        << run.errors;
  }
  EXPECT_EQ(test::ListDirectory(directory.path()),
            std::vector<std::string>{});
  // Why no recording could be opened.
  TrcRun run = RunWithPipes({"record", "--dir", missing, "--", "true"});
  EXPECT_EQ(run.errors, "trc record: cannot open a recording file in '" +
                            missing + "': Not a directory\n");
  EXPECT_EQ(test::ListDirectory(elsewhere.path()),
            std::vector<std::string>{"file"});
  // The default directory is named as it stands, HOME filled in.
  const std::string home = directory / "nohome";
  const char* saved = std::getenv("HOME");
  const std::string saved_home = saved ? saved : "";
  setenv("HOME", home.c_str(), 1);
  TrcRun defaulted = RunWithPipes({"record", "--", "true"});
  if (saved) {
    setenv("HOME", saved_home.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  EXPECT_EQ(defaulted.errors, "trc record: cannot open a recording file in '" +
                                  home +
                                  "/TRLogPC': No such directory above it\n");
}

TEST(RecordCommand, HelpExplainsEveryOptionAndWhyInputIsOff) {
  TrcRun run = RunWithPipes({"record", "--help"});
  EXPECT_EQ(Describe(run.status), "exit 0");
  for (const char* text : {"--dir DIR", "--tag T", "--scramble", "--input",
                           "-q, --quiet", "password", "raw mode",
                           "stopped growing", "Exit status"}) {
    EXPECT_NE(run.output.find(text), std::string::npos) << text;
  }
}

// Recorders of one directory started at once, as `xargs -P` starts them:
// count runs of trc record -- true, at most at_once at a time; the first
// at_once wait at a barrier (a pipe whose writing end closes once they are
// all forked), so that they start together.
struct CrowdRun {
  std::vector<int> statuses;
  std::vector<std::string> errors;
  bool timed_out = false;
};

CrowdRun RecordAtOnce(const std::string& directory, const std::string& logs,
                      int count, int at_once) {
  CrowdRun run;
  run.statuses.assign(static_cast<std::size_t>(count), -1);
  std::vector<pid_t> children(static_cast<std::size_t>(count), -1);
  const std::vector<std::string> arguments = {"record", "-q",  "--dir",
                                              directory, "--", "true"};
  std::vector<char*> argv = ArgumentVector(arguments);
  int barrier[2];
  if (pipe(barrier) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return run;
  }
  auto start = [&](int index) {
    const std::string log = logs + "/" + std::to_string(index);
    pid_t child = fork();
    if (child == 0) {
      setsid();
      const int null = open("/dev/null", O_RDONLY);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(null, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      test::UseDefaultSignals();
      if (barrier[1] >= 0) {
        close(barrier[1]);
        char byte;
        while (read(barrier[0], &byte, 1) < 0 && errno == EINTR) {
        }
        close(barrier[0]);
      }
      execv(TRC_PATH, argv.data());
      _exit(99);
    }
    children[static_cast<std::size_t>(index)] = child;
  };
  int started = 0;
  for (; started < at_once && started < count; ++started) start(started);
  close(barrier[1]);
  close(barrier[0]);
  barrier[1] = -1;
  int running = started;
  const Clock::time_point since = Clock::now();
  while (running > 0) {
    int status = 0;
    pid_t got = waitpid(-1, &status, WNOHANG);
    if (got <= 0) {
      if (Clock::now() - since > kRunLimit) {
        run.timed_out = true;
        for (pid_t child : children) {
          if (child > 0) kill(child, SIGKILL);
        }
      }
      usleep(10000);
      continue;
    }
    const auto found = std::find(children.begin(), children.end(), got);
    if (found == children.end()) continue;
    const std::size_t index = static_cast<std::size_t>(found - children.begin());
    run.statuses[index] = status;
    *found = -1;
    --running;
    if (started < count && !run.timed_out) {
      start(started++);
      ++running;
    }
  }
  for (int index = 0; index < count; ++index) {
    run.errors.push_back(test::ReadFile(logs + "/" + std::to_string(index)));
  }
  return run;
}

// Recorders that race for the next free number: each one records, into a
// file of its own that begins a ring of its own (part 000), and no session
// is lost; the ones that lost a race took the next number without a word.
void ExpectEachRecordedIntoANumberOfItsOwn(int count, int at_once) {
  test::ScratchDirectory directory;
  test::ScratchDirectory logs;
  const CrowdRun run = RecordAtOnce(directory.path(), logs.path(), count, at_once);
  ASSERT_FALSE(run.timed_out);
  for (std::size_t at = 0; at < run.statuses.size(); ++at) {
    EXPECT_EQ(Describe(run.statuses[at]), "exit 0") << run.errors[at];
    EXPECT_EQ(run.errors[at], "");
  }
  const std::vector<std::string> names = Recordings(directory.path());
  EXPECT_EQ(names.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(test::ListDirectory(directory.path()), names);
  for (const std::string& name : names) {
    EXPECT_TRUE(std::regex_match(name, std::regex("GR[0-9]{3}000\\.trc")))
        << name;
    // A whole session each: its header line, then its facts to the end.
    const std::string bytes = test::ReadFile(directory / name);
    EXPECT_EQ(bytes.compare(0, 5, "TIME="), 0) << name;
    EXPECT_NE(bytes.find("TRC-SESSION command=true\n"), std::string::npos)
        << name;
    const std::size_t end = bytes.rfind("TRC-SESSION end=");
    ASSERT_NE(end, std::string::npos) << name;
    EXPECT_TRUE(std::regex_match(bytes.substr(end),
                                 std::regex("TRC-SESSION end=[-0-9T:.]+Z "
                                            "exit=0\n\n\n")))
        << name;
  }
}

TEST(RecordCommand, RecordersStartedAtOnceEachRecordIntoANumberOfTheirOwn) {
  struct Case {
    int count;
    int at_once;
    int rounds;  // each into a directory of its own: races come by chance
  };
  const Case cases[] = {{80, 8, 1}, {16, 16, 2}, {32, 32, 20}};
  for (const Case& row : cases) {
    for (int round = 0; round < row.rounds; ++round) {
      SCOPED_TRACE(std::to_string(row.count) + " recorders, " +
                   std::to_string(row.at_once) + " at once, round " +
                   std::to_string(round));
      ExpectEachRecordedIntoANumberOfItsOwn(row.count, row.at_once);
    }
  }
}

// --dir names a directory whose lower levels are missing: they are made,
// 0700 whatever the umask, and the level that is there keeps its mode.
TEST(RecordCommand, DirectoryWithMissingLevelsIsMadeEachLevel0700) {
  test::ScratchDirectory scratch;
  test::MakeDirectory(scratch / "there");
  ASSERT_EQ(chmod((scratch / "there").c_str(), 0751), 0);
  const std::string deeper = scratch / "there/new/deeper";
  const mode_t saved_umask = umask(0);
  TrcRun run = RunWithPipes({"record", "--dir", deeper, "--", "printf", "abc"});
  umask(saved_umask);
  EXPECT_EQ(Describe(run.status), "exit 0") << run.errors;
  auto mode = [](const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0u;
  };
  EXPECT_EQ(mode(scratch / "there"), 0751u);
  EXPECT_EQ(mode(scratch / "there/new"), 0700u);
  EXPECT_EQ(mode(deeper), 0700u);
  EXPECT_EQ(Recordings(deeper), std::vector<std::string>{"GR000000.trc"});
  const std::string recorded = deeper + "/GR000000.trc";
  EXPECT_EQ(run.errors, "trc record: recording into " + recorded +
                            "\ntrc record: session recorded in " + recorded +
                            " (1 record, 3 bytes of output)\n");
  EXPECT_EQ(test::ListDirectory(scratch / "there"),
            std::vector<std::string>{"new"});
}

// Without --dir: the default directory is made 0700 too, below $HOME.
TEST(RecordCommand, DefaultDirectoryIsMade0700) {
  test::ScratchDirectory home;
  const char* saved = std::getenv("HOME");
  const std::string saved_home = saved ? saved : "";
  setenv("HOME", home.path().c_str(), 1);
  const mode_t saved_umask = umask(0);
  TrcRun run = RunWithPipes({"record", "-q", "--", "printf", "abc"});
  umask(saved_umask);
  if (saved) {
    setenv("HOME", saved_home.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  EXPECT_EQ(Describe(run.status), "exit 0") << run.errors;
  struct stat status;
  ASSERT_EQ(stat((home / "TRLogPC").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  EXPECT_EQ(Recordings(home / "TRLogPC"),
            std::vector<std::string>{"GR000000.trc"});
}

// A level that cannot be made: trc says the system's reason, makes
// nothing and records nothing.
TEST(RecordCommand, DirectoryThatCannotBeMadeFailsWithTheSystemsReason) {
  struct Case {
    const char* dir;  // below the scratch directory
    const char* reason;
    bool needs_permissions;  // a reason that root does not meet
  };
  const Case cases[] = {
      {"file/deeper/deepest", "Not a directory", false},
      {"file", "Not a directory", false},
      {"dangling/deeper", "No such file or directory", false},
      {"locked/deeper/deepest", "Permission denied", true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.dir);
    if (row.needs_permissions && geteuid() == 0) continue;
    test::ScratchDirectory scratch;
    test::WriteFile(scratch / "file", "kept");
    ASSERT_EQ(symlink("missing", (scratch / "dangling").c_str()), 0);
    test::MakeDirectory(scratch / "locked");
    ASSERT_EQ(chmod((scratch / "locked").c_str(), 0500), 0);
    const std::vector<std::string> before = test::ListDirectory(scratch.path());
    const std::string dir = scratch / row.dir;
    TrcRun run = RunWithPipes({"record", "--dir", dir, "--", "printf", "abc"});
    EXPECT_EQ(Describe(run.status), "exit 125");
    EXPECT_EQ(run.errors, "trc record: cannot open a recording file in '" +
                              dir + "': " + row.reason + "\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(test::ListDirectory(scratch.path()), before);
    EXPECT_EQ(test::ListDirectory(scratch / "locked"),
              std::vector<std::string>{});
    chmod((scratch / "locked").c_str(), 0700);
  }
}

// One entry of trc list --facts --json.
struct Listed {
  std::string tag;
  std::string seconds;  // as list gives it: seconds from the header's time
};

std::vector<Listed> ListedEntries(const std::string& path) {
  std::vector<Listed> entries;
  TrcRun run = RunWithPipes({"list", path, "--facts", "--json"});
  EXPECT_EQ(Describe(run.status), "exit 0") << run.errors;
  const std::regex entry("\"tag\": \"([^\"]*)\".*\"seconds\": ([0-9.]+)");
  std::size_t from = 0;
  std::size_t end;
  while ((end = run.output.find('\n', from)) != std::string::npos) {
    const std::string line = run.output.substr(from, end - from);
    from = end + 1;
    std::smatch match;
    if (std::regex_search(line, match, entry)) {
      entries.push_back({match[1], match[2]});
    }
  }
  return entries;
}

// UTC fields of a text at position at, as the regex's groups give them.
long long UnixMs(const std::smatch& match, int first, long long ms) {
  tm fields{};
  fields.tm_year = std::stoi(match[first]) - 1900;
  fields.tm_mon = std::stoi(match[first + 1]) - 1;
  fields.tm_mday = std::stoi(match[first + 2]);
  fields.tm_hour = std::stoi(match[first + 3]);
  fields.tm_min = std::stoi(match[first + 4]);
  fields.tm_sec = std::stoi(match[first + 5]);
  return static_cast<long long>(timegm(&fields)) * 1000 + ms;
}

// The command prints lines, each once the one before is in the recording
// and 1.2 s more have passed: a pause of a second or more before every
// line but the first. Each line's record follows a time fact, and list
// places it to the millisecond of that fact; info's duration is the span
// between the first and the last to the tenth (or in whole seconds).
TEST(RecordCommand, ExactTimesStandBeforeTheFirstRecordAndAfterEveryPause) {
  for (int lines : {1, 2, 3}) {
    SCOPED_TRACE(std::to_string(lines) + " lines");
    test::ScratchDirectory directory;
    const std::string path = directory / "GR000000.trc";
    // "li\156e" prints "line" without putting it in the command line.
    const std::string script =
        "i=1; while :; do printf 'li\\156e%d\\n' $i; [ $i -ge " +
        std::to_string(lines) + " ] && break; until grep -aq line$i '" + path +
        "'; do sleep 0.05; done; sleep 1.2; i=$((i+1)); done";
    TrcRun run = RunWithPipes(
        {"record", "-q", "--dir", directory.path(), "--", "sh", "-c", script});
    ASSERT_EQ(Describe(run.status), "exit 0") << run.errors;
    const std::string bytes = test::ReadFile(path);
    std::smatch header;
    ASSERT_TRUE(std::regex_search(
        bytes, header,
        std::regex("^TIME=([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):"
                   "([0-9]{2}):([0-9]{2})")));
    const long long start_ms = UnixMs(header, 1, 0) - 8 * 3600 * 1000LL;

    // The facts in their order, and the entries of list.
    std::vector<std::string> facts;
    TrcRun cat = RunWithPipes({"cat", path, "--tag", "~TF"});
    std::size_t from = 0;
    std::size_t end;
    while ((end = cat.output.find('\n', from)) != std::string::npos) {
      facts.push_back(cat.output.substr(from, end - from));
      from = end + 1;
    }
    const std::vector<Listed> entries = ListedEntries(path);
    std::size_t fact = 0;
    std::vector<long long> placed;  // the data records' exact times
    const std::regex time_fact(
        "TRC-SESSION time=([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):"
        "([0-9]{2}):([0-9]{2})\\.([0-9]{3})Z");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].tag == "~TF") {
        ++fact;
        continue;
      }
      EXPECT_EQ(entries[i].tag, "1");
      ASSERT_GT(i, 0u);
      ASSERT_EQ(entries[i - 1].tag, "~TF") << "record " << i;
      ASSERT_LE(fact, facts.size());
      std::smatch match;
      ASSERT_TRUE(std::regex_match(facts[fact - 1], match, time_fact))
          << facts[fact - 1];
      const long long exact = UnixMs(match, 1, std::stoll(match[7]));
      char expected[32];
      std::snprintf(expected, sizeof expected, "%.3f",
                    static_cast<double>(exact - start_ms) / 1000);
      EXPECT_EQ(entries[i].seconds, expected) << facts[fact - 1];
      placed.push_back(exact);
    }
    ASSERT_EQ(placed.size(), static_cast<std::size_t>(lines));
    for (std::size_t i = 1; i < placed.size(); ++i) {
      EXPECT_GE(placed[i] - placed[i - 1], 1200);
    }

    TrcRun info = RunWithPipes({"info", "--json", path});
    std::smatch duration;
    ASSERT_TRUE(std::regex_search(info.output, duration,
                                  std::regex("\"duration_seconds\": ([0-9.]+)")))
        << info.output;
    const long long span = placed.back() - placed.front();
    const double shown = std::stod(duration[1]);
    const double whole = static_cast<double>(span / 1000);
    const double tenths = static_cast<double>((span + 50) / 100) / 10;
    EXPECT_TRUE(shown == whole || std::abs(shown - tenths) < 1e-9)
        << shown << " for " << span << " ms";
  }
}

}  // namespace
