// The three split output writers on real files: output directory and file,
// the header of a new file, each record layout, names, and every failure.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "files/messages.h"
#include "split/output_writers.h"
#include "split/split_sink.h"
#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using trlog::OutputKind;
namespace messages = trlog::messages;

const std::string kHeader =
    "TIME=2024-01-02 03:04:05|TRVERSION=v1|ENCRYPT=1\n\n";
const std::string kPlainHeader =
    "TIME=2024-01-02 03:04:05|TRVERSION=v1|ENCRYPT=0\n\n";

struct Record {
  const char* tag;
  const char* direction;
  const char* length_text;
  const char* minute;
  const char* second;
  std::string data;
};

// Calls the writer of the kind by its own name, with files reopened for
// every record as the library's split reaches them.
void Save(OutputKind kind, const std::string& source, const Record& r,
          const std::string& header = kHeader) {
  const trlog::ScannedRecord record = {r.tag,    r.direction,    r.length_text,
                                       r.minute, r.second,       r.data.c_str(),
                                       static_cast<std::uint32_t>(r.data.size()),
                                       0};
  trlog::ReopeningOutputFiles files;
  // The split's own sink, which logs beside the source.
  trlog::SplitSink sink(source.c_str(), header.c_str(), kind, 1, &files,
                        nullptr);
  switch (kind) {
    case OutputKind::kTagRecords:
      trlog::SaveTagRecord(source.c_str(), record, header.c_str(), &files,
                           &sink);
      break;
    case OutputKind::kDirectionStream:
      trlog::SaveDirectionStream(source.c_str(), record, header.c_str(),
                                 &files, &sink);
      break;
    case OutputKind::kDescrambledCopy:
      trlog::SaveDescrambledRecord(source.c_str(), record, header.c_str(),
                                   &files, &sink);
      break;
  }
}

const char* KindName(OutputKind kind) {
  switch (kind) {
    case OutputKind::kTagRecords: return "tag records";
    case OutputKind::kDirectionStream: return "direction stream";
    case OutputKind::kDescrambledCopy: return "descrambled copy";
  }
  return "?";
}

const char* CreateMessage(OutputKind kind) {
  switch (kind) {
    case OutputKind::kTagRecords: return messages::kTagFileCreateFailed;
    case OutputKind::kDirectionStream:
      return messages::kStreamFileCreateFailed;
    case OutputKind::kDescrambledCopy:
      return messages::kPlainFileCreateFailed;
  }
  return "";
}

const OutputKind kKinds[] = {OutputKind::kTagRecords,
                             OutputKind::kDirectionStream,
                             OutputKind::kDescrambledCopy};

// A recording GR001000.trc in a fresh directory, its output directory and
// its error log.
struct Recording {
  test::ScratchDirectory dir;
  std::string source = dir / "GR001000.trc";
  std::string output_dir = dir / "GR001000";

  std::string Output(const std::string& name) const {
    return test::Join(output_dir, name);
  }
  std::vector<std::string> Outputs() const {
    return test::ListDirectory(output_dir);
  }
  // Every output file by name, with its bytes.
  std::map<std::string, std::string> OutputFiles() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : Outputs()) files[name] = test::ReadFile(Output(name));
    return files;
  }
  std::vector<std::string> Log() const {
    return test::LogMessages(test::ReadFile(dir / "LogonError.txt"));
  }
};

TEST(OutputWriters, AppendEachLayoutAfterTheHeaderOnce) {
  const struct {
    OutputKind kind;
    Record record;
    const char* name;
    std::string header;
    std::string bytes;  // one record as appended
  } cases[] = {
      {OutputKind::kTagRecords, {"1", "S", "007", "05", "09", "abcdefgXYZ"},
       "GR001000_1.trc", kHeader, "S-007-05:09\nabcdefg\n\n"},
      {OutputKind::kTagRecords, {"A", "R", "0", "00", "59", "XYZ"},
       "GR001000_A.trc", kHeader, "R-0-00:59\n\n\n"},
      {OutputKind::kTagRecords,
       {"1", "S", "4", "10", "20", test::Bytes("\0\xFE\xFFz!")},
       "GR001000_1.trc", kHeader, test::Bytes("S-4-10:20\n\0\xFE\xFFz\n\n")},
      {OutputKind::kDirectionStream, {"1", "S", "3", "", "", "abcd"},
       "GR001000_1_S.trc", kHeader, "abc"},
      {OutputKind::kDirectionStream, {"1", "R", "0", "", "", "abcd"},
       "GR001000_1_R.trc", kHeader, ""},
      {OutputKind::kDirectionStream,
       {"2", "R", "3", "", "", test::Bytes("\xFE\0\xFF!")},
       "GR001000_2_R.trc", kHeader, test::Bytes("\xFE\0\xFF")},
      {OutputKind::kDescrambledCopy,
       {"1", "S", "007", "5", "9", "abcdefgXYZ"}, "GR001000.trc",
       kPlainHeader, test::Bytes("\xFE\xFF" "1S-7-05:09\nabcdefg\n\n")},
      {OutputKind::kDescrambledCopy,
       {"AB", "R", "12", "", "", "0123456789abXYZ"}, "GR001000.trc",
       kPlainHeader,
       test::Bytes("\xFE\xFF" "ABR-12-00:00\n0123456789ab\n\n")},
      {OutputKind::kDescrambledCopy, {"1", "S", "0", "00", "00", "XYZ"},
       "GR001000.trc", kPlainHeader, test::Bytes("\xFE\xFF" "1S-0-00:00\n\n\n")},
  };
  for (const auto& c : cases) {
    Recording recording;
    Save(c.kind, recording.source, c.record);
    EXPECT_EQ(test::ListDirectory(recording.dir.path()),
              std::vector<std::string>{"GR001000"})
        << c.bytes;
    EXPECT_EQ(recording.Outputs(), std::vector<std::string>{c.name});
    EXPECT_EQ(test::ReadFile(recording.Output(c.name)), c.header + c.bytes)
        << KindName(c.kind);
    Save(c.kind, recording.source, c.record);
    EXPECT_EQ(test::ReadFile(recording.Output(c.name)),
              c.header + c.bytes + c.bytes)
        << KindName(c.kind);
  }
}

TEST(OutputWriters, DivideRecordsByTagDirectionOrNot) {
  const Record records[] = {
      {"1", "S", "1", "00", "01", "a"},
      {"2", "S", "1", "00", "02", "b"},
      {"1", "R", "2", "00", "03", "cc"},
      {"1", "S", "1", "00", "04", "d"},
  };
  const std::string h = kHeader;
  const std::string p = kPlainHeader;
  const struct {
    OutputKind kind;
    std::map<std::string, std::string> files;
  } cases[] = {
      {OutputKind::kTagRecords,
       {{"GR001000_1.trc",
         h + "S-1-00:01\na\n\nR-2-00:03\ncc\n\nS-1-00:04\nd\n\n"},
        {"GR001000_2.trc", h + "S-1-00:02\nb\n\n"}}},
      {OutputKind::kDirectionStream,
       {{"GR001000_1_S.trc", h + "ad"},
        {"GR001000_1_R.trc", h + "cc"},
        {"GR001000_2_S.trc", h + "b"}}},
      {OutputKind::kDescrambledCopy,
       {{"GR001000.trc",
         p + test::Bytes("\xFE\xFF" "1S-1-00:01\na\n\n"
                         "\xFE\xFF" "2S-1-00:02\nb\n\n"
                         "\xFE\xFF" "1R-2-00:03\ncc\n\n"
                         "\xFE\xFF" "1S-1-00:04\nd\n\n")}}},
  };
  for (const auto& c : cases) {
    Recording recording;
    for (const Record& record : records) Save(c.kind, recording.source, record);
    EXPECT_EQ(recording.OutputFiles(), c.files) << KindName(c.kind);
    EXPECT_TRUE(recording.Log().empty()) << KindName(c.kind);
  }
}

TEST(OutputWriters, OnlyTheCopyZeroesTheScramblingFlag) {
  const struct {
    OutputKind kind;
    std::string header;
    std::string written;
  } cases[] = {
      {OutputKind::kTagRecords, "T|ENCRYPT= 1\n\n", "T|ENCRYPT= 1\n\n"},
      {OutputKind::kDirectionStream, "T|ENCRYPT= 1\n\n", "T|ENCRYPT= 1\n\n"},
      {OutputKind::kDescrambledCopy, "T|ENCRYPT= 1\n\n", "T|ENCRYPT=00\n\n"},
      {OutputKind::kDescrambledCopy, "T|ENCRYPT =1\n\n", "T|ENCRYPT =0\n\n"},
      {OutputKind::kDescrambledCopy, "T|NONE=1\n\n", "T|NONE=1\n\n"},
  };
  for (const auto& c : cases) {
    Recording recording;
    Save(c.kind, recording.source, {"1", "S", "0", "00", "00", ""}, c.header);
    std::map<std::string, std::string> files = recording.OutputFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->second.substr(0, c.written.size()), c.written)
        << KindName(c.kind) << " " << c.header;
  }
}

TEST(OutputWriters, ExistingDirectoryAndFileAreAppendedTo) {
  for (OutputKind kind : kKinds) {
    Recording recording;
    test::MakeDirectory(recording.output_dir);
    test::WriteFile(recording.Output("other"), "kept");
    const char* name = kind == OutputKind::kTagRecords ? "GR001000_1.trc"
                       : kind == OutputKind::kDirectionStream
                           ? "GR001000_1_S.trc"
                           : "GR001000.trc";
    // An output file from an earlier split gets no second header.
    test::WriteFile(recording.Output(name), "earlier|");
    Save(kind, recording.source, {"1", "S", "1", "00", "00", "x"});
    const std::string expected =
        kind == OutputKind::kTagRecords ? "S-1-00:00\nx\n\n"
        : kind == OutputKind::kDirectionStream
            ? "x"
            : test::Bytes("\xFE\xFF" "1S-1-00:00\nx\n\n");
    EXPECT_EQ(test::ReadFile(recording.Output(name)), "earlier|" + expected)
        << KindName(kind);
    EXPECT_EQ(test::ReadFile(recording.Output("other")), "kept");
    EXPECT_TRUE(recording.Log().empty()) << KindName(kind);
  }
}

TEST(OutputWriters, OutputNamesReplaceUnsafeTagBytes) {
  const struct {
    OutputKind kind;
    Record record;
    const char* name;
    std::string bytes;
  } cases[] = {
      {OutputKind::kTagRecords, {"a:b", "S", "1", "00", "00", "x"},
       "GR001000_a_b.trc", "S-1-00:00\nx\n\n"},
      {OutputKind::kTagRecords, {"../x", "S", "1", "00", "00", "x"},
       "GR001000_.._x.trc", "S-1-00:00\nx\n\n"},
      {OutputKind::kDirectionStream, {"a:b", "S|", "1", "", "", "x"},
       "GR001000_a_b_S_.trc", "x"},
      // The copy's record head keeps the tag as recorded.
      {OutputKind::kDescrambledCopy, {"a:b", "S", "1", "00", "00", "x"},
       "GR001000.trc", test::Bytes("\xFE\xFF" "a:bS-1-00:00\nx\n\n")},
  };
  for (const auto& c : cases) {
    Recording recording;
    Save(c.kind, recording.source, c.record);
    EXPECT_EQ(test::ListDirectory(recording.dir.path()),
              std::vector<std::string>{"GR001000"});
    std::map<std::string, std::string> files = recording.OutputFiles();
    ASSERT_EQ(files.size(), 1u) << c.name;
    EXPECT_EQ(files.begin()->first, c.name);
    std::string content = files.begin()->second;
    EXPECT_EQ(content.substr(content.size() - c.bytes.size()), c.bytes)
        << c.name;
  }
}

// A plain file holds the output directory's name: the directory "exists",
// and then the output file cannot be created.
TEST(OutputWriters, OutputDirectoryNameTakenByAFile) {
  for (OutputKind kind : kKinds) {
    Recording recording;
    test::WriteFile(recording.output_dir, "not a directory");
    Save(kind, recording.source, {"1", "S", "1", "00", "00", "x"});
    EXPECT_EQ(recording.Log(), std::vector<std::string>{CreateMessage(kind)})
        << KindName(kind);
    EXPECT_EQ(test::ReadFile(recording.output_dir), "not a directory");
    EXPECT_EQ(test::ListDirectory(recording.dir.path()),
              (std::vector<std::string>{"GR001000", "LogonError.txt"}));
  }
}

TEST(OutputWriters, MissingSourceDirectoryWritesNothing) {
  for (OutputKind kind : kKinds) {
    test::ScratchDirectory dir;
    const std::string source = test::Join(dir / "missing", "GR001000.trc");
    Save(kind, source, {"1", "S", "1", "00", "00", "x"});
    EXPECT_TRUE(test::ListDirectory(dir.path()).empty()) << KindName(kind);
  }
}

// Runs in another working directory for as long as it lives.
class InDirectory {
 public:
  explicit InDirectory(const std::string& path) {
#ifdef _WIN32
    char buffer[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof buffer, buffer);
    saved_ = buffer;
    entered_ = SetCurrentDirectoryA(path.c_str()) != FALSE;
#else
    char buffer[4096] = {};
    saved_ = getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/";
    entered_ = chdir(path.c_str()) == 0;
#endif
  }
  ~InDirectory() {
#ifdef _WIN32
    SetCurrentDirectoryA(saved_.c_str());
#else
    if (chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot return";
#endif
  }
  bool entered() const { return entered_; }

 private:
  std::string saved_;
  bool entered_ = false;
};

// An output directory whose name is too long for the file system, beside a
// relative source path short enough to derive it: creating it fails.
TEST(OutputWriters, OutputDirectoryThatCannotBeCreated) {
  for (OutputKind kind : kKinds) {
    test::ScratchDirectory dir;
    test::MakeDirectory(dir / "d");
    InDirectory here(dir.path());
    ASSERT_TRUE(here.entered());
    const std::string source = test::Join("d", std::string(256, 'G'));
    Save(kind, source, {"1", "S", "1", "00", "00", "x"});
    EXPECT_EQ(test::LogMessages(test::ReadFile(test::Join(dir / "d", "LogonError.txt"))),
              std::vector<std::string>{messages::kOutputDirectoryFailed})
        << KindName(kind);
    EXPECT_EQ(test::ListDirectory(dir / "d"),
              std::vector<std::string>{"LogonError.txt"});
  }
}

// An output file name must fit in 259 bytes whole: one byte more logs the
// create message and writes nothing, under no cut name.
TEST(OutputWriters, OutputNameMustFitWhole) {
  for (int over = 0; over <= 1; ++over) {
    for (OutputKind kind : kKinds) {
      test::ScratchDirectory dir;
      const size_t s = dir.path().size();
      std::string base = "GR001000";
      std::string tag = "1";
      if (kind == OutputKind::kTagRecords) {
        // <dir>/<base>/<base>_<tag>.trc
        tag = std::string(259 - s - 23 + over, 't');
      } else if (kind == OutputKind::kDirectionStream) {
        // <dir>/<base>/<base>_<tag>_S.trc
        tag = std::string(259 - s - 25 + over, 't');
      } else {
        // <dir>/<base>/<base>.trc, 258 or 259 bytes when it fits
        base = std::string((253 - s) / 2 + over, 'b');
      }
      const std::string source = dir / (base + ".trc");
      Save(kind, source, {tag.c_str(), "S", "1", "00", "00", "x"});
      const std::vector<std::string> outputs =
          test::ListDirectory(dir / base);
      const std::vector<std::string> log =
          test::LogMessages(test::ReadFile(dir / "LogonError.txt"));
      if (over) {
        EXPECT_TRUE(outputs.empty()) << KindName(kind);
        EXPECT_EQ(log, std::vector<std::string>{CreateMessage(kind)})
            << KindName(kind);
      } else {
        ASSERT_EQ(outputs.size(), 1u) << KindName(kind);
        EXPECT_LE(s + 2 + base.size() + outputs[0].size(), 259u);
        EXPECT_TRUE(log.empty()) << KindName(kind);
      }
    }
  }
}

// An existing output file that cannot be opened: the record is not
// written and nothing is logged.
TEST(OutputWriters, ExistingOutputThatCannotBeOpened) {
  for (OutputKind kind : kKinds) {
    Recording recording;
    test::MakeDirectory(recording.output_dir);
    const char* name = kind == OutputKind::kTagRecords ? "GR001000_1.trc"
                       : kind == OutputKind::kDirectionStream
                           ? "GR001000_1_S.trc"
                           : "GR001000.trc";
    // A directory of that name exists but opens as no file.
    test::MakeDirectory(recording.Output(name));
    Save(kind, recording.source, {"1", "S", "1", "00", "00", "x"});
    EXPECT_TRUE(test::IsDirectory(recording.Output(name)));
    EXPECT_TRUE(test::ListDirectory(recording.Output(name)).empty());
    EXPECT_FALSE(test::Exists(recording.dir / "LogonError.txt"))
        << KindName(kind);
  }
}

#ifdef _WIN32
TEST(OutputWriters, OutputHeldWithoutSharingIsLeftAlone) {
  for (OutputKind kind : kKinds) {
    Recording recording;
    const Record record = {"1", "S", "1", "00", "00", "x"};
    Save(kind, recording.source, record);
    std::map<std::string, std::string> before = recording.OutputFiles();
    ASSERT_EQ(before.size(), 1u);
    {
      test::ExclusiveHold hold(recording.Output(before.begin()->first));
      ASSERT_TRUE(hold.held());
      Save(kind, recording.source, record);
    }
    EXPECT_EQ(recording.OutputFiles(), before) << KindName(kind);
    EXPECT_TRUE(recording.Log().empty()) << KindName(kind);
  }
}
#endif

}  // namespace
