// Recordings in directories whose names hold terminal controls, a line
// feed and bytes that are not UTF-8: every output of trc that names them
// (index --list, search and its forms, info, list, split, cat, export and
// their messages) shows each such byte escaped, one line per line, and
// JSON names the file so that its bytes can be had back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"

#ifndef _WIN32
#include <sqlite3.h>
#endif

namespace {

#ifndef _WIN32

using tool::HeaderLine;
using tool::RecordBytes;

struct Name {
  std::string bytes;  // of the directory
  std::string shown;  // as every output shows it
};

const std::vector<Name> kNames = {
    {"esc\x1b]0;pwned\x07\x1b[31m", "esc\\x1B]0;pwned\\x07\\x1B[31m"},
    {"bell\x07", "bell\\x07"},
    {"new\nline", "new\\nline"},
    {"bad\xff\xfe", "bad\\xFF\\xFE"},
    {"csi \xc2\x9b" "2J", "csi \\xC2\\x9B2J"},
    {"back\\x1B", "back\\\\x1B"},
};

// True when text holds no byte that a terminal acts on but the line feeds
// that end its lines, and only UTF-8.
bool IsInert(const std::string& text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return false;
    if (byte < 0x80) continue;
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3
                         : byte >= 0xC2 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return false;
    if (byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      return false;  // a C1 control
    }
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
        return false;
      }
    }
    at += length - 1;
  }
  return true;
}

class HostileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = scratch_ / "index.db";
    for (const Name& name : kNames) {
      const std::string directory = scratch_ / name.bytes;
      test::MakeDirectory(directory);
      test::WriteFile(directory + "/GR000000.trc",
                      HeaderLine() +
                          RecordBytes("1", "R", "needle here\r\n", "00:01") +
                          RecordBytes("1", "R", "more\r\n", "00:02"));
      paths_.push_back(directory + "/GR000000.trc");
      shown_.push_back(scratch_.path() + "/" + name.shown + "/GR000000.trc");
    }
  }

  // Runs trc and checks that what it said is inert; the run.
  tool::Run Inert(const std::vector<std::string>& args) {
    const tool::Run run = tool::RunTrc(args);
    EXPECT_TRUE(IsInert(run.out)) << args[0] << ": " << run.out;
    EXPECT_TRUE(IsInert(run.err)) << args[0] << ": " << run.err;
    return run;
  }

  test::ScratchDirectory scratch_;
  std::string db_;
  std::vector<std::string> paths_, shown_;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The bytes of the base64 text after "\"file_bytes\": \"" (or without
// the space) in json; empty when there is none.
std::string FileBytes(const std::string& json) {
  std::size_t at = json.find("\"file_bytes\":");
  if (at == std::string::npos) return std::string();
  at = json.find('"', at + 13) + 1;
  const std::string digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned group = 0;
  int bits = 0;
  for (; at < json.size() && json[at] != '"' && json[at] != '='; ++at) {
    group = (group << 6) | static_cast<unsigned>(digits.find(json[at]));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return bytes;
}

TEST_F(HostileNames, IndexAndSearchShowThePathsEscaped) {
  std::vector<std::string> index = {"index", "--db", db_};
  for (const Name& name : kNames) index.push_back(scratch_ / name.bytes);
  ASSERT_EQ(Inert(index).status, 0);

  const tool::Run list = Inert({"index", "--db", db_, "--list"});
  EXPECT_EQ(tool::Lines(list.out).size(), kNames.size()) << list.out;
  const tool::Run hits = Inert({"search", "--db", db_, "needle"});
  EXPECT_EQ(tool::Lines(hits.out).size(), kNames.size()) << hits.out;
  const tool::Run files = Inert({"search", "--db", db_, "-l", "needle"});
  EXPECT_EQ(tool::Lines(files.out).size(), kNames.size()) << files.out;
  const tool::Run counts = Inert({"search", "--db", db_, "-c", "needle"});
  const tool::Run json = Inert({"search", "--db", db_, "--json", "needle"});
  const tool::Run show = Inert({"search", "--db", db_, "--show", "needle"});
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    SCOPED_TRACE(shown_[i]);
    EXPECT_TRUE(Has(list.out, shown_[i] + "  2024-03-01")) << list.out;
    EXPECT_TRUE(Has(hits.out, shown_[i] + "  1  2024-03-01")) << hits.out;
    EXPECT_TRUE(Has(files.out, shown_[i] + "\n")) << files.out;
    EXPECT_TRUE(Has(counts.out, shown_[i] + "  1\n")) << counts.out;
    EXPECT_TRUE(Has(show.out, shown_[i] + "  1  ")) << show.out;
  }
  // A recording gone is named so in --show's note.
  std::remove(paths_[2].c_str());
  const tool::Run gone = Inert({"search", "--db", db_, "--show", "needle"});
  EXPECT_TRUE(Has(gone.out, "(the recording is gone: '" + shown_[2] + "'"))
      << gone.out;
  test::WriteFile(paths_[2], test::ReadFile(paths_[0]));
  // The page of hits names the recordings so too.
  const std::string page = scratch_ / "hits.html";
  ASSERT_EQ(Inert({"search", "--db", db_, "needle", "--html", page}).status,
            0);
  const std::string html = test::ReadFile(page);
  EXPECT_TRUE(IsInert(html));
  for (const std::string& shown : shown_) {
    EXPECT_TRUE(Has(html, "<td>" + shown + "</td>")) << shown;
  }
  // JSON: a UTF-8 path as it is; another escaped, its bytes in base64.
  EXPECT_TRUE(Has(json.out, "{\"file\":\"" + scratch_.path() +
                                "/esc\\u001b]0;pwned\\u0007\\u001b[31m/"
                                "GR000000.trc\",\"host\""))
      << json.out;
  EXPECT_TRUE(Has(json.out, "\"file\":\"" + scratch_.path() +
                                "/bad\\\\xFF\\\\xFE/GR000000.trc\","
                                "\"file_bytes\":\""))
      << json.out;
  EXPECT_EQ(tool::Lines(json.out).size(), kNames.size());
  // --show's replay command is one word for the shell, plain text.
  EXPECT_TRUE(Has(show.out, "(replay from here: trc play \"$(printf '" +
                                scratch_.path() +
                                "/bell\\007/GR000000.trc')\" --from 3.0)\n"))
      << show.out;
}

TEST_F(HostileNames, ReplayCommandIsQuotedForTheShell) {
  const std::string odd = scratch_ / "it's a dir";
  test::MakeDirectory(odd);
  test::WriteFile(odd + "/GR000000.trc",
                  HeaderLine() + RecordBytes("1", "R", "quoted\r\n", "00:01"));
  ASSERT_EQ(tool::RunTrc({"index", "-q", "--db", db_, odd}).status, 0);
  const tool::Run show =
      tool::RunTrc({"search", "--db", db_, "--show", "quoted"});
  EXPECT_TRUE(Has(show.out, "(replay from here: trc play '" +
                                scratch_.path() +
                                "/it'\\''s a dir/GR000000.trc' --from 3.0)\n"))
      << show.out;
}

TEST_F(HostileNames, ReadersAndTheirMessagesShowThePathsEscaped) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    SCOPED_TRACE(shown_[i]);
    const std::string& path = paths_[i];
    const std::string directory = scratch_ / kNames[i].bytes;
    const std::string shown_directory =
        scratch_.path() + "/" + kNames[i].shown;
    EXPECT_TRUE(Has(Inert({"info", path}).out, shown_[i] + "\n  kind:"));
    EXPECT_TRUE(Has(Inert({"info", "--brief", directory}).out,
                    shown_[i] + "  2024-03-01"));
    const tool::Run json = Inert({"info", "--json", path});
    EXPECT_EQ(tool::Lines(json.out).size(), 1u) << json.out;
    EXPECT_TRUE(Has(Inert({"list", path, path + "x"}).out,
                    "==> " + shown_[i] + " <==\n"));
    EXPECT_TRUE(Has(Inert({"list", path + "x"}).err,
                    "cannot open '" + shown_[i] + "x'"));
    EXPECT_TRUE(Has(Inert({"list", "--json", path, path}).out,
                    "{\"file\": \""));
    EXPECT_TRUE(Has(Inert({"cat", path, "--tag", "9"}).err,
                    "no records of tag '9'"));
    EXPECT_TRUE(Has(Inert({"export", path, path, "--format", "asciicast",
                           "--tag", "9"}).err,
                    "no records of tag '9' in '" + shown_[i] + "'"));
    const std::string out = directory + "/out.cast";
    test::WriteFile(out, "");
    EXPECT_TRUE(Has(Inert({"export", path, "--format", "asciicast", "-o",
                           out}).err,
                    "refusing to overwrite '" + shown_directory +
                        "/out.cast'"));
    const tool::Run split = Inert({"split", path});
    EXPECT_EQ(split.status, 0) << split.err;
    EXPECT_TRUE(Has(split.out, "Split " + shown_[i] + " (mode tag) into " +
                                   shown_directory + "/GR000000/\n"))
        << split.out;
    const tool::Run again = Inert({"split", path});
    EXPECT_TRUE(Has(again.err, "'" + shown_directory +
                                   "/GR000000/GR000000_1.trc' exists"))
        << again.err;
  }
}

TEST_F(HostileNames, TagsHostsUsersAndTheIndexItselfAreShownEscaped) {
  // A tag (of three bytes at most), a host and a user that would act on
  // the terminal, and an index
  // in a directory of a hostile name.
  const std::string directory = scratch_ / kNames[0].bytes;
  const std::string db = directory + "/index.db";
  const std::string shown_db =
      scratch_.path() + "/" + kNames[0].shown + "/index.db";
  const std::string tagged = scratch_ / "GR000100.trc";
  test::WriteFile(tagged, HeaderLine() + RecordBytes("\x1b[H", "R",
                                                     "tagged line\r\n",
                                                     "00:01"));
  const tool::Run index = Inert({"index", "--db", db, tagged});
  EXPECT_TRUE(Has(index.err, "into '" + shown_db + "'")) << index.err;
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(handle,
                         "UPDATE recording SET host = 'h' || char(27) || "
                         "'[2J', user = 'u' || char(7) || char(10) || 'x'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(handle);
  const tool::Run list = Inert({"index", "--db", db, "--list"});
  EXPECT_TRUE(Has(list.out, "  host=h\\x1B[2J  user=u\\x07\\nx  "
                            "tags=\\x1B[H\n"))
      << list.out;
  const tool::Run hit = Inert({"search", "--db", db, "tagged"});
  EXPECT_TRUE(Has(hit.out, "GR000100.trc  \\x1B[H  2024-03-01"))
      << hit.out;
  const std::string page = scratch_ / "tagged.html";
  ASSERT_EQ(Inert({"search", "--db", db, "tagged", "--html", page}).status,
            0);
  const std::string html = test::ReadFile(page);
  EXPECT_TRUE(IsInert(html));
  EXPECT_TRUE(Has(html, "</td><td>\\x1B[H</td>"));
  EXPECT_TRUE(Has(Inert({"index", "--db", db, "--init"}).err,
                  "the index at '" + shown_db + "' is ready"));
  EXPECT_TRUE(Has(Inert({"index", "--db", db, "--forget",
                         directory + "/GR000009.trc"}).err,
                  "'" + shown_db.substr(0, shown_db.size() - 8) +
                      "GR000009.trc' is not indexed"));
}

TEST_F(HostileNames, DamageIsReportedWithThePathEscaped) {
  const std::string directory = scratch_ / kNames[0].bytes;
  const std::string shown_directory = scratch_.path() + "/" + kNames[0].shown;
  const std::string damaged = directory + "/GR000001.trc";
  test::WriteFile(damaged,
                  HeaderLine() + RecordBytes("1", "R", "before\r\n", "00:00") +
                      RecordBytes("1", "R", "wrong length\r\n", "00:01", "5") +
                      RecordBytes("1", "R", "after\r\n", "00:02"));
  const tool::Run info = Inert({"info", damaged});
  EXPECT_TRUE(Has(info.out, "(see trc list " + shown_directory +
                                "/GR000001.trc)"))
      << info.out;
  const tool::Run split = Inert({"split", damaged});
  EXPECT_TRUE(Has(split.out, "Logged to " + shown_directory +
                                 "/LogonError.txt:\n"))
      << split.out;
}

TEST_F(HostileNames, JsonNamesAPathThatIsNotUtf8ByItsBytes) {
  const std::string& path = paths_[3];  // bad\xFF\xFE
  ASSERT_EQ(tool::RunTrc({"index", "-q", "--db", db_, path}).status, 0);
  const std::vector<std::vector<std::string>> runs = {
      {"info", "--json", path},
      {"list", "--json", path, path + "x"},
      {"search", "--db", db_, "--json", "needle"},
  };
  for (const auto& args : runs) {
    const tool::Run run = tool::RunTrc(args);
    SCOPED_TRACE(args[0]);
    EXPECT_TRUE(Has(run.out, "/bad\\\\xFF\\\\xFE/GR000000.trc\",")) << run.out;
    EXPECT_EQ(FileBytes(run.out), path) << run.out;
  }
  // A path that is UTF-8 has no such member.
  EXPECT_FALSE(Has(tool::RunTrc({"info", "--json", paths_[0]}).out,
                   "file_bytes"));
}

#endif

}  // namespace
