// trc loads libpq only when an index on a server is opened: the built trc
// does not need it to start, a server's index with libpq unloadable fails
// with the loader's reason, and a SQLite index works all the same.
#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"
#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

// text in single quotes for /bin/sh.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs trc with args through the shell, the loader first looking for
// libraries in library_path; standard error goes with standard output.
int RunTrcWithLibraries(const std::string& library_path,
                        const std::string& args, std::string* output) {
  return test::RunShell("LD_LIBRARY_PATH=" + Quoted(library_path) + " " +
                            Quoted(TRC_PATH) + " " + args + " 2>&1",
                        output);
}

TEST(LibpqLoading, TrcNeedsNoLibpqToStart) {
  std::string dynamic;
  ASSERT_EQ(test::RunShell("readelf -d " + Quoted(TRC_PATH), &dynamic), 0)
      << "readelf (binutils) is needed to read trc's dependencies";
  ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
  EXPECT_EQ(dynamic.find("libpq"), std::string::npos) << dynamic;

  // Nor anything it needs on its way: ldd lists the whole closure.
  std::string closure;
  ASSERT_EQ(test::RunShell("ldd " + Quoted(TRC_PATH), &closure), 0);
  EXPECT_EQ(closure.find("libpq"), std::string::npos) << closure;
  for (const char* only_libpq_needs : {"libssl", "libgssapi", "libldap"}) {
    EXPECT_EQ(closure.find(only_libpq_needs), std::string::npos) << closure;
  }
}

class UnloadableLibpqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty file where the loader looks first: dlopen refuses it.
    libraries_ = scratch_ / "lib";
    test::MakeDirectory(libraries_);
    test::WriteFile(libraries_ + "/libpq.so.5", "");
  }

  test::ScratchDirectory scratch_;
  std::string libraries_;
};

TEST_F(UnloadableLibpqTest, AServersIndexSaysLibpqCannotBeLoaded) {
  const std::string fake = libraries_ + "/libpq.so.5";
  for (const char* args : {"search --db postgresql://localhost/trc x",
                           "index --db 'service=trlog' .",
                           "search --db 'host=localhost dbname=trc' x"}) {
    SCOPED_TRACE(args);
    std::string output;
    EXPECT_EQ(RunTrcWithLibraries(libraries_, args, &output), 2);
    EXPECT_EQ(tool::Lines(output).size(), 1u) << output;
    EXPECT_NE(output.find("libpq (libpq.so.5) cannot be loaded: "),
              std::string::npos)
        << output;
    // The loader's own reason, which names the file it refused.
    EXPECT_NE(output.find(fake), std::string::npos) << output;
  }
}

TEST_F(UnloadableLibpqTest, ASqliteIndexWorksWithoutLibpq) {
  const std::string recordings = scratch_ / "rec";
  test::MakeDirectory(recordings);
  test::WriteFile(recordings + "/GR000001.trc",
                  tool::HeaderLine() +
                      tool::RecordBytes("1", "R", "hello from the screen\r\n"));
  const std::string db = scratch_ / "index.db";
  std::string output;
  ASSERT_EQ(RunTrcWithLibraries(
                libraries_, "index -q --db " + Quoted(db) + " " +
                                Quoted(recordings),
                &output),
            0)
      << output;
  ASSERT_EQ(RunTrcWithLibraries(libraries_,
                                "search --db " + Quoted(db) + " 'from the'",
                                &output),
            0)
      << output;
  EXPECT_NE(output.find("hello from the screen"), std::string::npos)
      << output;
}

}  // namespace
