// trc cat: the data of the chosen records, descrambled and whole, and
// --follow on a recording that is still being recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"
#include "trlog.h"

namespace {

using tool::kGenerousSeconds;

using tool::HeaderLine;
using tool::RecordBytes;

const std::vector<tool::Data> kSession = {
    {"1", "S", "ls\r"},
    {"1", "R", "ls\r\n\x1b[34mnotes\x1b[0m\r\n$ "},
    {"2", "R", "second session\r\n"},
    {"", "S", "\xFE\xFF\n\n"},
    {"1", "S", "exit\r"},
    {"1", "R", "exit\r\n"},
    {"", "R", "\xD6\xD0\xCE\xC4"},  // GBK, passed on raw
};

std::string Select(const std::string& tag, const std::string& direction) {
  std::string data;
  for (const tool::Data& record : kSession) {
    if ((tag == "*" || record.tag == tag) &&
        (direction.empty() || record.direction == direction)) {
      data += record.data;
    }
  }
  return data;
}

struct FilterCase {
  std::vector<std::string> options;
  std::string expected;
};

TEST(TrcCat, WritesTheDataOfTheChosenRecordsInFileOrder) {
  const FilterCase cases[] = {
      {{}, Select("*", "")},
      {{"--dir", "R"}, Select("*", "R")},
      {{"--dir", "s"}, Select("*", "S")},
      {{"--tag", "1"}, Select("1", "")},
      {{"--tag", "1", "--dir", "R"}, Select("1", "R")},
      {{"--tag=2"}, Select("2", "")},
      {{"--tag", ""}, Select("", "")},
  };
  for (int flag : {0, 1}) {
    std::string time;
    test::ScratchDirectory scratch;
    const std::string path = scratch / "GR000000.trc";
    test::WriteFile(path, tool::RecordWithLibrary(kSession, flag, &time));
    for (const FilterCase& c : cases) {
      SCOPED_TRACE("flag " + std::to_string(flag) + ", " +
                   testing::PrintToString(c.options));
      std::vector<std::string> args = {"cat", path};
      args.insert(args.end(), c.options.begin(), c.options.end());
      tool::Run run = tool::RunTrc(args);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, c.expected);
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST(TrcCat, GivesARecordOfWrongLengthItsRealDataAndSaysThereWasDamage) {
  const std::string recording =
      HeaderLine() + RecordBytes("1", "R", "first", "05:07", "9") +
      RecordBytes("1", "S", "", "05:07", "8") +  // no data left: dropped
      RecordBytes("1", "R", "third") +
      RecordBytes("1", "R", "cut").substr(0, 15);
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, recording);
  tool::Run run = tool::RunTrc({"cat", path});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "firstthird");
  EXPECT_EQ(test::ListDirectory(scratch.path()),
            std::vector<std::string>{"GR000000.trc"});
}

struct ErrorCase {
  std::vector<std::string> args;
  int status;
};

TEST(TrcCat, WrongUsageAndUnreadableRecordingsGiveOneLineAndStatusTwo) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, HeaderLine() + RecordBytes("1", "R", "x"));
  const ErrorCase cases[] = {
      {{"cat"}, 2},
      {{"cat", path, "--dir", "X"}, 2},
      {{"cat", path, "--dir"}, 2},
      {{"cat", path, "--tags", "1"}, 2},
      {{"cat", path, path}, 2},
      {{"cat", scratch / "GR000001.trc"}, 2},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    tool::Run run = tool::RunTrc(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(tool::Lines(run.err).size(), 1u) << run.err;
  }
}

TEST(TrcCat, FollowReadsARecordingTheLibraryStillHoldsOpen) {
  test::ScratchDirectory scratch;
  ASSERT_EQ(TrSetMonitor(scratch.path().c_str(), 0, "follow", 1), 0);
  TrRecordData("1", "R", "one\r\n", 5);
  TrRecordData("1", "S", "q", 1);
  TrRecordData("1", "R", "two\r\n", 5);
  const std::string path = scratch / test::ListDirectory(scratch.path())[0];
  tool::Run run =
      tool::RunTrc({"cat", path, "--dir", "R", "--follow-for", "0.5"});
  TrEndMonitor(0);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "one\r\ntwo\r\n");
}

#ifndef _WIN32

TEST(TrcCat, FollowPrintsEachRecordOnceWhileTheLibraryRecords) {
  test::ScratchDirectory scratch;
  ASSERT_EQ(TrSetMonitor(scratch.path().c_str(), 0, "follow", 1), 0);
  const std::string path = scratch / test::ListDirectory(scratch.path())[0];
  tool::BackgroundTrc follower(
      {"cat", path, "--follow", "--dir", "R", "--follow-for", "60"});
  std::string expected;
  // One record at a time, each waited for...
  for (int i = 0; i < 5; ++i) {
    const std::string data = "line " + std::to_string(i) + "\r\n";
    TrRecordData("1", "R", data.data(), static_cast<int>(data.size()));
    TrRecordData("1", "S", "k", 1);
    expected += data;
    ASSERT_TRUE(follower.WaitForOutput(expected.size(), kGenerousSeconds))
        << follower.Output();
  }
  // ...then many at once, some longer than one read of the file.
  for (int i = 0; i < 300; ++i) {
    std::string data = std::to_string(i) + std::string(i * 7 % 300, '.') + "\n";
    if (i % 50 == 0) data += std::string(70000, 'x');
    TrRecordData("2", "R", data.data(), static_cast<int>(data.size()));
    expected += data;
  }
  ASSERT_TRUE(follower.WaitForOutput(expected.size(), kGenerousSeconds));
  TrEndMonitor(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(follower.Stop(), 0);
  const std::string output = follower.Output();
  EXPECT_TRUE(output == expected)
      << output.size() << " bytes, not " << expected.size();
}

// Appends bytes to a file at once.
void Append(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "ab");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

TEST(TrcCat, FollowWaitsUntilARecordLiesWholeInTheFile) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, HeaderLine() + RecordBytes("1", "R", "first"));
  tool::BackgroundTrc follower({"cat", path, "--follow", "--follow-for", "60"});
  ASSERT_TRUE(follower.WaitForOutput(5, kGenerousSeconds));
  const std::string second = RecordBytes("1", "R", "second");
  // Head, part of the data, all of it, the first trailer byte: not yet.
  std::size_t written = 0;
  for (std::size_t end : {13u, 16u, 19u, 20u}) {
    Append(path, second.substr(written, end - written));
    written = end;
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    EXPECT_EQ(follower.Output(), "first") << "after " << end << " bytes";
  }
  Append(path, second.substr(20));
  ASSERT_TRUE(follower.WaitForOutput(11, kGenerousSeconds));
  // A length that proves wrong only at the next marker: the record is
  // written with its real data once that marker is there.
  Append(path, RecordBytes("1", "R", "third", "05:07", "3"));
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  EXPECT_EQ(follower.Output(), "firstsecond");
  Append(path, RecordBytes("1", "R", "fourth"));
  ASSERT_TRUE(follower.WaitForOutput(22, kGenerousSeconds));
  EXPECT_EQ(follower.Stop(), 1);  // the wrong length is damage
  EXPECT_EQ(follower.Output(), "firstsecondthirdfourth");
}

#endif

#ifndef _WIN32

// Writes a file under another name and renames it into place: a new file.
void Replace(const std::string& path, const std::string& bytes) {
  test::WriteFile(path + ".new", bytes);
  ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(TrcCat, FollowKeepsToTheNameAsTailDoes) {
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  tool::BackgroundTrc follower({"cat", path, "--follow", "--follow-for", "60"});
  // Not there yet (once trc says so), then there without its whole header
  // line: waited for.
  ASSERT_TRUE(follower.WaitForErrors("waiting for it", kGenerousSeconds))
      << follower.Errors();
  test::WriteFile(path, "TIME=2024");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  test::WriteFile(path, HeaderLine() + RecordBytes("1", "R", "one,") +
                            RecordBytes("1", "R", "two,"));
  ASSERT_TRUE(follower.WaitForOutput(8, kGenerousSeconds)) << follower.Errors();
  // Cut short and written anew, as a recorder starting over does.
  test::WriteFile(path, HeaderLine() + RecordBytes("1", "R", "new,"));
  ASSERT_TRUE(follower.WaitForOutput(12, kGenerousSeconds)) << follower.Errors();
  // Replaced by another file, longer than the one before.
  Replace(path, HeaderLine() + RecordBytes("1", "R", "other,") +
                    RecordBytes("1", "R", "file,") +
                    RecordBytes("1", "R", "longer,"));
  ASSERT_TRUE(follower.WaitForOutput(30, kGenerousSeconds)) << follower.Errors();
  EXPECT_EQ(follower.Stop(), 0);
  EXPECT_EQ(follower.Output(), "one,two,new,other,file,longer,");
  const std::string said = follower.Errors();
  EXPECT_TRUE(Contains(said, "No such file or directory; waiting for it"))
      << said;
  EXPECT_TRUE(Contains(said, "can be read; following it")) << said;
  EXPECT_TRUE(Contains(said, "was cut short; reading it from the start"))
      << said;
  EXPECT_TRUE(Contains(said, "has been replaced; following the new file"))
      << said;
  EXPECT_FALSE(Contains(said, "unreadable")) << said;
}

TEST(TrcCat, LatestFollowsTheNewestRecordingOfADirectory) {
  test::ScratchDirectory scratch;
  test::WriteFile(scratch / "GR000000.trc",
                  HeaderLine() + RecordBytes("1", "R", "old,"));
  test::WriteFile(scratch / "notes.txt", "not a recording");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  test::WriteFile(scratch / "GR001000.trc",
                  HeaderLine() + RecordBytes("1", "R", "newest,"));
  tool::BackgroundTrc follower(
      {"cat", "--latest", scratch.path(), "--follow-for", "60"});
  ASSERT_TRUE(follower.WaitForOutput(7, kGenerousSeconds)) << follower.Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  test::WriteFile(scratch / "GR002000.trc",
                  HeaderLine() + RecordBytes("1", "R", "next,"));
  ASSERT_TRUE(follower.WaitForOutput(12, kGenerousSeconds)) << follower.Errors();
  EXPECT_EQ(follower.Stop(), 0);
  EXPECT_EQ(follower.Output(), "newest,next,");
  EXPECT_TRUE(Contains(follower.Errors(), "following the newer recording"))
      << follower.Errors();

  tool::Run missing = tool::RunTrc(
      {"cat", "--latest", scratch / "missing", "--follow-for", "0"});
  EXPECT_EQ(missing.status, 2);
  tool::Run both = tool::RunTrc({"cat", "x.trc", "--latest", scratch.path()});
  EXPECT_EQ(both.status, 2);
}

// The recorder moves from part to part of its ring faster than the
// follower looks: the last record of a part and the parts passed by are
// read all the same, in ring order.
TEST(TrcCat, LatestReadsAPartToItsEndAndThePartsOfItsRingInTurn) {
  test::ScratchDirectory scratch;
  test::WriteFile(scratch / "GR000000.trc",
                  HeaderLine() + RecordBytes("1", "R", "old,"));
  tool::BackgroundTrc follower(
      {"cat", "--latest", scratch.path(), "--follow-for", "60"});
  ASSERT_TRUE(follower.WaitForOutput(4, kGenerousSeconds)) << follower.Errors();
  Append(scratch / "GR000000.trc", RecordBytes("1", "R", "last,"));
  test::WriteFile(scratch / "GR000001.trc",
                  HeaderLine() + RecordBytes("1", "R", "one,"));
  test::WriteFile(scratch / "GR000002.trc",
                  HeaderLine() + RecordBytes("1", "R", "two,"));
  ASSERT_TRUE(follower.WaitForOutput(17, kGenerousSeconds))
      << follower.Output() << "\n" << follower.Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(follower.Stop(), 0);
  EXPECT_EQ(follower.Output(), "old,last,one,two,");
}

TEST(TrcCat, FollowEndsAtOnceOnWhatHoldsNoRecordsToFollow) {
  test::ScratchDirectory scratch;
  test::MakeDirectory(scratch / "GR000000");
  const std::string stream = test::Join(scratch / "GR000000", "GR000000_1_R.trc");
  test::WriteFile(stream, HeaderLine() + "raw data");
  for (const std::string& path : {scratch / "GR000000", stream}) {
    SCOPED_TRACE(path);
    tool::Run run = tool::RunTrc({"cat", path, "--follow-for", "30"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(tool::Lines(run.err).size(), 1u) << run.err;
  }
}

#endif

TEST(TrcTag, ATagOfNoRecordsIsSaidAndWritesNothing) {
  test::ScratchDirectory scratch;
  test::WriteFile(scratch / "GR000000.trc",
                  HeaderLine() + RecordBytes("1", "R", "hello\r\n") +
                      RecordBytes("2", "S", "ls\r"));
  struct Case {
    std::vector<std::string> args;
    std::string command;
  };
  std::vector<Case> cases = {
      {{"export", "GR000000.trc", "--format", "asciicast", "--tag", "9"},
       "export"},
      {{"export", "GR000000.trc", "--format", "html", "--tag", "9"}, "export"},
      {{"cat", "GR000000.trc", "--tag", "9"}, "cat"},
      {{"cat", "GR000000.trc", "--tag", "1", "--tag", "9"}, "cat"},
      {{"play", "GR000000.trc", "--tag", "9", "-i", "0"}, "play"},
  };
#ifndef _WIN32
  // These replay through libvterm, natively only.
  cases.push_back({{"screen", "GR000000.trc", "--tag", "9"}, "screen"});
  cases.push_back(
      {{"export", "GR000000.trc", "--format", "text", "--tag", "9"}, "export"});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    tool::Run run = tool::RunTrc(c.args, scratch.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "trc " + c.command + ": no records of tag '9'\n");
  }
  // The tag is shown as other messages show tags: control bytes escaped.
  tool::Run odd =
      tool::RunTrc({"cat", "GR000000.trc", "--tag", "\x1b"}, scratch.path());
  EXPECT_EQ(odd.status, 1);
  EXPECT_EQ(odd.err, "trc cat: no records of tag '\\x1B'\n");
  // A tag that is there still takes its records.
  tool::Run found =
      tool::RunTrc({"cat", "GR000000.trc", "--tag", "2"}, scratch.path());
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, "ls\r");
}

}  // namespace
