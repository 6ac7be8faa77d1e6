// trc export --format html on data read a piece at a time (a record whose
// length text is wrong and whose real data runs far past it): the cast goes
// into the page as it is read, so a "</script" cut between two pieces is
// still escaped, and the page is the one of the same data held whole.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

TEST(TrcExportHtmlPieces, EscapesAScriptEndCutBetweenPieces) {
  // The real data is read again in pieces of 16 KiB: a "</script" and a
  // "</SCRIPT" lie across the first two boundaries, with a "<" that starts
  // none just before the first.
  const std::size_t piece = 16 * 1024;
  std::string data(300 * 1024, 'x');
  data.replace(piece - 5, 8, "</script");
  data.replace(piece - 7, 1, "<");
  data.replace(2 * piece - 1, 8, "</SCRIPT");
  test::ScratchDirectory scratch;
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, HeaderLine() + RecordBytes("1", "R", "before") +
                            RecordBytes("1", "R", data, "05:08", "5") +
                            RecordBytes("1", "R", "after"));
  const tool::Run run =
      tool::RunTrc({"export", path, "--format", "html"});
  EXPECT_EQ(run.status, 1) << run.err;  // the wrong length
  EXPECT_EQ(Count(run.out, "</script>"), 3u);  // the page's own elements
  EXPECT_EQ(Count(run.out, "</SCRIPT"), 0u);
  EXPECT_EQ(Count(run.out, "<\\/script"), 1u);
  EXPECT_EQ(Count(run.out, "<\\/SCRIPT"), 1u);
  EXPECT_NE(run.out.find("x<x<\\/scriptxxx"), std::string::npos);
  EXPECT_NE(run.out.find("before"), std::string::npos);
  EXPECT_NE(run.out.find("after"), std::string::npos);
}

}  // namespace
