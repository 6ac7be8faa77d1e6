// The SQLite file of trc index, through the built trc: checked whole before
// it is written, made private, made by several trc index at once, waited
// for while another writes, and --db paths that cannot be used.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "tool_test_support.h"

namespace {

using tool::HeaderLine;
using tool::RecordBytes;
using TrcRun = tool::Run;

// How long trc index waits for another writer that writes nothing.
constexpr int kStallMilliseconds = 5000;

// A recording of tag 1 showing lines, "WORD 0" to "WORD n-1".
std::string Recording(const std::string& word, int lines = 1) {
  std::string data;
  for (int i = 0; i < lines; ++i) {
    data += word + " " + std::to_string(i) + "\r\n";
  }
  return HeaderLine() + RecordBytes("1", "R", data, "00:01");
}

int ModeOf(const std::string& path) {
  struct stat facts;
  return stat(path.c_str(), &facts) == 0 ? static_cast<int>(facts.st_mode & 0777)
                                         : -1;
}

// An open SQLite connection of the test's own, closed when it goes.
class Connection {
 public:
  explicit Connection(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
  }
  ~Connection() { sqlite3_close(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  int Execute(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }
  // The first column of the first row of sql; -1 when there is none.
  long long Number(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    long long value = -1;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return value;
  }
  // The same as text.
  std::string Text(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW &&
        sqlite3_column_text(statement, 0) != nullptr) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    return value;
  }

 private:
  sqlite3* db_ = nullptr;
};

class IndexFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec_ = scratch_ / "rec";
    test::MakeDirectory(rec_);
    first_ = rec_ + "/GR000000.trc";
    test::WriteFile(first_, Recording("first", 3000));
    db_ = scratch_ / "index.db";
  }

  TrcRun Index(const std::string& db, std::vector<std::string> more) {
    std::vector<std::string> args = {"index", "-q", "--db", db};
    args.insert(args.end(), more.begin(), more.end());
    return tool::RunTrc(args);
  }
  // The number of hits of a search of word in db.
  std::size_t Hits(const std::string& db, const std::string& word) {
    const TrcRun run = tool::RunTrc({"search", "--db", db, word});
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.err;
    return tool::Lines(run.out).size();
  }

  test::ScratchDirectory scratch_;
  std::string rec_, first_, db_;
};

// ---- Checked whole before it is written -------------------------------------

TEST_F(IndexFileTest, DamageOpeningDoesNotReadIsFoundBeforeAnyWrite) {
  ASSERT_EQ(Index(db_, {rec_}).status, 0);
  ASSERT_EQ(Index(db_, {"--forget", scratch_ / "none.trc"}).status, 1);
  // The root of the lines' table: read by searches, not by opening or by
  // looking up the recordings.
  long long page = 0;
  long long page_size = 0;
  {
    Connection db(db_);
    page = db.Number("SELECT rootpage FROM sqlite_master WHERE name = 'line'");
    page_size = db.Number("PRAGMA page_size");
    EXPECT_GT(db.Number("SELECT count(*) FROM line"), 2000);
  }
  ASSERT_GT(page, 1);
  const std::string good = test::ReadFile(db_);
  ASSERT_GE(static_cast<long long>(good.size()), page * page_size);
  const std::string other = scratch_ / "other";
  test::MakeDirectory(other);
  test::WriteFile(other + "/GR000001.trc", Recording("second"));

  const struct {
    const char* name;
    char fill;
  } damages[] = {{"zeros", '\0'}, {"garbage", '\x5a'}};
  const std::vector<std::vector<std::string>> commands = {
      {rec_},                 // nothing to write: all unchanged
      {other},                // a recording to store
      {"--forget", first_},   // one to drop
      {"--prune"}};
  for (const auto& damage : damages) {
    for (const std::vector<std::string>& command : commands) {
      SCOPED_TRACE(std::string(damage.name) + " " + command[0]);
      std::string bytes = good;
      bytes.replace(static_cast<std::size_t>((page - 1) * page_size),
                    static_cast<std::size_t>(page_size),
                    static_cast<std::size_t>(page_size), damage.fill);
      const std::string damaged = scratch_ / "damaged.db";
      test::WriteFile(damaged, bytes);
      ASSERT_EQ(chmod(damaged.c_str(), 0644), 0);
      const TrcRun run = Index(damaged, command);
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find("the index '" + damaged + "' is damaged ("),
                std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find("left as it is"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("***"), std::string::npos) << run.err;
      EXPECT_EQ(tool::Lines(run.err).size(), 1u) << run.err;
      EXPECT_TRUE(test::ReadFile(damaged) == bytes);
      EXPECT_EQ(ModeOf(damaged), 0644);
    }
  }
}

// ---- Private ----------------------------------------------------------------

TEST_F(IndexFileTest, AnIndexWrittenIsMadeItsOwnersOnly) {
  const std::string other = scratch_ / "other";
  test::MakeDirectory(other);
  test::WriteFile(other + "/GR000001.trc", Recording("second"));
  const struct {
    const char* name;
    bool index_first;  // an index there, else an empty file
    bool held_open;    // the test's connection keeps the journals there
    std::vector<std::string> command;
  } cases[] = {
      {"an index", true, false, {other}},
      {"an index, nothing to store", true, false, {rec_}},
      {"an empty file", false, false, {rec_}},
      {"journals left by a reader", true, true, {other}},
      {"forgetting", true, false, {"--forget", first_}},
      {"pruning", true, false, {"--prune"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = scratch_ / "loose.db";
    test::RemoveTree(db);
    if (c.index_first) {
      ASSERT_EQ(Index(db, {rec_}).status, 0);
    } else {
      test::WriteFile(db, "");
    }
    ASSERT_EQ(chmod(db.c_str(), 0644), 0);
    std::unique_ptr<Connection> reader;
    if (c.held_open) {
      // A reader opened at 0644 makes the journals at 0644.
      reader.reset(new Connection(db));
      EXPECT_EQ(reader->Number("SELECT count(*) FROM recording"), 1);
      ASSERT_EQ(ModeOf(db + "-wal"), 0644);
      ASSERT_EQ(ModeOf(db + "-shm"), 0644);
    }
    const TrcRun run = Index(db, c.command);
    EXPECT_LE(run.status, 1) << run.err;
    EXPECT_EQ(ModeOf(db), 0600);
    if (c.held_open) {
      EXPECT_EQ(ModeOf(db + "-wal"), 0600);
      EXPECT_EQ(ModeOf(db + "-shm"), 0600);
    }
    reader.reset();
    if (!c.index_first) {
      EXPECT_EQ(Hits(db, "first 2999"), 1u);
      EXPECT_EQ(Connection(db).Text("PRAGMA journal_mode"), "wal");
    }
  }
}

TEST_F(IndexFileTest, AnotherUsersIndexOpenToOthersIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
  ASSERT_EQ(Index(db_, {rec_}).status, 0);
  const std::string other = scratch_ / "other";
  test::MakeDirectory(other);
  test::WriteFile(other + "/GR000001.trc", Recording("second"));
  ASSERT_EQ(chown(db_.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(db_.c_str(), 0644), 0);
  const std::string before = test::ReadFile(db_);
  const TrcRun run = Index(db_, {other});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "trc index: the index '" + db_ +
                         "' lets others in (mode 0644) and is another "
                         "user's, so trc cannot make it private; it is "
                         "left as it is\n");
  EXPECT_EQ(ModeOf(db_), 0644);
  EXPECT_TRUE(test::ReadFile(db_) == before);
  // Private, it is written (by root, who may).
  ASSERT_EQ(chmod(db_.c_str(), 0600), 0);
  EXPECT_EQ(Index(db_, {other}).status, 0);
}

// HOME set to a scratch directory while it lives.
class ScratchHome {
 public:
  ScratchHome() {
    const char* home = std::getenv("HOME");
    const char* data = std::getenv("XDG_DATA_HOME");
    had_home_ = home != nullptr;
    had_data_ = data != nullptr;
    if (home != nullptr) old_home_ = home;
    if (data != nullptr) old_data_ = data;
    setenv("HOME", directory_.path().c_str(), 1);
    unsetenv("XDG_DATA_HOME");
  }
  ~ScratchHome() {
    if (had_home_) setenv("HOME", old_home_.c_str(), 1);
    if (had_data_) setenv("XDG_DATA_HOME", old_data_.c_str(), 1);
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;
  std::string operator/(const std::string& name) const {
    return directory_ / name;
  }

 private:
  test::ScratchDirectory directory_;
  bool had_home_ = false, had_data_ = false;
  std::string old_home_, old_data_;
};

TEST_F(IndexFileTest, TheDefaultDirectoryAndIndexMadeOpenBeforeAreTightened) {
  ScratchHome home;
  const std::string directory = home / ".local/share/trc";
  for (const char* made : {".local", ".local/share", ".local/share/trc"}) {
    test::MakeDirectory(home / made);
    ASSERT_EQ(chmod((home / made).c_str(), 0755), 0);
  }
  const std::string db = directory + "/index.db";
  ASSERT_EQ(Index(db, {rec_}).status, 0);
  ASSERT_EQ(chmod(db.c_str(), 0644), 0);
  const struct {
    const char* name;
    std::vector<std::string> command;
  } cases[] = {
      {"indexing", {"index", "-q", rec_}},
      {"forgetting", {"index", "-q", "--forget", first_}},
      {"pruning", {"index", "-q", "--prune"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
    ASSERT_EQ(chmod(db.c_str(), 0644), 0);
    const TrcRun run = tool::RunTrc(c.command);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ModeOf(directory), 0700);
    EXPECT_EQ(ModeOf(db), 0600);
  }
  // Only its own directory: the one above is the user's.
  EXPECT_EQ(ModeOf(home / ".local/share"), 0755);
  // Searching changes nothing.
  ASSERT_EQ(tool::RunTrc({"index", "-q", rec_}).status, 0);
  ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
  ASSERT_EQ(chmod(db.c_str(), 0644), 0);
  EXPECT_EQ(tool::RunTrc({"search", "first 1"}).status, 0);
  EXPECT_EQ(ModeOf(directory), 0755);
  EXPECT_EQ(ModeOf(db), 0644);
  // A missing directory is not made for what only drops.
  test::RemoveTree(home / ".local");
  EXPECT_EQ(tool::RunTrc({"index", "--prune"}).status, 2);
  EXPECT_FALSE(test::Exists(directory));
}

// ---- Several at once ----------------------------------------------------------

TEST_F(IndexFileTest, SeveralIndexersMakingANewIndexAtOnceAllSucceed) {
  std::vector<std::string> dirs;
  for (int i = 0; i < 3; ++i) {
    dirs.push_back(scratch_ / ("dir" + std::to_string(i)));
    test::MakeDirectory(dirs.back());
    test::WriteFile(dirs.back() + "/GR00000" + std::to_string(i) + ".trc",
                    Recording("word" + std::to_string(i), 50));
  }
  const struct {
    const char* name;
    bool same;  // each indexer reads every directory, else one of its own
  } cases[] = {{"each its own", false}, {"all the same", true}};
  for (const auto& c : cases) {
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
      const std::string db = scratch_ / "together.db";
      test::RemoveTree(db);
      std::vector<std::vector<std::string>> commands;
      for (const std::string& dir : dirs) {
        if (c.same) {
          commands.push_back({"index", "--db", db, dirs[0], dirs[1], dirs[2]});
        } else {
          commands.push_back({"index", "--db", db, dir});
        }
      }
      // Each recording is stored by one of them; the others find it stored.
      long stored = 0;
      for (const TrcRun& run : tool::RunTrcTogether(commands)) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(tool::Lines(run.err).size(), 1u) << run.err;
        const std::size_t said = run.err.find("trc index: ");
        if (said != std::string::npos) {
          stored += std::atol(run.err.c_str() + said + 11);
        }
      }
      EXPECT_EQ(stored, 3);
      // Each recording once.
      const TrcRun list = tool::RunTrc({"index", "--db", db, "--list"});
      EXPECT_EQ(tool::Lines(list.out).size(), 3u) << list.out;
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Hits(db, "word" + std::to_string(i) + " 49"), 1u);
      }
      EXPECT_EQ(ModeOf(db), 0600);
      // Readers go on while one writes.
      EXPECT_EQ(Connection(db).Text("PRAGMA journal_mode"), "wal");
    }
  }
}

TEST_F(IndexFileTest, AnotherWriterIsWaitedForWhileItGoesOnWriting) {
  ASSERT_EQ(Index(db_, {rec_}).status, 0);
  const std::string other = scratch_ / "other";
  test::MakeDirectory(other);
  test::WriteFile(other + "/GR000001.trc", Recording("second"));

  // A writer that holds the lock longer than an idle one may, writing all
  // the while: a page cache of one page sends each row to the journal.
  Connection writer(db_);
  ASSERT_EQ(writer.Execute("PRAGMA cache_size = 1"), SQLITE_OK);
  ASSERT_EQ(writer.Execute("BEGIN IMMEDIATE"), SQLITE_OK);
  tool::BackgroundTrc waiting({"index", "-q", "--db", db_, other});
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(kStallMilliseconds +
                                               3000);
  int status = -1;
  bool ended_early = false;
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_EQ(writer.Execute("INSERT INTO line (recording, tag, typed, time,"
                             " seconds, record, text) VALUES (0, '1', 0, 0,"
                             " 0, 0, hex(randomblob(3000)))"),
              SQLITE_OK);
    if (waiting.Ended(&status)) {
      ended_early = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(ended_early) << status << " " << waiting.Errors();
  ASSERT_EQ(writer.Execute("ROLLBACK"), SQLITE_OK);
  EXPECT_EQ(waiting.Wait(), 0) << waiting.Errors();
  EXPECT_EQ(Hits(db_, "second 0"), 1u);
  EXPECT_EQ(Hits(db_, "first 2999"), 1u);
}

// ---- Paths that cannot be used ----------------------------------------------

// Marks a file immutable while it lives, where the file system and the
// user may: the one file even root cannot open for writing.
class ImmutableFile {
 public:
  explicit ImmutableFile(const std::string& path) : path_(path) {
    made_ = SetImmutable(true);
  }
  ~ImmutableFile() {
    if (made_) SetImmutable(false);
  }
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;
  bool made() const { return made_; }

 private:
  bool SetImmutable(bool on) {
    const int file = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    int flags = 0;
    bool done = ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      done = ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(file);
    return done;
  }

  std::string path_;
  bool made_ = false;
};

TEST_F(IndexFileTest, PathsThatCannotBeUsedAreSaidAsSuch) {
  const std::string dangling = scratch_ / "dangling.db";
  const std::string target = scratch_ / "made-by-the-link.db";
  ASSERT_EQ(symlink(target.c_str(), dangling.c_str()), 0);
  const std::string file = scratch_ / "a-file";
  test::WriteFile(file, "text\n");
  const std::string unreadable = scratch_ / "unreadable.db";
  ASSERT_EQ(Index(unreadable, {rec_}).status, 0);
  ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
  const struct {
    const char* name;
    std::string path;
    std::string index_said;   // by trc index
    std::string search_said;  // by trc search
  } cases[] = {
      {"a dangling link", dangling,
       "'" + dangling + "' is a link to '" + target +
           "', which is not there; give the index's own path",
       "'" + dangling + "' is a link to '" + target +
           "', which is not there; give the index's own path"},
      {"below a file", file + "/index.db",
       "cannot open the index '" + file + "/index.db': Not a directory",
       "cannot open the index '" + file + "/index.db': Not a directory"},
      {"a directory", scratch_.path(),
       "'" + scratch_.path() + "' is no file, so no index; it is left as it is",
       "'" + scratch_.path() + "' is no file, so no index; it is left as it is"},
      {"unreadable", unreadable,
       "cannot open the index '" + unreadable +
           "' to write it: Permission denied",
       "cannot open the index '" + unreadable + "': Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.path == unreadable && geteuid() == 0) continue;  // root reads all
    const TrcRun index = Index(c.path, {rec_});
    EXPECT_EQ(index.status, 2);
    EXPECT_EQ(index.err, "trc index: " + c.index_said + "\n");
    const TrcRun search = tool::RunTrc({"search", "--db", c.path, "first"});
    EXPECT_EQ(search.status, 2);
    EXPECT_EQ(search.err, "trc search: " + c.search_said + "\n");
  }
  // Nothing is made through the link.
  EXPECT_FALSE(test::Exists(target));

  // An index that cannot be opened for writing (for root: an immutable one).
  const std::string fixed = scratch_ / "immutable.db";
  ASSERT_EQ(Index(fixed, {rec_}).status, 0);
  ImmutableFile immutable(fixed);
  if (!immutable.made() && geteuid() == 0) return;  // no such file here
  if (geteuid() != 0) ASSERT_EQ(chmod(fixed.c_str(), 0400), 0);
  const std::string before = test::ReadFile(fixed);
  const TrcRun run = Index(fixed, {scratch_ / "none"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.find("trc index: cannot open the index '" + fixed +
                         "' to write it: "),
            0u)
      << run.err;
  EXPECT_EQ(tool::Lines(run.err).size(), 1u) << run.err;
  EXPECT_TRUE(test::ReadFile(fixed) == before);
}

TEST_F(IndexFileTest, EmptyAndMissingFilesAreSaidAndLeftAsTheyAre) {
  const std::string missing = scratch_ / "missing.db";
  const std::string empty = scratch_ / "empty.db";
  test::WriteFile(empty, "");
  const std::string emptied = scratch_ / "emptied.db";
  {
    Connection db(emptied);
    ASSERT_EQ(db.Execute("CREATE TABLE t (x); DROP TABLE t"), SQLITE_OK);
  }
  const std::string emptied_bytes = test::ReadFile(emptied);
  ASSERT_FALSE(emptied_bytes.empty());
  ASSERT_EQ(chmod(empty.c_str(), 0644), 0);
  ASSERT_EQ(chmod(emptied.c_str(), 0644), 0);
  const std::string no_index = "no index at '" + missing + "' (trc index makes one)";
  const std::string is_empty =
      "'" + empty + "' is empty, not an index (trc index makes one)";
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"index", "--db", missing, "--forget", first_}, "trc index: " + no_index},
      {{"index", "--db", missing, "--prune"}, "trc index: " + no_index},
      {{"index", "--db", missing, "--list"}, "trc index: " + no_index},
      {{"search", "--db", missing, "first"}, "trc search: " + no_index},
      {{"search", "--db", empty, "first"}, "trc search: " + is_empty},
      {{"index", "--db", empty, "--prune"}, "trc index: " + is_empty},
      {{"index", "--db", emptied, rec_},
       "trc index: '" + emptied +
           "' is an empty database, not an index of trc; it is left as it is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const TrcRun run = tool::RunTrc(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.said + "\n");
    EXPECT_FALSE(test::Exists(missing));
    EXPECT_EQ(test::ReadFile(empty), "");
    EXPECT_TRUE(test::ReadFile(emptied) == emptied_bytes);
    // What is not made or kept an index here keeps its mode too.
    EXPECT_EQ(ModeOf(empty), 0644);
    EXPECT_EQ(ModeOf(emptied), 0644);
  }
  // --init makes a new one, as indexing does.
  const TrcRun init = tool::RunTrc({"index", "--db", missing, "--init"});
  EXPECT_EQ(init.status, 0) << init.err;
  EXPECT_EQ(ModeOf(missing), 0600);
  EXPECT_EQ(tool::RunTrc({"search", "--db", missing, "first"}).status, 1);
}

TEST_F(IndexFileTest, AnIndexWithoutItsWriteAheadLogIsSwitchedWhenWritten) {
  ASSERT_EQ(Index(db_, {rec_}).status, 0);
  {
    Connection db(db_);
    ASSERT_EQ(db.Text("PRAGMA journal_mode=DELETE"), "delete");
  }
  ASSERT_EQ(Index(db_, {"--list"}).status, 0);
  EXPECT_EQ(Connection(db_).Text("PRAGMA journal_mode"), "delete");
  ASSERT_EQ(Index(db_, {rec_}).status, 0);
  EXPECT_EQ(Connection(db_).Text("PRAGMA journal_mode"), "wal");
}

}  // namespace

#endif
