// trc export --format html: one page that holds everything it shows (the
// player's script and style inlined, nothing to fetch), the facts of the
// recording and its session, and the records per tag and direction with
// their damage marked and links to their times. How the page looks in a
// browser is tested in tests/browser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

std::string Page(const test::ScratchDirectory& scratch,
                 const std::string& recording, tool::Run* run) {
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, recording);
  const std::string page = scratch / "page.html";
  *run = tool::RunTrc(
      {"export", path, "--format", "html", "--output", page});
  return test::ReadFile(page);
}

TEST(TrcExportHtml, IsOnePageThatNeedsNothingElse) {
  test::ScratchDirectory scratch;
  tool::Run run;
  // Data that would end a script element early if it were not escaped.
  const std::string page =
      Page(scratch,
           HeaderLine() +
               RecordBytes("1", "R", "</script><b>x</b></SCRIPT>\r\n"),
           &run);
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(page.compare(0, 15, "<!DOCTYPE html>"), 0);
  EXPECT_EQ(Count(page, "<script"), 3u);  // the data, the player, its start
  EXPECT_EQ(Count(page, "</script>"), 3u);
  EXPECT_EQ(Count(page, "</SCRIPT>"), 0u);
  EXPECT_NE(page.find("\\u003c/script>\\u003cb>x\\u003c/b>\\u003c/SCRIPT>"),
            std::string::npos);
  EXPECT_NE(page.find("AsciinemaPlayer.create"), std::string::npos);
  EXPECT_NE(page.find(".ap-term"), std::string::npos);  // the player's CSS
  // No element loads anything; the browser test watches the network too.
  for (const char* fetching : {" src=", "<link", "<iframe", "url(http"}) {
    EXPECT_EQ(page.find(fetching), std::string::npos) << fetching;
  }
}

TEST(TrcExportHtml, HoldsNoRawControlBytes) {
  // The page may go to a terminal: the player's own ESC and DEL bytes and
  // the data's are written as escapes, so no byte of it controls anything.
  test::ScratchDirectory scratch;
  tool::Run run;
  const std::string page =
      Page(scratch,
           HeaderLine() + RecordBytes("1", "R", "\x1b" "c\x7f\x01\r\n"),
           &run);
  EXPECT_EQ(run.status, 0) << run.err;
  for (std::size_t at = 0; at < page.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(page[at]);
    const bool control = (byte < 0x20 && byte != '\t' && byte != '\n' &&
                          byte != '\r') ||
                         byte == 0x7F;
    EXPECT_FALSE(control) << "byte " << int(byte) << " at " << at << ": "
                          << page.substr(at < 40 ? 0 : at - 40, 60);
  }
  EXPECT_NE(page.find("\"\\u001bc\""), std::string::npos);
}

TEST(TrcExportHtml, ShowsTheFactsAndTheRecordsWithTheirDamage) {
  test::ScratchDirectory scratch;
  tool::Run run;
  const std::string page = Page(
      scratch,
      HeaderLine() +
          RecordBytes("~TF", "R",
                      "TRC-SESSION columns=40 rows=8 encoding=UTF-8 tag=1\n",
                      "59:58") +
          RecordBytes("1", "R", "$ ", "59:58") +
          RecordBytes("1", "S", "ls\r", "59:59") +
          RecordBytes("1", "R", "long data", "00:01", "2") +
          RecordBytes("~TF", "R", "TRC-SESSION columns=30 rows=6 tag=1\n",
                      "00:03") +
          RecordBytes("1", "R", "<&>", "00:04"),
      &run);
  EXPECT_EQ(run.status, 1) << run.err;  // the damage
  for (const char* shown : {
           "<tr><th>Terminal</th><td>40x8 (from the recording), 30x6 at "
           "0:05</td></tr>",
           "<tr><th>Encoding</th><td>UTF-8 (from the recording)</td></tr>",
           "<tr><th>Entries</th><td>4, 1 with damage</td></tr>",
           "<code>TIME=2024-03-01 07:59:58|",
           "<h3>Tag 1, received (R)</h3>",
           "<h3>Tag 1, sent (S)</h3>",
           // Number as trc list counts, offset, head time, the link to its
           // second, length, damage.
           "<tr class=\"damaged\"><td>3</td>",
           "<td><a href=\"#\" data-time=\"3.5\">0:03</a></td><td>2</td>"
           "<td>&#9888; wrong length, real length 9</td></tr>",
           "<td><a href=\"#\" data-time=\"6.5\">0:06</a></td><td>3</td><td>"
           "</td></tr>",
       }) {
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
  }
  EXPECT_EQ(Count(page, "class=\"damaged\""), 1u);
  // The facts are no row of the tables.
  EXPECT_EQ(page.find("Tag ~TF"), std::string::npos);
}

// The cast is a JSON string inside a script element: no '<' stands in it
// as itself, so neither "</script" nor "<!--" with "<script" (the parser's
// escaped script state, which would swallow the player and the rest of the
// page) can end it or change how it is read.
TEST(TrcExportHtml, TheCastHoldsNoAngleBracket) {
  test::ScratchDirectory scratch;
  tool::Run run;
  const std::string page = Page(
      scratch,
      HeaderLine() + RecordBytes("1", "R", "<!--<script>\r\n") +
          RecordBytes("1", "R", "a<b </script x\r\n"),
      &run);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string start = "<script type=\"application/json\" id=\"cast\">";
  const std::size_t begin = page.find(start);
  ASSERT_NE(begin, std::string::npos);
  const std::size_t end = page.find("</script>", begin);
  ASSERT_NE(end, std::string::npos);
  const std::string cast =
      page.substr(begin + start.size(), end - begin - start.size());
  EXPECT_EQ(cast.find('<'), std::string::npos) << cast;
  EXPECT_NE(cast.find("\\u003c!--\\u003cscript>"), std::string::npos) << cast;
  EXPECT_NE(cast.find("a\\u003cb \\u003c/script x"), std::string::npos) << cast;
  // The player and the page after the cast are all there.
  EXPECT_NE(page.find("AsciinemaPlayer.create", end), std::string::npos);
  EXPECT_NE(page.find("</html>", end), std::string::npos);
}

// Markup in what the page shows besides the data: the file's name, its
// header line and a tag are text, not markup, wherever they stand.
TEST(TrcExportHtml, EscapesTheNameTheHeaderLineAndTheTags) {
  test::ScratchDirectory scratch;
#ifdef _WIN32
  const std::string name = "a&c.trc";  // no '<' or '>' in a Windows name
  const std::string shown_name = "a&amp;c.trc";
#else
  const std::string name = "a<b>&c.trc";
  const std::string shown_name = "a&lt;b&gt;&amp;c.trc";
#endif
  const std::string path = scratch / name;
  test::WriteFile(path, "TIME=2024-03-01 07:59:58|TRVERSION=<s>\"&|ENCRYPT=0"
                        "\n\n" +
                            RecordBytes("<i>", "R", "x") +
                            RecordBytes("<u>", "S", "y"));
  const std::string page_path = scratch / "page.html";
  const tool::Run run = tool::RunTrc({"export", path, "--format", "html",
                                      "--tag", "<i>", "--output", page_path});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string page = test::ReadFile(page_path);
  for (const std::string& shown : {
           "<title>" + shown_name + "</title>",
           "<h1>" + shown_name + "</h1>",
           std::string("<code>TIME=2024-03-01 07:59:58|TRVERSION=&lt;s&gt;"
                       "&quot;&amp;|ENCRYPT=0</code>"),
           std::string("<td>tag &lt;i&gt;</td>"),
           std::string("<h3>Tag &lt;i&gt;, received (R)</h3>"),
           std::string("<h3>Tag &lt;u&gt;, sent (S)</h3>"),
       }) {
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
  }
  for (const char* markup : {"<b>", "<s>", "<i>", "<u>", "s>\"&"}) {
    EXPECT_EQ(page.find(markup), std::string::npos) << markup;
  }
}

// On data read a piece at a time (a record whose length text is wrong and
// whose real data runs far past it) the cast goes into the page as it is
// read, so a "</script" cut between two pieces is still escaped, and the
// page is the one of the same data held whole.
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
  EXPECT_EQ(Count(run.out, "\\u003c/script"), 1u);
  EXPECT_EQ(Count(run.out, "\\u003c/SCRIPT"), 1u);
  EXPECT_NE(run.out.find("x\\u003cx\\u003c/scriptxxx"), std::string::npos);
  EXPECT_NE(run.out.find("before"), std::string::npos);
  EXPECT_NE(run.out.find("after"), std::string::npos);
}

}  // namespace
