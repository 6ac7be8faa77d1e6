// trc split says what reached its outputs: a full disk, a read-only medium
// (with --output-dir), an output directory that is a symbolic link, a
// recording that grows while it is split, and a signal in the middle. The
// media are real: a small or read-only tmpfs in a private mount namespace.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;

const std::string kRecordingName = "GR000000.trc";

// count records of 900 bytes for tag 1.
std::string RecordsOf900Bytes(int count) {
  std::string recording = HeaderLine();
  for (int i = 0; i < count; ++i) {
    recording += RecordBytes("1", "S", std::string(900, static_cast<char>('a' + i % 26)));
  }
  return recording;
}

// 97 records of 900 bytes for tag 1: 88 KiB.
std::string NinetySevenRecords() { return RecordsOf900Bytes(97); }

// In a forked child: becomes trc with args, its standard output and error
// going to the files out and err.
[[noreturn]] void ExecTrc(const std::vector<std::string>& args,
                          const std::string& out, const std::string& err) {
  const int to_out = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int to_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(to_out, 1);
  dup2(to_err, 2);
  std::vector<char*> argv;
  std::string trc = TRC_PATH;
  argv.push_back(&trc[0]);
  std::vector<std::string> words = args;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  execv(trc.c_str(), argv.data());
  _exit(127);
}

struct Spawned {
  int status;  // exit status; -1 killed; 77 the namespace could not be had
  std::string out;
  std::string err;
};

// Runs trc with args in a private mount namespace, with a tmpfs of
// mount_options at mount_point, into which recording is copied first (as
// kRecordingName); read_only remounts it read-only after. The files of
// copy_out (below mount_point) are copied to scratch when trc has ended,
// named "copied-" and their base name; a missing one is not.
Spawned RunOnTmpfs(const std::string& mount_point,
                   const std::string& mount_options,
                   const std::string& recording, bool read_only,
                   const std::vector<std::string>& args,
                   const std::string& scratch,
                   const std::vector<std::string>& copy_out = {}) {
  const std::string out = test::Join(scratch, "out.txt");
  const std::string err = test::Join(scratch, "err.txt");
  const pid_t pid = fork();
  if (pid == 0) {
    for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE}) {
      ::signal(signal, SIG_DFL);
    }
    // The kernel ignores the type of these changes; it is named all the
    // same, so that memcheck, which follows this process, reads no null.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mount_point.c_str(), "tmpfs", 0,
              mount_options.c_str()) != 0) {
      _exit(77);
    }
    const std::string path = test::Join(mount_point, kRecordingName);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0 ||
        write(file, recording.data(), recording.size()) !=
            static_cast<ssize_t>(recording.size())) {
      _exit(78);
    }
    close(file);
    if (read_only && mount("tmpfs", mount_point.c_str(), "tmpfs",
                           MS_REMOUNT | MS_RDONLY, mount_options.c_str()) != 0) {
      _exit(77);
    }
    const pid_t trc_pid = fork();
    if (trc_pid == 0) {
      ExecTrc(args, out, err);
    }
    int trc_status = 0;
    if (trc_pid < 0 || waitpid(trc_pid, &trc_status, 0) != trc_pid) _exit(79);
    for (const std::string& file : copy_out) {
      const std::string from = test::Join(mount_point, file);
      if (!test::Exists(from)) continue;
      test::WriteFile(
          test::Join(scratch, "copied-" + file.substr(file.rfind('/') + 1)),
          test::ReadFile(from));
    }
    _exit(WIFEXITED(trc_status) ? WEXITSTATUS(trc_status) : 126);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return Spawned{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                 test::ReadFile(out), test::ReadFile(err)};
}

// The report counts the records that reached the output, as the file
// holds them whole, and names the log only when its entry is in it. The
// output's buffer holds all of 97 records until the end, after the log is
// written: the log has room. 400 records fill the buffer and the medium
// during the split: the log is made, but stays empty. Among several FILEs
// (the other one missing) the entries wait for the FILE's turn, after the
// outputs are written out, and the report's part on the log waits with
// them.
TEST(TrcSplitTruth, AFullDiskIsReportedAsTheOutputAndTheLogHoldIt) {
  const struct {
    int records;
    const char* size;
    bool several;
    bool logged;
  } cases[] = {{97, "size=120k", false, true},
               {400, "size=380k", false, false},
               {97, "size=120k", true, false},
               {400, "size=380k", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.size) + (c.several ? " several" : ""));
    test::ScratchDirectory scratch;
    const std::string recording = RecordsOf900Bytes(c.records);
    // The whole output, split where there is room: its header and records.
    test::MakeDirectory(scratch / "whole");
    test::WriteFile(test::Join(scratch / "whole", kRecordingName), recording);
    ASSERT_EQ(tool::RunTrc({"split", test::Join(scratch / "whole",
                                                 kRecordingName)}).status,
              0);
    const std::size_t whole_size =
        test::ReadFile(test::Join(scratch / "whole", "GR000000/GR000000_1.trc"))
            .size();
    const std::size_t header_size = HeaderLine().size();
    const std::size_t record_size = (whole_size - header_size) / c.records;
    ASSERT_EQ(header_size + c.records * record_size, whole_size);

    const std::string medium = scratch / "medium";
    test::MakeDirectory(medium);
    std::vector<std::string> args = {"split",
                                     test::Join(medium, kRecordingName)};
    if (c.several) args.push_back(scratch / "missing/GR000001.trc");
    const Spawned run =
        RunOnTmpfs(medium, c.size, recording, false, args, scratch.path(),
                   {"GR000000/GR000000_1.trc", "LogonError.txt"});
    if (run.status == 77) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    const std::string output = test::ReadFile(scratch / "copied-GR000000_1.trc");
    ASSERT_GT(output.size(), header_size);
    ASSERT_LT(output.size(), whole_size);
    const std::size_t whole = (output.size() - header_size) / record_size;
    EXPECT_NE(run.out.find("  GR000000_1.trc: " + std::to_string(whole) +
                           " records, cut short: " +
                           std::to_string(c.records - whole) +
                           " more not written\n" + std::to_string(whole) +
                           " records written\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("GR000000_1.trc' failed: No space left on device"),
              std::string::npos)
        << run.err;
    const std::string log = test::Join(medium, "LogonError.txt");
    const std::string copied_log = scratch / "copied-LogonError.txt";
    ASSERT_TRUE(test::Exists(copied_log));
    EXPECT_EQ(!test::LogMessages(test::ReadFile(copied_log)).empty(),
              c.logged);
    EXPECT_EQ(run.out.find("Logged to " + log + ":\n") != std::string::npos,
              c.logged)
        << run.out;
    EXPECT_EQ(run.out.find("Not logged (" + log + " could not be written):\n") !=
                  std::string::npos,
              !c.logged)
        << run.out;
    EXPECT_EQ(run.err.find("cannot write the log '" + log +
                           "': No space left on device\n") != std::string::npos,
              !c.logged)
        << run.err;
  }
}

TEST(TrcSplitTruth, AReadOnlyMediumSplitsIntoOutputDirAsBesideTheRecording) {
  test::ScratchDirectory scratch;
  const std::string recording = NinetySevenRecords();
  // The split beside a writable copy: what --output-dir must give.
  const std::string beside = scratch / "beside";
  test::MakeDirectory(beside);
  test::WriteFile(test::Join(beside, kRecordingName), recording);
  ASSERT_EQ(tool::RunTrc({"split", test::Join(beside, kRecordingName)}).status,
            0);

  const std::string medium = scratch / "medium";
  test::MakeDirectory(medium);
  const std::string elsewhere = test::Join(scratch / "new", "outputs");
  const Spawned run = RunOnTmpfs(
      medium, "size=1m", recording, true,
      {"split", test::Join(medium, kRecordingName), "--output-dir", elsewhere},
      scratch.path());
  if (run.status == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  const std::string output = "GR000000/GR000000_1.trc";
  EXPECT_EQ(test::ReadFile(test::Join(elsewhere, output)),
            test::ReadFile(test::Join(beside, output)));
  EXPECT_EQ(test::LogMessages(
                test::ReadFile(test::Join(elsewhere, "LogonError.txt"))),
            test::LogMessages(
                test::ReadFile(test::Join(beside, "LogonError.txt"))));
}

TEST(TrcSplitTruth, AnOutputDirectoryThatCannotBeMadeIsSaidOnce) {
  test::ScratchDirectory scratch;
  const std::string medium = scratch / "medium";
  test::MakeDirectory(medium);
  const Spawned run =
      RunOnTmpfs(medium, "size=1m", NinetySevenRecords(), true,
                 {"split", test::Join(medium, kRecordingName)}, scratch.path());
  if (run.status == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(tool::Lines(run.err).size(), 1u) << run.err;
  EXPECT_NE(run.err.find("cannot make the directory"), std::string::npos);
  EXPECT_NE(run.err.find("Read-only file system"), std::string::npos);
}

TEST(TrcSplitTruth, OutputDirOfTwoRecordingsThatMeetThereIsRefused) {
  test::ScratchDirectory scratch;
  test::MakeDirectory(scratch / "a");
  test::MakeDirectory(scratch / "b");
  test::WriteFile(test::Join(scratch / "a", kRecordingName), NinetySevenRecords());
  test::WriteFile(test::Join(scratch / "b", kRecordingName), NinetySevenRecords());
  const tool::Run run = tool::RunTrc(
      {"split", test::Join(scratch / "a", kRecordingName),
       test::Join(scratch / "b", kRecordingName), "--output-dir",
       scratch / "out"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("write the same outputs"), std::string::npos)
      << run.err;
}

TEST(TrcSplitTruth, ReplaceNeverDeletesThroughALinkedOutputDirectory) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / kRecordingName;
  test::WriteFile(path, HeaderLine() + RecordBytes("1", "S", "abc"));
  test::MakeDirectory(scratch / "elsewhere");
  const std::string precious =
      test::Join(scratch / "elsewhere", "GR000000_1.trc");
  test::WriteFile(precious, "mine");
  ASSERT_EQ(symlink((scratch / "elsewhere").c_str(),
                    (scratch / "GR000000").c_str()),
            0);
  const tool::Run run = tool::RunTrc({"split", path, "--replace"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("is a symbolic link, not followed"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(test::ReadFile(precious), "mine");
}

// Starts trc with args (default signal dispositions, output to files in
// scratch) and calls meanwhile(pid) once its output file exists, the trc
// stopped (SIGSTOP) while it splits; meanwhile resumes it. Skips when the
// split ended before it could be stopped.
Spawned RunStoppedMidway(const std::vector<std::string>& args,
                         const std::string& output,
                         const std::string& scratch,
                         const std::function<void(pid_t)>& meanwhile,
                         bool* caught) {
  const std::string out = test::Join(scratch, "out.txt");
  const std::string err = test::Join(scratch, "err.txt");
  const pid_t pid = fork();
  if (pid == 0) {
    for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE}) {
      ::signal(signal, SIG_DFL);
    }
    ExecTrc(args, out, err);
  }
  *caught = false;
  int status = 0;
  for (int i = 0; i < 20000; ++i) {
    if (access(output.c_str(), F_OK) == 0) {
      kill(pid, SIGSTOP);
      *caught = waitpid(pid, &status, WNOHANG) == 0;
      break;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (*caught) meanwhile(pid);
  if (*caught) waitpid(pid, &status, 0);
  return Spawned{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                 test::ReadFile(out), test::ReadFile(err)};
}

// Records whose length texts say 5 while 200 bytes follow: each is
// repaired, and logged.
std::string RepairedRecords(int count) {
  std::string recording = HeaderLine();
  const std::string record =
      "\xFE\xFF" "1S-5-00:00\n" + std::string(200, 'x') + "\n\n";
  recording.reserve(recording.size() + record.size() * count);
  for (int i = 0; i < count; ++i) recording += record;
  return recording;
}

TEST(TrcSplitTruth, ASignalEndsTheSplitAtARecordWithItsLogWritten) {
  const struct {
    int signal;
    int status;
  } kCases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  const std::string recording = RepairedRecords(100000);
  for (const auto& one : kCases) {
    SCOPED_TRACE(one.signal);
    test::ScratchDirectory scratch;
    const std::string path = scratch / kRecordingName;
    test::WriteFile(path, recording);
    const std::string output = test::Join(scratch / "GR000000", "GR000000_1.trc");
    bool caught = false;
    const Spawned run = RunStoppedMidway(
        {"split", path}, output, scratch.path(),
        [&](pid_t pid) {
          kill(pid, one.signal);
          kill(pid, SIGCONT);
        },
        &caught);
    if (!caught) GTEST_SKIP() << "the split ended before it could be stopped";
    EXPECT_EQ(run.status, one.status) << run.out << run.err;
    EXPECT_NE(run.err.find("stopped: '"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("GR000000_1.trc' is incomplete"), std::string::npos)
        << run.err;
    // The repairs made before the stop are in the log.
    const std::vector<std::string> log = test::LogMessages(
        test::ReadFile(scratch / "LogonError.txt"));
    EXPECT_FALSE(log.empty());
    EXPECT_NE(run.out.find(", incomplete"), std::string::npos) << run.out;
  }
}

TEST(TrcSplitTruth, ARecordingThatGrowsIsSplitAsFarAsItReachedAtTheStart) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / kRecordingName;
  const int kRecords = 100000;
  test::WriteFile(path, RepairedRecords(kRecords));
  const std::string output = test::Join(scratch / "GR000000", "GR000000_1.trc");
  bool caught = false;
  const Spawned run = RunStoppedMidway(
      {"split", path}, output, scratch.path(),
      [&](pid_t pid) {
        // While it is stopped a recorder adds as many records again.
        std::FILE* file = std::fopen(path.c_str(), "ab");
        const std::string more = RepairedRecords(kRecords).substr(HeaderLine().size());
        std::fwrite(more.data(), 1, more.size(), file);
        std::fclose(file);
        kill(pid, SIGCONT);
      },
      &caught);
  if (!caught) GTEST_SKIP() << "the split ended before it could be stopped";
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.out.find("GR000000_1.trc: " + std::to_string(kRecords) +
                         " records\n"),
            std::string::npos)
      << run.out.substr(0, 300);
}

}  // namespace

#endif  // _WIN32
