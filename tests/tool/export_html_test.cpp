// trc export --format html: one page that holds everything it shows (the
// player's script and style inlined, nothing to fetch), the facts of the
// recording and its session, and the records per tag and direction with
// their times, text and damage, packed; the tests unpack the data as the
// page does. How the page looks in a browser is tested in tests/browser.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "read_on_cases.h"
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

void RemoveFile(const std::string& path) { std::remove(path.c_str()); }

std::string Page(const test::ScratchDirectory& scratch,
                 const std::string& recording, tool::Run* run,
                 const std::vector<std::string>& options = {}) {
  const std::string path = scratch / "GR000000.trc";
  test::WriteFile(path, recording);
  const std::string page = scratch / "page.html";
  RemoveFile(page);
  std::vector<std::string> arguments = {"export", path, "--format", "html",
                                        "--output", page};
  arguments.insert(arguments.end(), options.begin(), options.end());
  *run = tool::RunTrc(arguments);
  return test::ReadFile(page);
}

// The text of the page's data element id, unpacked as the page's script
// unpacks it: base64, then zlib's inflate. "?" when it is not there.
std::string Unpacked(const std::string& page, const std::string& id) {
  const std::string open = "id=\"" + id + "\" data-packing=\"deflate\">";
  const std::size_t start = page.find(open);
  if (start == std::string::npos) return "?";
  const std::size_t from = start + open.size();
  const std::string text = page.substr(from, page.find("</script>", from) - from);
  std::string bytes;
  unsigned bits = 0;
  int held = 0;
  for (char c : text) {
    const char* digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* at = c == 0 ? nullptr : std::strchr(digits, c);
    if (at == nullptr) continue;  // padding
    bits = (bits << 6) | static_cast<unsigned>(at - digits);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  std::string unpacked;
  z_stream stream = {};
  if (inflateInit(&stream) != Z_OK) return "?";
  stream.next_in = reinterpret_cast<Bytef*>(&bytes[0]);
  stream.avail_in = static_cast<uInt>(bytes.size());
  int result = Z_OK;
  char piece[16384];
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(piece);
    stream.avail_out = sizeof piece;
    result = inflate(&stream, Z_NO_FLUSH);
    unpacked.append(piece, sizeof piece - stream.avail_out);
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END ? unpacked : "?";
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
  // The data (the lines, one table, the cast), the player, the page's.
  EXPECT_EQ(Count(page, "<script"), 5u);
  EXPECT_EQ(Count(page, "</script>"), 5u);
  EXPECT_EQ(Count(page, "</SCRIPT>"), 0u);
  EXPECT_EQ(page.find("<b>x</b>"), std::string::npos);
  EXPECT_NE(Unpacked(page, "cast").find("</script><b>x</b></SCRIPT>"),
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
  EXPECT_NE(Unpacked(page, "cast").find("\"\\u001bc\\u007f\\u0001"),
            std::string::npos);
}

TEST(TrcExportHtml, ShowsTheFactsAndTheRecordsWithTheirDamage) {
  test::ScratchDirectory scratch;
  const std::string recording =
      HeaderLine() +
      RecordBytes("~TF", "R",
                  "TRC-SESSION columns=40 rows=8 encoding=UTF-8 tag=1\n",
                  "59:58") +
      RecordBytes("1", "R", "$ ", "59:58") +
      RecordBytes("1", "S", "ls\r", "59:59") +
      RecordBytes("1", "R", "long data", "00:01", "2") +
      RecordBytes("~TF", "R", "TRC-SESSION columns=30 rows=6 tag=1\n",
                  "00:03") +
      RecordBytes("1", "R", "\r\n<&>", "00:04");
  tool::Run run;
  const std::string page = Page(scratch, recording, &run);
  EXPECT_EQ(run.status, 1) << run.err;  // the damage
  for (const char* shown : {
           "<tr><th>Terminal</th><td>40x8 (from the recording), 30x6 at "
           "0:05</td></tr>",
           "<tr><th>Encoding</th><td>UTF-8 (from the recording)</td></tr>",
           "<tr><th>Entries</th><td>4, 1 with damage</td></tr>",
           "<code>TIME=2024-03-01 07:59:58|",
           "<h3>Tag 1, received (R)</h3>",
           "<h3>Tag 1, sent (S)</h3>",
           "data-source=\"rows-0\" data-rows=\"3\"",
           "data-source=\"rows-1\" data-rows=\"1\"",
       }) {
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
  }
  // The facts are no row of the tables.
  EXPECT_EQ(page.find("Tag ~TF"), std::string::npos);
  // Number as trc list counts, offset, seconds, length, the head's time,
  // damage, the kind of text and the text: the first line each record
  // changed, as the screen showed it; what was typed only with --input.
  const std::string received = Unpacked(page, "rows-0");
  const std::string sent = Unpacked(page, "rows-1");
#ifdef TRC_HAVE_SCREEN
  EXPECT_NE(received.find("\t0\t2\t59:58\t\tR\t$ long data\n"),
            std::string::npos) << received;
  EXPECT_NE(received.find("\t3\t2\t00:01\twrong length, real length 9\tR\t"
                          "$ long data\n"),
            std::string::npos) << received;
  EXPECT_NE(received.find("\t6\t5\t00:04\t\tR\t<&>\n"), std::string::npos)
      << received;
  EXPECT_NE(Unpacked(page, "lines").find("\tR\t<&>\n"), std::string::npos);
#endif
  EXPECT_EQ(sent.compare(0, 2, "2\t"), 0) << sent;
  EXPECT_NE(sent.find("\t1\t3\t59:59\t\tH\t\n"), std::string::npos) << sent;
  EXPECT_EQ(Unpacked(page, "lines").find("ls"), std::string::npos);
  // Nor does the player's cast hold what was typed.
  const std::string cast = Unpacked(page, "cast");
  EXPECT_EQ(cast.find(R"("i")"), std::string::npos) << cast;
  EXPECT_EQ(cast.find("ls"), std::string::npos) << cast;

  const std::string typed = Page(scratch, recording, &run, {"--input"});
  EXPECT_NE(Unpacked(typed, "cast").find(R"(, "i", "ls\r"])"),
            std::string::npos)
      << Unpacked(typed, "cast");
#ifdef TRC_HAVE_SCREEN
  EXPECT_NE(Unpacked(typed, "rows-1").find("\t1\t3\t59:59\t\tS\tls\n"),
            std::string::npos)
      << Unpacked(typed, "rows-1");
  EXPECT_NE(Unpacked(typed, "lines").find("\tS\tls\n"), std::string::npos);
#endif
}

#ifdef TRC_HAVE_SCREEN
// The page's search data: a line that grew over several records says when
// each part first stood (its length in bytes, the second of its record),
// so that the page's search seeks to the moment its match appeared; a
// line that stood whole at once says nothing more.
TEST(TrcExportHtml, TheSearchDataGivesTheStepsOfALineThatGrew) {
  test::ScratchDirectory scratch;
  tool::Run run;
  const std::string page =
      Page(scratch,
           tool::HeaderLine() + tool::RecordBytes("1", "R", "$ ", "59:59") +
               tool::RecordBytes("1", "R", "rm -rf /srv/", "00:04") +
               tool::RecordBytes("1", "R", "x", "00:05") +
               tool::RecordBytes("1", "R", "\r\nwhole\r\n", "00:06"),
           &run);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string lines = Unpacked(page, "lines");
  EXPECT_NE(lines.find("7\t8\t3\tR\t$ rm -rf /srv/x\t1:1,14:6,15:7\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("8\t8\t4\tR\twhole\n"), std::string::npos) << lines;
}
#endif

// Damage where no record was read has a row of its own, with the bytes
// passed over: as trc list says it, a comma after its kind.
TEST(TrcExportHtml, MarksTheStretchesPassedOverWithTheirSize) {
  for (const tool::ReadOnCase& c : tool::ReadOnCases()) {
    SCOPED_TRACE(c.name);
    test::ScratchDirectory scratch;
    tool::Run run;
    const std::string page =
        Page(scratch, tool::HeaderLine() + c.records, &run);
    EXPECT_EQ(run.status, 1) << run.err;
    std::string rows;
    for (int table = 0; table < 8; ++table) {
      const std::string unpacked = Unpacked(page, "rows-" + std::to_string(table));
      if (unpacked != "?") rows += unpacked;
    }
    for (const tool::ReadOnEntry& entry : c.entries) {
      if (entry.has_record) continue;
      std::string damage = entry.damage;
      const std::size_t colon = damage.find(": ");
      if (colon != std::string::npos) damage.replace(colon, 2, ", ");
      const std::size_t at =
          rows.find("\t" + std::to_string(entry.offset) + "\t");
      ASSERT_NE(at, std::string::npos) << rows;
      const std::string row = rows.substr(at, rows.find('\n', at) - at);
      EXPECT_NE(row.find("\t" + damage + "\t-\t"), std::string::npos) << row;
    }
  }
}

// The cast is packed into the page: no recorded '<' stands in it as itself,
// so neither "</script" nor "<!--" with "<script" (the parser's escaped
// script state, which would swallow the player and the rest of the page)
// can end an element or change how the page is read.
TEST(TrcExportHtml, TheCastHoldsNoAngleBracket) {
  test::ScratchDirectory scratch;
  tool::Run run;
  const std::string page = Page(
      scratch,
      HeaderLine() + RecordBytes("1", "R", "<!--<script>\r\n") +
          RecordBytes("1", "R", "a<b </script x\r\n"),
      &run);
  EXPECT_EQ(run.status, 0) << run.err;
  // Recorded bytes stand in the page only packed, never as themselves.
  EXPECT_EQ(page.find("<!--<script>"), std::string::npos);
  EXPECT_EQ(page.find("a<b </script x"), std::string::npos);
  const std::string cast = Unpacked(page, "cast");
  EXPECT_NE(cast.find("<!--<script>"), std::string::npos) << cast;
  EXPECT_NE(cast.find("a<b </script x"), std::string::npos) << cast;
  // The player and the page after the data are all there.
  const std::size_t end = page.find("id=\"cast\"");
  ASSERT_NE(end, std::string::npos);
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
// read, packed, and unpacks to the data whole, a "</script" cut between two
// pieces included.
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
  EXPECT_EQ(Count(run.out, "</script>"), 5u);  // the page's own elements
  EXPECT_EQ(Count(run.out, "</SCRIPT"), 0u);
  const std::string cast = Unpacked(run.out, "cast");
  EXPECT_NE(cast.find("x<x</scriptxxx"), std::string::npos);
  EXPECT_NE(cast.find("x</SCRIPTxx"), std::string::npos);
  EXPECT_NE(cast.find("before"), std::string::npos);
  EXPECT_NE(cast.find("after"), std::string::npos);
}

}  // namespace
