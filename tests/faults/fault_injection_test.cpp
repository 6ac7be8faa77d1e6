// The file system saying no, through the built library as the host loads
// it: output directories and files that cannot be made or opened, an error
// log that cannot be written, writes that stop part-way, recording
// directories that cannot be used. In each case the library gives its
// result and its messages, changes no recording and writes nothing outside
// the output directory and the error log.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "faults/fault_fixtures.h"
#include "files/messages.h"
#include "support/library_loader.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace msg = trlog::messages;
using namespace faults;
// Every entry below a directory: relative name -> file bytes, or kIsDirectory.
using Tree = Files;

const std::string kIsDirectory = test::kDirectoryEntry;
const std::string kEnd = msg::kEndOfFileReached;

// The tree without the entries a split may write: the output directory
// with all it holds, and the error log.
Tree OutsideSplitOutputs(Tree tree) {
  for (auto it = tree.begin(); it != tree.end();) {
    const std::string& name = it->first;
    const bool output = name == kBase || name.rfind(kBase + "/", 0) == 0 ||
                        name == kLogName;
    it = output ? tree.erase(it) : std::next(it);
  }
  return tree;
}

// The files of the output directory: name -> bytes.
Tree OutputsIn(const std::string& directory) {
  Tree outputs;
  for (const auto& entry : test::ReadTree(test::Join(directory, kBase))) {
    outputs.insert(entry);
  }
  return outputs;
}

// TrSplitFile on a writable copy of path, as the host calls it.
int Split(const std::string& path, int mode) {
  return test::Library().SplitFile(test::WritableText(path).get(), mode);
}

// A scrambled recording made by the library, so that every split mode
// writes.

std::string MakeRecording(const std::string& directory) {
  const test::LoadedLibrary& lib = test::Library();
  lib.EndMonitor(0);
  EXPECT_EQ(lib.SetMonitor(directory.c_str(), 0, "fault-injection", 1), 0);
  for (const Chunk& chunk : kChunks) {
    lib.RecordData(chunk.tag, chunk.direction, chunk.data.data(),
                   static_cast<int>(chunk.data.size()));
  }
  lib.EndMonitor(0);
  const std::string path = test::Join(directory, kRecordingName);
  EXPECT_TRUE(test::Exists(path));
  return path;
}

// What a split of these bytes gives where nothing fails.
struct Reference {
  Tree outputs;
  Log log;
};

Reference ReferenceSplit(const std::string& recording, int mode) {
  test::ScratchDirectory scratch;
  test::WriteFile(scratch / kRecordingName, recording);
  EXPECT_EQ(Split(scratch / kRecordingName, mode), 1);
  return Reference{OutputsIn(scratch.path()), LogIn(scratch.path())};
}

std::vector<std::string> OutputFileNames(const Reference& reference) {
  std::vector<std::string> names;
  for (const auto& entry : reference.outputs) names.push_back(entry.first);
  return names;
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.loaded()) << "cannot load " << TRLOG_LIBRARY_PATH;
    lib.EndMonitor(0);
  }
  void TearDown() override { lib.EndMonitor(0); }

  // Makes the recording in the scratch directory and keeps its bytes.
  void Record() {
    path = MakeRecording(scratch.path());
    recording = test::ReadFile(path);
    ASSERT_FALSE(recording.empty());
  }

  // Splits and checks what every split must leave: the recording and
  // everything else outside the output directory and the log unchanged.
  int SplitKeepingTheRest(int mode) {
    const Tree before = OutsideSplitOutputs(test::ReadTree(scratch.path()));
    const int result = Split(path, mode);
    EXPECT_EQ(OutsideSplitOutputs(test::ReadTree(scratch.path())), before);
    EXPECT_EQ(test::ReadFile(path), recording);
    return result;
  }

  const test::LoadedLibrary& lib = test::Library();
  test::ScratchDirectory scratch;
  std::string path;
  std::string recording;
};

// The create message of each mode's writer.
std::string CreateFailed(int mode) {
  return mode == 0   ? msg::kTagFileCreateFailed
         : mode == 1 ? msg::kStreamFileCreateFailed
                     : msg::kPlainFileCreateFailed;
}

#ifndef _WIN32
// ---- Running a step in a child process (natively) --------------------------

struct ChildOutcome {
  bool exited = false;  // false: killed by a signal
  int code = -1;        // the exit status, or the signal
};

// Runs body in a forked child; its result becomes the exit status.
ChildOutcome InChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  ChildOutcome outcome;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return outcome;
  outcome.exited = WIFEXITED(status);
  outcome.code = outcome.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return outcome;
}

// Exit status of a child that could not set up the fault.
constexpr int kNoFault = 77;

// Runs body in a child that permission bits apply to: root ignores them, so
// a child of root becomes the unprivileged user first. When that child can
// still write unwritable, or cannot read reachable, the fault cannot be
// made and the child exits with kNoFault.
ChildOutcome Unprivileged(const std::string& unwritable,
                          const std::string& reachable,
                          const std::function<int()>& body) {
  return InChild([&] {
    if (geteuid() == 0) {
      const gid_t nobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 ||
          setuid(nobody) != 0) {
        return kNoFault;
      }
    }
    if (access(unwritable.c_str(), W_OK) == 0 ||
        access(reachable.c_str(), R_OK) != 0) {
      return kNoFault;
    }
    return body();
  });
}

// Makes directory readable but not writable for everyone, and writable
// again when the object goes, so that the scratch directory can be removed.
class ReadOnlyDirectory {
 public:
  explicit ReadOnlyDirectory(const std::string& directory)
      : directory_(directory) {
    chmod(directory_.c_str(), 0555);
  }
  ~ReadOnlyDirectory() { chmod(directory_.c_str(), 0700); }

 private:
  std::string directory_;
};
#endif

// ---- The output directory cannot be created --------------------------------

// A file stands where the output directory would be: the directory counts
// as there, the output file cannot be created in it, and every record
// logs its mode's create message. The file stays as it was.
TEST_F(FaultTest, AFileWhereTheOutputDirectoryWouldBe) {
  ASSERT_NO_FATAL_FAILURE(Record());
  for (int mode : kModes) {
    SCOPED_TRACE(mode);
    test::WriteFile(scratch / kBase, "not a directory");
    test::RemoveTree(scratch / kLogName);
    EXPECT_EQ(SplitKeepingTheRest(mode), 1);
    EXPECT_EQ(test::ReadFile(scratch / kBase), "not a directory");
    Log expected(kChunkCount, CreateFailed(mode));
    expected.push_back(kEnd);
    EXPECT_EQ(LogIn(scratch.path()), expected);
  }
}

#ifndef _WIN32
// The recording's directory is not writable: the output directory cannot
// be created, each record logs the directory message and nothing is
// written. (The log exists already and stays writable.) Natively only:
// under Wine the tests run as root, whom no permission bit stops.
TEST_F(FaultTest, TheRecordingsDirectoryIsNotWritable) {
  ASSERT_NO_FATAL_FAILURE(Record());
  chmod(scratch.path().c_str(), 0755);
  chmod(path.c_str(), 0666);
  for (int mode : kModes) {
    SCOPED_TRACE(mode);
    test::WriteFile(scratch / kLogName, "");
    chmod((scratch / kLogName).c_str(), 0666);
    const Tree before = test::ReadTree(scratch.path());
    ChildOutcome outcome;
    {
      ReadOnlyDirectory read_only(scratch.path());
      outcome = Unprivileged(scratch.path(), path,
                             [&] { return Split(path, mode); });
    }
    if (outcome.exited && outcome.code == kNoFault) {
      GTEST_SKIP() << "needs a user whom permission bits bind (as root: user "
                      "nobody, 65534), for whom the directory is read-only";
    }
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.code;
    EXPECT_EQ(outcome.code, 1);
    Tree after = test::ReadTree(scratch.path());
    after.erase(kLogName);
    Tree expected_rest = before;
    expected_rest.erase(kLogName);
    EXPECT_EQ(after, expected_rest);
    Log expected(kChunkCount, msg::kOutputDirectoryFailed);
    expected.push_back(kEnd);
    EXPECT_EQ(LogIn(scratch.path()), expected);
  }
}
#endif

// ---- The output file cannot be opened --------------------------------------

// A directory stands at every output file's name: an existing output that
// does not open is passed over without a message, and nothing is written.
TEST_F(FaultTest, ADirectoryWhereEachOutputFileWouldBe) {
  ASSERT_NO_FATAL_FAILURE(Record());
  for (int mode : kModes) {
    SCOPED_TRACE(mode);
    const Reference reference = ReferenceSplit(recording, mode);
    ASSERT_FALSE(reference.outputs.empty());
    test::RemoveTree(scratch / kBase);
    test::RemoveTree(scratch / kLogName);
    test::MakeDirectory(scratch / kBase);
    Tree blocked;
    for (const std::string& name : OutputFileNames(reference)) {
      test::MakeDirectory(test::Join(scratch / kBase, name));
      blocked[name] = kIsDirectory;
    }
    EXPECT_EQ(SplitKeepingTheRest(mode), 1);
    EXPECT_EQ(OutputsIn(scratch.path()), blocked);
    EXPECT_EQ(LogIn(scratch.path()), reference.log);
  }
}

// The recovery cannot open the output it must cut: it logs its open message
// and leaves the source where it was, so the scanner reads on two bytes at
// a time, logging again for every pair that is no record marker, and ends
// at the end of the file.
TEST_F(FaultTest, TheRecoveryCannotOpenTheOutputToCut) {
  const std::string header =
      "TIME=2024-02-29 23:59:58|TRVERSION=fault|ENCRYPT=0\n\n";
  // The first record says 10 bytes and holds 6; after the 10 data bytes and
  // the 2 skipped trailer bytes the scanner meets the 14 bytes
  // "-3" "-0" "5:" "07" "\nx" "yz" "\n\n" of the second record.
  const std::string source = header + "\xFE\xFF" "1S-10-05:07\nabcdef\n\n" +
                             "\xFE\xFF" "1S-3-05:07\nxyz\n\n";
  struct Case {
    int mode;
    std::string output;
  };
  const Case cases[] = {{0, kBase + "_1.trc"}, {1, kBase + "_1_S.trc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    test::ScratchDirectory dir;
    const std::string source_path = dir / kRecordingName;
    test::WriteFile(source_path, source);
    test::MakeDirectory(dir / kBase);
    test::MakeDirectory(test::Join(dir / kBase, c.output));
    const Tree before = OutsideSplitOutputs(test::ReadTree(dir.path()));
    EXPECT_EQ(Split(source_path, c.mode), 1);
    EXPECT_EQ(OutsideSplitOutputs(test::ReadTree(dir.path())), before);
    EXPECT_EQ(test::ReadFile(source_path), source);
    EXPECT_EQ(OutputsIn(dir.path()), (Tree{{c.output, kIsDirectory}}));
    Log expected(7, msg::kRecoveryOpenFailed);
    expected.push_back(kEnd);
    EXPECT_EQ(LogIn(dir.path()), expected);
  }
}

#ifdef _WIN32
// An output file that another handle holds without sharing is passed over
// without a message; the other outputs get their records.
TEST_F(FaultTest, AnOutputFileHeldWithoutSharing) {
  ASSERT_NO_FATAL_FAILURE(Record());
  const Reference reference = ReferenceSplit(recording, 0);
  const std::string held = kBase + "_1.trc";
  const std::string other = kBase + "_2.trc";
  ASSERT_EQ(OutputFileNames(reference), (std::vector<std::string>{held, other}));
  EXPECT_EQ(Split(path, 0), 1);
  test::RemoveTree(scratch / kLogName);
  {
    test::ExclusiveHold hold(test::Join(scratch / kBase, held));
    ASSERT_TRUE(hold.held());
    EXPECT_EQ(SplitKeepingTheRest(0), 1);
  }
  const Tree outputs = OutputsIn(scratch.path());
  EXPECT_EQ(outputs.at(held), reference.outputs.at(held));
  // Split twice: the header once, the records twice.
  const std::string& once = reference.outputs.at(other);
  const std::string header = recording.substr(0, recording.find("\n\n") + 2);
  EXPECT_EQ(outputs.at(other), once + once.substr(header.size()));
  EXPECT_EQ(LogIn(scratch.path()), reference.log);
}
#endif

// ---- The error log cannot be written ---------------------------------------

// The recording's directory does not exist, so neither does the log's:
// the split gives 0, and its message is dropped; nothing is created.
TEST_F(FaultTest, TheLogsDirectoryIsMissing) {
  const Tree before = test::ReadTree(scratch.path());
  for (int mode : kModes) {
    EXPECT_EQ(Split(test::Join(scratch / "missing", kRecordingName), mode), 0);
  }
  EXPECT_EQ(test::ReadTree(scratch.path()), before);
}

// The log's name is taken by a directory (or, on Windows, the log is held
// without sharing): every entry is dropped and the split goes on as usual.
TEST_F(FaultTest, TheLogCannotBeOpened) {
  ASSERT_NO_FATAL_FAILURE(Record());
  struct Case {
    const char* name;
    bool hold;  // hold an empty log without sharing instead
  };
  std::vector<Case> cases = {{"DirectoryAtTheLogsName", false}};
#ifdef _WIN32
  cases.push_back({"LogHeldWithoutSharing", true});
#endif
  for (const Case& c : cases) {
    for (int mode : kModes) {
      SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
      const Reference reference = ReferenceSplit(recording, mode);
      ASSERT_FALSE(reference.log.empty());
      test::RemoveTree(scratch / kBase);
      test::RemoveTree(scratch / kLogName);
      if (c.hold) {
        test::WriteFile(scratch / kLogName, "");
        test::ExclusiveHold hold(scratch / kLogName);
        ASSERT_TRUE(hold.held());
        EXPECT_EQ(SplitKeepingTheRest(mode), 1);
        EXPECT_EQ(test::ReadFile(scratch / kLogName), "");
      } else {
        test::MakeDirectory(scratch / kLogName);
        EXPECT_EQ(SplitKeepingTheRest(mode), 1);
        EXPECT_TRUE(test::ListDirectory(scratch / kLogName).empty());
      }
      EXPECT_EQ(OutputsIn(scratch.path()), reference.outputs);
    }
  }
}

// ---- A write that fails part-way (natively) --------------------------------

#ifndef _WIN32
// Runs body in a child whose writes fail past limit bytes of any file: with
// SIGXFSZ ignored, a write that crosses the limit writes up to it, and
// every write after that fails. This holds for root too.
ChildOutcome WithFileSizeLimit(rlim_t limit, const std::function<int()>& body) {
  return InChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit size_limit = {limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &size_limit) != 0) return kNoFault;
    return body();
  });
}

// The outputs stop where the writes began to fail: each output holds the
// first bytes of what it would hold, up to the limit, and the split goes
// on to its normal end.
TEST_F(FaultTest, OutputWritesThatFailPartWay) {
  ASSERT_NO_FATAL_FAILURE(Record());
  const std::size_t header = recording.find("\n\n") + 2;
  // The log's one entry (prefix, message, terminator) stays below every
  // limit, so the log is written whole.
  ASSERT_LT(15 + kEnd.size() + 4, header + 1);
  for (int mode : kModes) {
    const Reference reference = ReferenceSplit(recording, mode);
    for (std::size_t extra : {1u, 5u, 20u, 60u, 150u}) {
      const std::size_t limit = header + extra;
      SCOPED_TRACE("mode " + std::to_string(mode) + " limit " +
                   std::to_string(limit));
      test::RemoveTree(scratch / kBase);
      test::RemoveTree(scratch / kLogName);
      const Tree before = OutsideSplitOutputs(test::ReadTree(scratch.path()));
      const ChildOutcome outcome =
          WithFileSizeLimit(limit, [&] { return Split(path, mode); });
      ASSERT_TRUE(outcome.exited) << "signal " << outcome.code;
      ASSERT_NE(outcome.code, kNoFault);
      EXPECT_EQ(outcome.code, 1);
      EXPECT_EQ(OutsideSplitOutputs(test::ReadTree(scratch.path())), before);
      EXPECT_EQ(test::ReadFile(path), recording);
      EXPECT_EQ(OutputsIn(scratch.path()), CutTo(reference.outputs, limit));
      EXPECT_EQ(LogIn(scratch.path()), reference.log);
    }
  }
}

// The recording file stops growing at the limit, unnoticed: every
// TrRecordData still returns its record's size, and a split of what was
// written gives every record whose data is whole, then the end message of
// where the file stops.
TEST_F(FaultTest, RecordingWritesThatFailPartWay) {
  constexpr int kRecords = 20;
  const std::string data = "record of the session\n";
  // Head "\xFE\xFF" "7R-22-mm:ss\n", data, trailer.
  const std::size_t head = 14;
  const std::size_t record = head + data.size() + 2;
  ASSERT_EQ(std::to_string(data.size()).size(), 2u);

  // The header line's length, from a recording the limit does not touch.
  std::size_t header = 0;
  {
    test::ScratchDirectory probe;
    ASSERT_EQ(lib.SetMonitor(probe.path().c_str(), 0, "limit", 0), 0);
    lib.EndMonitor(0);
    header = test::ReadFile(probe / kRecordingName).size();
    ASSERT_GT(header, 20u);
  }

  struct Case {
    const char* name;
    std::size_t limit;
    int split_result;
    int whole_records;  // records whose data came whole
    std::string end;    // the split's last message
  };
  const std::string truncated = msg::kDataTruncated;
  const Case cases[] = {
      {"InTheHeader", 20, 0, 0, msg::kHeaderIncomplete},
      {"AfterTheHeader", header, 1, 0, kEnd},
      {"InAMarker", header + 3 * record + 1, 1, 3, kEnd},
      {"InAHead", header + 3 * record + 5, 1, 3, truncated},
      {"InTheData", header + 3 * record + head + 4, 1, 3, truncated},
      {"InATrailer", header + 4 * record - 1, 1, 4, kEnd},
      {"AtTheEndOfARecord", header + 4 * record, 1, 4, kEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory dir;
    const ChildOutcome outcome = WithFileSizeLimit(c.limit, [&] {
      lib.EndMonitor(0);
      if (lib.SetMonitor(dir.path().c_str(), 0, "limit", 0) != 0) return 2;
      int wrong = 0;
      for (int i = 0; i < kRecords; ++i) {
        const int result = lib.RecordData("7", "R", data.data(),
                                          static_cast<int>(data.size()));
        if (result != static_cast<int>(record)) ++wrong;
      }
      lib.EndMonitor(0);
      return wrong == 0 ? 0 : 3;
    });
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.code;
    ASSERT_NE(outcome.code, kNoFault);
    EXPECT_EQ(outcome.code, 0) << "2: no file opened, 3: a wrong result";

    const std::string recorded = dir / kRecordingName;
    const std::string bytes = test::ReadFile(recorded);
    EXPECT_EQ(bytes.size(), c.limit);
    EXPECT_EQ(test::ListDirectory(dir.path()),
              std::vector<std::string>{kRecordingName});
    EXPECT_EQ(Split(recorded, 1), c.split_result);
    EXPECT_EQ(test::ReadFile(recorded), bytes);
    EXPECT_EQ(LogIn(dir.path()), Log{c.end});
    std::string stream = bytes.substr(0, header);
    for (int i = 0; i < c.whole_records; ++i) stream += data;
    const Tree expected =
        c.whole_records == 0 ? Tree{} : Tree{{kBase + "_7_R.trc", stream}};
    EXPECT_EQ(OutputsIn(dir.path()), expected);
  }
}
#endif

// ---- The recording directory cannot be used --------------------------------

// TrSetMonitor gives 1 and nothing changes: no file is created or deleted,
// no record is written, and the next TrSetMonitor fails the same way.
TEST_F(FaultTest, TheRecordingDirectoryCannotBeUsed) {
  struct Case {
    const char* name;
    std::string directory;  // below the scratch directory
    std::function<void(const std::string& scratch)> prepare;
  };
  const Case cases[] = {
      {"DirectoryIsAFile", "recordings",
       [](const std::string& s) {
         test::WriteFile(test::Join(s, "recordings"), "a file");
       }},
      {"ParentMissing", "missing" + std::string(1, test::Separator()) + "rec",
       nullptr},
      // Part 000 recorded by the library, which keeps the number; parts
      // 001 to 003 placed by another program.
      {"AllFourPartsPresent", "recordings",
       [](const std::string& s) {
         const test::LoadedLibrary& lib = test::Library();
         const std::string d = test::Join(s, "recordings");
         ASSERT_EQ(lib.SetMonitor(d.c_str(), 0, "v", 0), 0);
         lib.RecordData("1", "S", "abc", 3);
         lib.InitMonitor(0);
         for (int part = 1; part < 4; ++part) {
           test::WriteFile(test::Join(d, "GR00000" + std::to_string(part) +
                                             ".trc"),
                           "part " + std::to_string(part) + "\n\n");
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory dir;
    lib.EndMonitor(0);
    if (c.prepare) ASSERT_NO_FATAL_FAILURE(c.prepare(dir.path()));
    const std::string directory = dir / c.directory;
    const Tree before = test::ReadTree(dir.path());
    EXPECT_EQ(lib.SetMonitor(directory.c_str(), 0, "v", 0), 1);
    // No file is open: the record's size comes back, nothing is written.
    EXPECT_EQ(lib.RecordData("1", "S", "abc", 3), 18);
    EXPECT_EQ(lib.SetMonitor(directory.c_str(), 0, "v", 1), 1);
    EXPECT_EQ(lib.InitMonitor(0), 0);
    EXPECT_EQ(lib.SetMonitor(directory.c_str(), 0, "v", 0), 1);
    EXPECT_EQ(lib.EndMonitor(0), 0);
    EXPECT_EQ(test::ReadTree(dir.path()), before);
  }
}

#ifndef _WIN32
// A recording directory that exists but is not writable (natively only,
// as above).
TEST_F(FaultTest, TheRecordingDirectoryIsNotWritable) {
  const std::string directory = scratch / "recordings";
  test::MakeDirectory(directory);
  chmod(scratch.path().c_str(), 0755);
  const Tree before = test::ReadTree(scratch.path());
  ChildOutcome outcome;
  {
    ReadOnlyDirectory read_only(directory);
    outcome = Unprivileged(directory, directory, [&] {
      lib.EndMonitor(0);
      const int result = lib.SetMonitor(directory.c_str(), 0, "v", 0);
      lib.RecordData("1", "S", "abc", 3);
      lib.EndMonitor(0);
      return result;
    });
  }
  if (outcome.exited && outcome.code == kNoFault) {
    GTEST_SKIP() << "needs a user whom permission bits bind (as root: user "
                    "nobody, 65534), for whom the directory is read-only";
  }
  ASSERT_TRUE(outcome.exited) << "signal " << outcome.code;
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(test::ReadTree(scratch.path()), before);
}
#endif

// ---- The recording cannot be opened ----------------------------------------

#ifdef _WIN32
// A recording that another handle holds without sharing: result 0 with the
// open message, the recording and the caller's path unchanged.
TEST_F(FaultTest, ARecordingHeldWithoutSharing) {
  ASSERT_NO_FATAL_FAILURE(Record());
  std::vector<char> buffer(path.begin(), path.end());
  buffer.push_back('\0');
  for (int mode : kModes) {
    SCOPED_TRACE(mode);
    test::RemoveTree(scratch / kLogName);
    {
      test::ExclusiveHold hold(path);
      ASSERT_TRUE(hold.held());
      const Tree before = test::ReadTree(scratch.path());
      EXPECT_EQ(lib.SplitFile(buffer.data(), mode), 0);
      Tree after = test::ReadTree(scratch.path());
      EXPECT_EQ(std::string(buffer.data()), path);
      after.erase(kLogName);
      EXPECT_EQ(after, before);
    }
    EXPECT_EQ(test::ReadFile(path), recording);
    EXPECT_EQ(LogIn(scratch.path()), Log{msg::kSourceOpenFailed});
  }
}
#endif

}  // namespace
