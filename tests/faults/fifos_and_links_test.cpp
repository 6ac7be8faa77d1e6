// Names that hold no regular file: a FIFO as the recording, at an output's
// name or at the error log's, and natively symbolic links planted there.
// Through the built library as the host loads it: nothing waits on a FIFO,
// and nothing is written through a link out of the recording's directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "faults/fault_fixtures.h"
#include "files/messages.h"
#include "support/library_loader.h"
#include "support/fifos_and_links.h"
#include "support/test_support.h"

namespace {

namespace msg = trlog::messages;
using namespace faults;
using Names = std::vector<std::string>;
using Outputs = Files;

int Split(const std::string& path, int mode) {
  return test::Library().SplitFile(test::WritableText(path).get(), mode);
}

// The named outputs of directory's split (only these are read: a FIFO
// among the others would keep a read waiting).
Outputs OutputsIn(const std::string& directory, const Names& names) {
  Outputs outputs;
  for (const std::string& name : names) {
    outputs[name] = test::ReadFile(test::Join(test::Join(directory, kBase), name));
  }
  return outputs;
}

class FifosAndLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.loaded()) << "cannot load " << TRLOG_LIBRARY_PATH;
    lib.EndMonitor(0);
    // Scrambled, so that every mode writes.
    test::ScratchDirectory made;
    ASSERT_EQ(lib.SetMonitor(made.path().c_str(), 0, "fifos and links", 1), 0);
    for (const Chunk& chunk : kChunks) {
      lib.RecordData(chunk.tag, chunk.direction, chunk.data.data(),
                     static_cast<int>(chunk.data.size()));
    }
    lib.EndMonitor(0);
    recording = test::ReadFile(made / kRecordingName);
    ASSERT_FALSE(recording.empty());
    path = scratch / kRecordingName;
  }
  void TearDown() override { lib.EndMonitor(0); }

  // What a split of the recording gives where every file is a plain one.
  struct Reference {
    Names names;
    Outputs outputs;
    Log log;
  };
  Reference ReferenceSplit(int mode) {
    test::ScratchDirectory dir;
    test::WriteFile(dir / kRecordingName, recording);
    EXPECT_EQ(Split(dir / kRecordingName, mode), 1);
    Reference reference;
    reference.names = test::ListDirectory(dir / kBase);
    reference.outputs = OutputsIn(dir.path(), reference.names);
    reference.log = LogIn(dir.path());
    return reference;
  }

  void Fresh() {
    test::RemoveTree(scratch / kBase);
    test::RemoveTree(scratch / kLogName);
    test::RemoveTree(path);
  }

  const test::LoadedLibrary& lib = test::Library();
  test::ScratchDirectory scratch;
  std::string recording;
  std::string path;
};

// ---- FIFOs -------------------------------------------------------------------

// A FIFO as the recording cannot be opened: result 0 with the open message,
// and no output directory.
TEST_F(FifosAndLinksTest, AFifoAsTheRecording) {
  const test::Fifo fifo(path);
  if (!fifo.made()) GTEST_SKIP() << "no FIFOs here";
  for (int mode : kModes) {
    SCOPED_TRACE(mode);
    test::RemoveTree(scratch / kLogName);
    EXPECT_EQ(Split(path, mode), 0);
    EXPECT_EQ(LogIn(scratch.path()), Log{msg::kSourceOpenFailed});
    EXPECT_FALSE(test::Exists(scratch / kBase));
  }
}

// A FIFO at the name of every output of every mode: each is passed over as
// an output that does not open, and the log is the one of a sound split.
TEST_F(FifosAndLinksTest, AFifoAtEveryOutputsName) {
  Reference references[3];
  Names names;
  for (int mode : kModes) {
    references[mode] = ReferenceSplit(mode);
    ASSERT_FALSE(references[mode].names.empty());
    for (const std::string& name : references[mode].names) {
      names.push_back(name);
    }
  }
  test::WriteFile(path, recording);
  test::MakeDirectory(scratch / kBase);
  std::vector<std::unique_ptr<test::Fifo>> fifos;
  for (const std::string& name : names) {
    fifos.emplace_back(new test::Fifo(test::Join(scratch / kBase, name)));
    if (!fifos.back()->made()) GTEST_SKIP() << "no FIFO here: " << name;
  }
  std::sort(names.begin(), names.end());
  for (int mode : kModes) {
    SCOPED_TRACE(mode);
    test::RemoveTree(scratch / kLogName);
    EXPECT_EQ(Split(path, mode), 1);
    EXPECT_EQ(test::ListDirectory(scratch / kBase), names);
    EXPECT_EQ(LogIn(scratch.path()), references[mode].log);
    EXPECT_EQ(test::ReadFile(path), recording);
    for (const auto& fifo : fifos) EXPECT_EQ(fifo->Received(), "");
  }
}

// A FIFO at the log's name: every entry is dropped, the outputs are those
// of a sound split.
TEST_F(FifosAndLinksTest, AFifoAtTheLogsName) {
  test::WriteFile(path, recording);
  test::Fifo fifo(scratch / kLogName);
  if (!fifo.made()) GTEST_SKIP() << "no FIFOs here";
  for (int mode : kModes) {
    SCOPED_TRACE(mode);
    const Reference reference = ReferenceSplit(mode);
    ASSERT_FALSE(reference.log.empty());
    test::RemoveTree(scratch / kBase);
    EXPECT_EQ(Split(path, mode), 1);
    EXPECT_EQ(test::ListDirectory(scratch / kBase), reference.names);
    EXPECT_EQ(OutputsIn(scratch.path(), reference.names), reference.outputs);
    EXPECT_EQ(fifo.Received(), "");
  }
}

#ifndef _WIN32
// ---- Symbolic links (natively) ----------------------------------------------

// A link at every output's name and at the log's, to files outside the
// output directory that exist or not: none is written or made, and the
// links stay as they were.
TEST_F(FifosAndLinksTest, LinksAtTheOutputsAndTheLogAreNotFollowed) {
  test::ScratchDirectory outside;
  for (bool targets_exist : {true, false}) {
    for (int mode : kModes) {
      SCOPED_TRACE(std::string(targets_exist ? "targets" : "no targets") +
                   ", mode " + std::to_string(mode));
      const Reference reference = ReferenceSplit(mode);
      Fresh();
      test::RemoveTree(outside.path());
      test::MakeDirectory(outside.path());
      test::WriteFile(path, recording);
      test::MakeDirectory(scratch / kBase);
      Names targets = reference.names;
      targets.push_back(kLogName);
      for (const std::string& name : targets) {
        const std::string target = outside / name;
        if (targets_exist) test::WriteFile(target, "keep");
        const std::string at = name == kLogName
                                   ? scratch / kLogName
                                   : test::Join(scratch / kBase, name);
        ASSERT_TRUE(test::MakeSymbolicLink(target, at));
      }
      EXPECT_EQ(Split(path, mode), 1);
      for (const std::string& name : targets) {
        EXPECT_EQ(test::Exists(outside / name), targets_exist) << name;
        if (targets_exist) EXPECT_EQ(test::ReadFile(outside / name), "keep");
      }
      EXPECT_EQ(test::ListDirectory(scratch / kBase), reference.names);
    }
  }
}

// The recording itself may be reached through a link: it splits as usual,
// beside the link.
TEST_F(FifosAndLinksTest, ARecordingReachedThroughALinkSplits) {
  test::ScratchDirectory elsewhere;
  test::WriteFile(elsewhere / "kept.trc", recording);
  for (int mode : kModes) {
    SCOPED_TRACE(mode);
    const Reference reference = ReferenceSplit(mode);
    Fresh();
    ASSERT_TRUE(test::MakeSymbolicLink(elsewhere / "kept.trc", path));
    EXPECT_EQ(Split(path, mode), 1);
    EXPECT_EQ(OutputsIn(scratch.path(), reference.names), reference.outputs);
    EXPECT_EQ(LogIn(scratch.path()), reference.log);
    EXPECT_EQ(test::ReadFile(elsewhere / "kept.trc"), recording);
  }
}
#endif

}  // namespace
