// The files trc writes: never a file it reads, whatever the path's spelling
// or links, never an existing file unless --overwrite, and nothing left
// beside the output of a run that wrote it or refused to.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using tool::HeaderLine;
using tool::RecordBytes;

const std::string kRecording = HeaderLine() + RecordBytes("1", "R", "hello");

struct Spelling {
  const char* name;
  std::string path;  // relative to the scratch directory
};

std::vector<Spelling> SpellingsOfTheRecording(
    const test::ScratchDirectory& scratch) {
  const std::string dot = std::string(".") + test::Separator();
  std::vector<Spelling> spellings = {
      {"the same name", "GR000000.trc"},
      {"through the current directory", dot + "GR000000.trc"},
      {"through a directory and back",
       std::string("sub") + test::Separator() + ".." + test::Separator() +
           "GR000000.trc"},
  };
  test::MakeDirectory(scratch / "sub");
#ifdef _WIN32
  spellings.push_back({"in other case", "gr000000.TRC"});
  spellings.push_back({"with forward slashes", "sub/../GR000000.trc"});
#else
  if (symlink("GR000000.trc", (scratch / "link.trc").c_str()) == 0) {
    spellings.push_back({"a symbolic link", "link.trc"});
  }
  if (link((scratch / "GR000000.trc").c_str(),
           (scratch / "hard.trc").c_str()) == 0) {
    spellings.push_back({"a hard link", "hard.trc"});
  }
#endif
  return spellings;
}

TEST(TrcOutput, RefusesTheRecordingBeingReadHoweverItIsNamed) {
  test::ScratchDirectory scratch;
  test::WriteFile(scratch / "GR000000.trc", kRecording);
  for (const Spelling& spelling : SpellingsOfTheRecording(scratch)) {
    SCOPED_TRACE(spelling.name);
    for (bool overwrite : {false, true}) {
      std::vector<std::string> args = {"export", "GR000000.trc", "--format",
                                       "asciicast", "--output", spelling.path};
      if (overwrite) args.push_back("--overwrite");
      tool::Run run = tool::RunTrc(args, scratch.path());
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err.find("trc export: refusing to overwrite '" +
                             spelling.path + "': it is "),
                0u)
          << run.err;
      EXPECT_EQ(test::ReadFile(scratch / "GR000000.trc"), kRecording);
    }
  }
}

TEST(TrcOutput, RefusesTheRecordingReadFromStandardInput) {
  test::ScratchDirectory scratch;
  test::WriteFile(scratch / "GR000000.trc", kRecording);
  std::vector<std::string> formats = {"asciicast", "html"};
#ifndef _WIN32
  formats.push_back("text");  // replays through libvterm, natively only
#endif
  for (const std::string& format : formats) {
    SCOPED_TRACE(format);
    tool::Run run = tool::RunTrc({"export", "-", "--format", format, "-o",
                                  "GR000000.trc", "--overwrite"},
                                 scratch.path(),
                                 scratch / "GR000000.trc");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "trc export: refusing to overwrite 'GR000000.trc': it is "
              "standard input, the file being read\n");
    EXPECT_EQ(test::ReadFile(scratch / "GR000000.trc"), kRecording);
  }
}

TEST(TrcOutput, ReplacesAnExistingFileOnlyWithOverwrite) {
  test::ScratchDirectory scratch;
  test::WriteFile(scratch / "GR000000.trc", kRecording);
  test::WriteFile(scratch / "out.cast", "mine");
  const std::vector<std::string> args = {"export",   "GR000000.trc",
                                         "--format", "asciicast",
                                         "--output", "out.cast"};
  tool::Run refused = tool::RunTrc(args, scratch.path());
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "trc export: refusing to overwrite 'out.cast': it exists "
            "(--overwrite replaces it)\n");
  EXPECT_EQ(test::ReadFile(scratch / "out.cast"), "mine");

  std::vector<std::string> replacing = args;
  replacing.push_back("--overwrite");
  tool::Run replaced = tool::RunTrc(replacing, scratch.path());
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(test::ReadFile(scratch / "out.cast").compare(0, 13,
                                                         "{\"version\": 2"),
            0);
  // Nothing is left beside the output: it was written under another name
  // and renamed into place.
  std::vector<std::string> names = test::ListDirectory(scratch.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"GR000000.trc", "out.cast"}));
}

TEST(TrcOutput, NamesWhyAnOutputCannotBeWritten) {
  test::ScratchDirectory scratch;
  test::WriteFile(scratch / "GR000000.trc", kRecording);
  test::MakeDirectory(scratch / "dir");
  const std::string sub = std::string("missing") + test::Separator() + "x";
  const struct {
    std::string output;
    std::string reason;
  } cases[] = {
      {"dir", "Is a directory"},
      {sub, "No such directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    tool::Run run = tool::RunTrc({"export", "GR000000.trc", "--format",
                                  "asciicast", "--output", c.output},
                                 scratch.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "trc export: cannot write '" + c.output + "': " + c.reason + "\n");
  }
  std::vector<std::string> names = test::ListDirectory(scratch.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"GR000000.trc", "dir"}));
}

}  // namespace
