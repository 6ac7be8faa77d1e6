// Names a split derives from its source and its records that would reach
// the wrong file or none: a tag that ends in half a character, a source
// path that fits only without the default directory, and outputs or a log
// that are the source itself under another name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/messages.h"
#include "files/path_derivation.h"
#include "format/record_format.h"
#include "support/recording_fixtures.h"
#include "support/split_policies.h"
#include "support/test_support.h"
#include "trlog.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

namespace msg = trlog::messages;
using Log = std::vector<std::string>;
using Names = std::vector<std::string>;

using test::kLogName;
const std::string kEnd = msg::kEndOfFileReached;

// TrSplitFile on a writable copy of path; *after is the buffer it left.
int Split(const std::string& path, int mode, std::string* after = nullptr) {
  test::WritableText buffer(path);
  const int result = TrSplitFile(buffer.get(), mode);
  if (after) *after = buffer.Text();
  return result;
}

Log LogIn(const std::string& directory) {
  return test::LogMessages(test::ReadFile(test::Join(directory, kLogName)));
}

// ---- A tag that ends in a lead byte ----------------------------------------

// Code page 936 as the process's multibyte rules.
class GbkTagNames : public test::GbkCodePage {};

// A lead byte with no trail byte after it is no character: in a name it
// becomes '_' like a forbidden byte; a whole character stays.
TEST_F(GbkTagNames, ALeadByteWithoutTrailByteBecomesAnUnderscore) {
  const struct {
    std::string tag;
    std::string name_part;
  } cases[] = {
      {"1\x81", "1_"},
      {"\xFE", "_"},
      {"\xD6\xD0\x81", "\xD6\xD0_"},
      {"\xD6\xD0", "\xD6\xD0"},
      {"\x95\x5C", "\x95\x5C"},
  };
  test::ScratchDirectory scratch;
  const std::string source = scratch / "GR000000.trc";
  for (const auto& c : cases) {
    char name[trlog::kPathBufferSize];
    ASSERT_TRUE(trlog::ParseFilePath(name, source.c_str(), trlog::kTagFile, c.tag.c_str()));
    EXPECT_EQ(std::string(name),
              test::Join(scratch / "GR000000",
                         "GR000000_" + c.name_part + ".trc"))
        << c.tag;
  }
}

// The record of such a tag reaches its output instead of being lost, in
// both modes that name outputs after the tag.
TEST_F(GbkTagNames, ARecordWithSuchATagIsWritten) {
  test::ScratchDirectory scratch;
  const std::string source = scratch / "GR000000.trc";
  test::WriteFile(source, test::HeaderLine("0") + test::Record("1\x81", "S", "ab"));
  const std::string outputs = scratch / "GR000000";
  EXPECT_EQ(Split(source, 0), 1);
  EXPECT_EQ(test::ReadFile(test::Join(outputs, "GR000000_1_.trc")),
            test::HeaderLine("0") + test::TagLine("S", "ab"));
  EXPECT_EQ(Split(source, 1), 1);
  EXPECT_EQ(test::ReadFile(test::Join(outputs, "GR000000_1__S.trc")),
            test::HeaderLine("0") + "ab");
  EXPECT_EQ(LogIn(scratch.path()), (Log{kEnd, kEnd}));
}

// ---- A source path that fits only without the default directory -----------

// The default directory, made for the test when it is missing: natively
// below a $HOME the test sets, under Windows C:\TRLogPC.
class DefaultDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = home_.directory();
    made_ = !test::Exists(directory_);
    if (made_) test::MakeDirectory(directory_);
    log_before_ = test::ReadFile(test::Join(directory_, kLogName));
  }
  void TearDown() override {
    const std::string log = test::Join(directory_, kLogName);
    if (made_) {
      test::RemoveTree(directory_);
    } else if (log_before_.empty()) {
      test::RemoveTree(log);
    } else {
      test::WriteFile(log, log_before_);
    }
  }

  // The messages logged in the default directory during the test.
  Log NewEntries() const {
    const std::string log = test::ReadFile(test::Join(directory_, kLogName));
    return test::LogMessages(log.substr(log_before_.size()));
  }

  test::DefaultDirectoryHome home_;
  std::string directory_;
  bool made_ = false;
  std::string log_before_;
};

// A name without separator lies in the default directory. When it fits a
// path buffer alone but not behind the directory, it names no file: the
// existence test fails as for a missing file, with its message beside the
// default directory, and the caller's path stays as it was. One byte less
// still reaches the existence test the usual way.
TEST_F(DefaultDirectory, ASourceThatFitsOnlyAloneIsMissing) {
  const std::size_t room = trlog::kPathBufferSize - 1 - directory_.size() - 1;
  Log expected;
  for (std::size_t length : {room + 1, room + 2, room, room - 1}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'g') + ".trc";
    std::string after;
    EXPECT_EQ(Split(name, 0, &after), 0);
    EXPECT_EQ(after, name);
    expected.push_back(msg::kSourceMissing);
    EXPECT_EQ(NewEntries(), expected);
  }
}

// ---- Outputs and a log that are the source ---------------------------------

// A scrambled recording: a sound record, one whose length text says 5
// while 20 bytes follow (the recovery cuts it off its output and writes it
// again), and a sound one.
std::string ScrambledRecording() {
  const std::string records = test::Record("1", "S", "first") +
                              test::Head("1", "R", "5") +
                              std::string(20, 'x') + "\n\n" +
                              test::Record("1", "S", "last");
  return test::HeaderLine("1") + test::Xor(records, trlog::kKeyByte);
}

// What a writer logs where its output cannot be created or opened: the
// create message for the first two records, then for the cut of the
// damaged one that its output cannot be opened, once for every two bytes
// the scan then steps on, and the end.
void ExpectCreateFailedForEveryRecord(const Log& log,
                                      const char* create_failed) {
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], create_failed);
  EXPECT_EQ(log[1], create_failed);
  EXPECT_EQ(log[2], msg::kRecoveryOpenFailed);
  for (std::size_t i = 3; i + 1 < log.size(); ++i) {
    EXPECT_TRUE(log[i] == msg::kRecoveryOpenFailed || log[i] == create_failed)
        << i;
  }
  EXPECT_EQ(log.back(), kEnd);
}

// A recording named ".trc" has no base name: the descrambled copy of split
// mode 2 is named as the recording itself, also when the path says "./" on
// the way. The copy is never made, nor is the recording cut: each record
// logs the create message, the cut logs that the output cannot be opened.
TEST(OwnSource, TheDescrambledCopyOfARecordingNamedDotTrc) {
  const std::string sep(1, test::Separator());
  for (test::Policy policy : test::kPolicies) {
    for (bool dot : {false, true}) {
      SCOPED_TRACE(std::string(test::PolicyName(policy)) +
                   (dot ? " through ." : ""));
      test::ScratchDirectory scratch;
      const std::string recording = ScrambledRecording();
      test::WriteFile(scratch / ".trc", recording);
      const std::string path =
          dot ? scratch.path() + sep + "." + sep + ".trc" : scratch / ".trc";
      EXPECT_EQ(test::SplitWith(policy, path, 2), 1);
      EXPECT_EQ(test::ReadFile(scratch / ".trc"), recording);
      EXPECT_EQ(test::ListDirectory(scratch.path()),
                (Names{".trc", kLogName}));
      ExpectCreateFailedForEveryRecord(LogIn(scratch.path()),
                                       msg::kPlainFileCreateFailed);
    }
  }
}

// A recording named as the error log (on Windows in another case): the
// entries about it are dropped, never appended to it; its outputs are
// written as any recording's.
TEST(OwnSource, ARecordingNamedAsTheErrorLog) {
#ifdef _WIN32
  const std::string name = "logonerror.txt";
  const std::string base = "LOGONERROR";
#else
  const std::string name = kLogName;
  const std::string base = "LogonError";
#endif
  test::ScratchDirectory scratch;
  const std::string recording = ScrambledRecording();
  test::WriteFile(scratch / name, recording);
  EXPECT_EQ(Split(scratch / name, 0), 1);
  EXPECT_EQ(test::ReadFile(scratch / name), recording);
  EXPECT_EQ(test::ListDirectory(scratch.path()), (Names{base, name}));
  EXPECT_EQ(test::ReadFile(test::Join(scratch / base, base + "_1.trc")),
            test::HeaderLine("1") + test::TagLine("S", "first") +
                test::TagLine("R", std::string(20, 'x')) +
                test::TagLine("S", "last"));
}

#ifndef _WIN32
// Natively a hard link of the recording may stand at an output name or at
// the log's: the output is never written and the log entry is dropped, in
// both output policies; the recording stays as it was.
TEST(OwnSource, HardLinksOfTheRecording) {
  for (test::Policy policy : test::kPolicies) {
    for (bool at_log : {false, true}) {
      SCOPED_TRACE(std::string(test::PolicyName(policy)) +
                   (at_log ? " at the log" : " at the output"));
      test::ScratchDirectory scratch;
      const std::string recording = ScrambledRecording();
      const std::string path = scratch / "GR000000.trc";
      test::WriteFile(path, recording);
      const std::string output =
          test::Join(scratch / "GR000000", "GR000000_1.trc");
      test::MakeDirectory(scratch / "GR000000");
      const std::string link = at_log ? scratch / kLogName : output;
      ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
      EXPECT_EQ(test::SplitWith(policy, path, 0), 1);
      EXPECT_EQ(test::ReadFile(path), recording);
      if (at_log) {
        EXPECT_EQ(test::ReadFile(output),
                  test::HeaderLine("1") + test::TagLine("S", "first") +
                      test::TagLine("R", std::string(20, 'x')) +
                      test::TagLine("S", "last"));
      } else {
        ExpectCreateFailedForEveryRecord(LogIn(scratch.path()),
                                         msg::kTagFileCreateFailed);
      }
    }
  }
}
#endif

}  // namespace
