// The walk of a directory tree by the commands that take a DIR (index,
// info --brief, cat --latest): links that lead back into the tree end
// with each recording found once, by its own path; a link to a file is
// followed only when the file is a recording.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fifos_and_links.h"
#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

#ifndef _WIN32

using tool::HeaderLine;
using tool::RecordBytes;

std::string Recording(const std::string& text) {
  return HeaderLine() + RecordBytes("1", "R", text + "\r\n", "00:01");
}

// The paths trc index --list shows, sorted.
std::vector<std::string> Indexed(const std::string& db) {
  std::vector<std::string> paths;
  for (const std::string& line :
       tool::Lines(tool::RunTrc({"index", "--db", db, "--list"}).out)) {
    paths.push_back(line.substr(0, line.find("  ")));
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

struct Layout {
  const char* what;
  // Links made in the tree: the link's place below the root, its target.
  std::vector<std::pair<std::string, std::string>> links;
};

TEST(DirectoryWalk, LinksIntoTheTreeEndWithEachRecordingOnce) {
  const std::vector<Layout> layouts = {
      {"a link to .", {{"self", "."}}},
      {"a link to the parent", {{"sub/up", ".."}}},
      {"two links", {{"self", "."}, {"sub/up", ".."}}},
      {"a link to the root from below", {{"sub/deeper/root", "../.."}}},
      {"links in a circle", {{"sub/to_other", "../other"},
                             {"other/to_sub", "../sub"}}},
      {"a link sorted before its directory", {{"a_sub", "sub"}}},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    test::ScratchDirectory scratch;
    const std::string root = scratch / "rec";
    test::MakeDirectory(root);
    test::MakeDirectory(root + "/sub");
    test::MakeDirectory(root + "/sub/deeper");
    test::MakeDirectory(root + "/other");
    test::WriteFile(root + "/GR000000.trc", Recording("top"));
    test::WriteFile(root + "/sub/GR000001.trc", Recording("below"));
    test::WriteFile(root + "/sub/deeper/GR000002.trc", Recording("deeper"));
    test::WriteFile(root + "/other/GR000003.trc", Recording("other"));
    for (const auto& link : layout.links) {
      ASSERT_TRUE(test::MakeSymbolicLink(link.second, root + "/" + link.first));
    }
    const std::string db = scratch / "index.db";
    const tool::Run run = tool::RunTrc({"index", "--db", db, root});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("4 recordings indexed (4 lines)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Indexed(db),
              (std::vector<std::string>{root + "/GR000000.trc",
                                        root + "/other/GR000003.trc",
                                        root + "/sub/GR000001.trc",
                                        root + "/sub/deeper/GR000002.trc"}));
  }
}

TEST(DirectoryWalk, ALinkToAFileIsFollowedOnlyToARecording) {
  test::ScratchDirectory scratch;
  const std::string root = scratch / "rec";
  const std::string elsewhere = scratch / "elsewhere";
  test::MakeDirectory(root);
  test::MakeDirectory(elsewhere);
  test::WriteFile(root + "/GR000000.trc", Recording("own"));
  test::WriteFile(elsewhere + "/GR000005.trc", Recording("linked"));
  test::WriteFile(elsewhere + "/notes.txt", "TIME=no recording at all\n");
  test::WriteFile(elsewhere + "/GR000006.trc", Recording("beside"));
  // A tag file of a split has a header line too, but is no recording.
  ASSERT_LE(tool::RunTrc({"split", elsewhere + "/GR000006.trc"}).status, 1);
  ASSERT_TRUE(test::MakeSymbolicLink(elsewhere + "/GR000005.trc",
                                     root + "/GR000005.trc"));
  ASSERT_TRUE(test::MakeSymbolicLink(elsewhere + "/notes.txt",
                                     root + "/GR000007.trc"));
  ASSERT_TRUE(test::MakeSymbolicLink(
      elsewhere + "/GR000006/GR000006_1.trc", root + "/GR000008.trc"));
  // A second name of a recording beside it, after it and before it.
  ASSERT_TRUE(test::MakeSymbolicLink("GR000000.trc", root + "/GR000009.trc"));
  test::WriteFile(root + "/GR000011.trc", Recording("after its link"));
  ASSERT_TRUE(test::MakeSymbolicLink("GR000011.trc", root + "/GR000010.trc"));
  // A directory of a recording's name is none.
  test::MakeDirectory(root + "/GR000004.trc");

  const std::string db = scratch / "index.db";
  const tool::Run run = tool::RunTrc({"index", "--db", db, root});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Indexed(db), (std::vector<std::string>{root + "/GR000000.trc",
                                                   root + "/GR000005.trc",
                                                   root + "/GR000011.trc"}));

  const tool::Run brief = tool::RunTrc({"info", "--brief", root});
  EXPECT_EQ(brief.status, 0) << brief.err;
  EXPECT_EQ(brief.err, "");
  std::vector<std::string> listed;
  for (const std::string& line : tool::Lines(brief.out)) {
    listed.push_back(line.substr(0, line.find("  ")));
  }
  // The header line names the columns.
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front(), "FILE");
  listed.erase(listed.begin());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{root + "/GR000000.trc",
                                              root + "/GR000005.trc",
                                              root + "/GR000011.trc"}));
}

TEST(DirectoryWalk, AFileGivenIsNotFoundAgainUnderAnotherName) {
  test::ScratchDirectory scratch;
  const std::string root = scratch / "rec";
  test::MakeDirectory(root);
  test::WriteFile(root + "/GR000000.trc", Recording("one file"));
  // A hard link: the same file under a name of its own.
  const std::string other = scratch / "GR000001.trc";
  ASSERT_EQ(link((root + "/GR000000.trc").c_str(), other.c_str()), 0);
  const std::string db = scratch / "index.db";
  const tool::Run run = tool::RunTrc({"index", "--db", db, other, root});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Indexed(db), (std::vector<std::string>{other}));
}

TEST(DirectoryWalk, TheNewestRecordingFollowedIsNoLinkToAnotherFile) {
  test::ScratchDirectory scratch;
  const std::string root = scratch / "rec";
  test::MakeDirectory(root);
  test::WriteFile(root + "/GR000000.trc", Recording("the recording"));
  tool::SetModifiedUtc8(root + "/GR000000.trc", "2024-03-01 08:00:00");
  // Newer, and named as a recording, but no recording.
  test::WriteFile(scratch / "notes.txt", "some notes, no header line\n");
  tool::SetModifiedUtc8(scratch / "notes.txt", "2024-03-01 09:00:00");
  ASSERT_TRUE(test::MakeSymbolicLink(scratch / "notes.txt",
                                     root + "/GR000001.trc"));
  tool::BackgroundTrc cat({"cat", "--latest", root});
  EXPECT_TRUE(cat.WaitForOutput(std::string("the recording\r\n").size(), 60))
      << cat.Errors();
  EXPECT_EQ(cat.Stop(), 0) << cat.Errors();
  EXPECT_EQ(cat.Output(), "the recording\r\n");
  EXPECT_EQ(cat.Errors().find("GR000001"), std::string::npos) << cat.Errors();
}

TEST(DirectoryWalk, TheRingsNextPartFollowedIsNoLinkToAnotherFile) {
  test::ScratchDirectory scratch;
  const std::string root = scratch / "rec";
  test::MakeDirectory(root);
  test::WriteFile(root + "/GR000000.trc", Recording("first part"));
  tool::SetModifiedUtc8(root + "/GR000000.trc", "2024-03-01 08:00:00");
  tool::BackgroundTrc cat({"cat", "--latest", root});
  const std::string first = "first part\r\n";
  ASSERT_TRUE(cat.WaitForOutput(first.size(), 60)) << cat.Errors();
  // The recorder moves on to another recording; the next part's name
  // leads to a file that is none.
  test::WriteFile(scratch / "notes.txt", "some notes, no header line\n");
  ASSERT_TRUE(test::MakeSymbolicLink(scratch / "notes.txt",
                                     root + "/GR000001.trc"));
  test::WriteFile(root + "/GR001000.trc", Recording("another recording"));
  const std::string both = first + "another recording\r\n";
  EXPECT_TRUE(cat.WaitForOutput(both.size(), 60)) << cat.Errors();
  EXPECT_EQ(cat.Stop(), 0) << cat.Errors();
  EXPECT_EQ(cat.Output(), both);
  EXPECT_EQ(cat.Errors().find("GR000001"), std::string::npos) << cat.Errors();
}

#endif

}  // namespace
