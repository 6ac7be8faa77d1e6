// The index in SQLite, the embedded default: one database file with the
// recordings in one table, their lines in another, and an FTS5 table with
// the trigram tokenizer over the lines' text, which finds any substring of
// three characters or more. Shorter patterns (MATCH finds nothing for
// them) and regular expressions scan the stored lines instead. Every value
// from the user is bound to a statement, never written into one.
// Divisions: statements; schema; opening; storing; listing; searching.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "index/index_database.h"
#include "index/index_location.h"
#include "index/line_steps.h"
#include "index/normal_form.h"
#include "index/search_pattern.h"
#include "index/writer_wait.h"
#include "os/index_files.h"

namespace trc {
namespace {

// ---- Statements ---------------------------------------------------------

// A prepared statement, finalized when it goes.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, const std::string& sql) { Prepare(db, sql); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Prepare(sqlite3* db, const std::string& sql) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    result_ = sqlite3_prepare_v3(db, sql.c_str(), -1,
                                 SQLITE_PREPARE_PERSISTENT, &statement_,
                                 nullptr);
    return result_ == SQLITE_OK;
  }
  void Finalize() {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
  }
  bool ok() const { return result_ == SQLITE_OK && statement_ != nullptr; }
  int result() const { return result_; }

  void Bind(int index, const std::string& text) {
    sqlite3_bind_text(statement_, index, text.data(),
                      static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
  }
  void Bind(int index, double value) {
    sqlite3_bind_double(statement_, index, value);
  }
  void BindNull(int index) { sqlite3_bind_null(statement_, index); }
  // A pointer that only a function taking the same type reads back.
  void Bind(int index, const void* pointer, const char* type) {
    sqlite3_bind_pointer(statement_, index, const_cast<void*>(pointer), type,
                         nullptr);
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() {
    result_ = sqlite3_step(statement_);
    return result_;
  }
  void Reset() {
    if (statement_ == nullptr) return;
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }

  std::string Text(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    return text == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(text),
                             sqlite3_column_bytes(statement_, column));
  }
  std::int64_t Int(int column) const {
    return sqlite3_column_int64(statement_, column);
  }
  double Real(int column) const {
    return sqlite3_column_double(statement_, column);
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
  int result_ = SQLITE_OK;
};

// ---- Schema -------------------------------------------------------------

// "trcx": tells trc's index from any other SQLite database.
constexpr int kApplicationId = 0x74726378;
// The lines in time order a search with a limit reads before it goes
// through the index.
constexpr int kFirstLines = 50000;

// A recording's lines have the consecutive ids first_line..last_line (one
// writer stores them in one transaction), so they are found and dropped by
// their range, with no index of their own. A line that grew over several
// records keeps when each part first stood in steps (StepsText) and the
// time of its last in last_time; one that stood whole at once has null in
// both. Its text is in NFC. line_text holds the trigrams of
// line.text and nothing else (an external-content table), without their
// positions (detail=none), which halves its size: a MATCH then gives every
// line holding all the pattern's trigrams, and each is checked for the
// pattern itself.
const char kSchema[] =
    "CREATE TABLE recording ("
    " id INTEGER PRIMARY KEY,"
    " host TEXT NOT NULL, path TEXT NOT NULL,"
    " fingerprint TEXT NOT NULL, fingerprint_length INTEGER NOT NULL,"
    " identity TEXT NOT NULL, size INTEGER NOT NULL,"
    " modified_ns INTEGER NOT NULL,"
    " header TEXT NOT NULL, version TEXT NOT NULL,"
    " scrambling_flag INTEGER NOT NULL, facts TEXT NOT NULL,"
    " user TEXT NOT NULL, tags TEXT NOT NULL,"
    " start REAL NOT NULL, duration REAL NOT NULL, damage TEXT NOT NULL,"
    " with_input INTEGER NOT NULL, gone INTEGER NOT NULL,"
    " indexed_at INTEGER NOT NULL,"
    " first_line INTEGER NOT NULL, last_line INTEGER NOT NULL,"
    " lines INTEGER NOT NULL);"
    "CREATE INDEX recording_place ON recording (host, path);"
    "CREATE TABLE line ("
    " id INTEGER PRIMARY KEY,"
    " recording INTEGER NOT NULL, tag TEXT NOT NULL,"
    " typed INTEGER NOT NULL, time REAL NOT NULL, seconds REAL NOT NULL,"
    " record INTEGER NOT NULL, text TEXT NOT NULL, certain INTEGER,"
    " steps TEXT, last_time REAL);"
    "CREATE INDEX line_time ON line (time);"
    "CREATE VIRTUAL TABLE line_text USING fts5("
    " text, content='line', content_rowid='id', tokenize='trigram',"
    " detail=none);";

const char kRecordingColumns[] =
    "id, host, path, fingerprint, fingerprint_length, identity, size,"
    " modified_ns, header, version, scrambling_flag, facts, user, tags,"
    " start, duration, damage, with_input, gone, indexed_at, lines";

IndexedRecording RecordingOf(const Statement& row) {
  IndexedRecording r;
  r.id = row.Int(0);
  r.host = row.Text(1);
  r.path = row.Text(2);
  r.fingerprint = row.Text(3);
  r.fingerprint_length = row.Int(4);
  r.identity = row.Text(5);
  r.size = row.Int(6);
  r.modified_ns = row.Int(7);
  r.header = row.Text(8);
  r.version = row.Text(9);
  r.scrambling_flag = static_cast<int>(row.Int(10));
  r.facts = row.Text(11);
  r.user = row.Text(12);
  r.tags = row.Text(13);
  r.start = row.Real(14);
  r.duration = row.Real(15);
  r.damage = row.Text(16);
  r.with_input = row.Int(17) != 0;
  r.gone = row.Int(18) != 0;
  r.indexed_at = row.Int(19);
  r.lines = row.Int(20);
  return r;
}

// The number of characters of UTF-8 text.
std::size_t CharactersOf(const std::string& utf8) {
  std::size_t count = 0;
  for (unsigned char byte : utf8) count += (byte & 0xC0) != 0x80;
  return count;
}

// An FTS5 query of the trigrams of text (three characters or more): each
// one a quoted string, found literally whatever operators or quotes it
// holds, all of them required. Without positions in the table a phrase
// cannot be asked for; trigrams side by side (and the last) cover text.
std::string TrigramQuery(const std::string& text) {
  std::vector<std::size_t> starts;  // of each character
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      starts.push_back(i);
    }
  }
  starts.push_back(text.size());
  const std::size_t characters = starts.size() - 1;
  std::string query;
  for (std::size_t at = 0; at + 3 <= characters;) {
    const std::string trigram =
        text.substr(starts[at], starts[at + 3] - starts[at]);
    if (!query.empty()) query += " AND ";
    query += '"';
    for (char c : trigram) {
      query += c;
      if (c == '"') query += '"';
    }
    query += '"';
    if (at + 3 == characters) break;
    at = at + 6 <= characters ? at + 3 : characters - 3;
  }
  return query;
}

// The type of the compiled pattern a search binds for trc_regexp.
const char kPatternPointer[] = "trc_search_pattern";

// trc_regexp(pattern, text): whether RE2 finds the search's pattern,
// compiled once before the statement runs and bound as a pointer, in text.
void RegexpFunction(sqlite3_context* context, int, sqlite3_value** values) {
  const auto* pattern = static_cast<const SearchPattern*>(
      sqlite3_value_pointer(values[0], kPatternPointer));
  if (pattern == nullptr) {
    sqlite3_result_error(context, "trc_regexp takes a compiled pattern", -1);
    return;
  }
  const char* text =
      reinterpret_cast<const char*>(sqlite3_value_text(values[1]));
  const int length = sqlite3_value_bytes(values[1]);
  const bool found =
      text != nullptr &&
      pattern->Found(text, static_cast<std::size_t>(length));
  sqlite3_result_int(context, found ? 1 : 0);
}

// ---- The engine ---------------------------------------------------------

class SqliteIndex : public IndexDatabase {
 public:
  SqliteIndex(sqlite3* db, const std::string& path) : db_(db), path_(path) {}
  ~SqliteIndex() override {
    if (in_transaction_) Rollback();
    insert_line_.Finalize();
    insert_text_.Finalize();
    sqlite3_close_v2(db_);
  }

  const std::string& error() const override { return error_; }
  bool locked() const override { return locked_; }
  bool already_indexed() const override { return already_indexed_; }

  // Reads what the file is and makes the schema in an empty one (when how
  // creates); one to be written is made private and checked whole. False
  // with error() set; nothing is written then.
  bool Check(IndexOpen how);

  bool FindRecording(const std::string& host, const std::string& path,
                     IndexedRecording* recording, bool* found) override;
  bool Begin(const IndexedRecording& recording, std::int64_t replaced,
             bool keep_replaced) override;
  bool AddLine(const IndexedLine& line) override;
  bool Commit(const IndexedRecording& finished) override;
  void Rollback() override;
  bool MarkGone(std::int64_t id) override;
  bool ListRecordings(
      const std::function<bool(const IndexedRecording&)>& take) override;
  bool Forget(const std::string& host, const std::string& path,
              long* count) override;
  bool Prune(long* count) override;
  bool Search(const SearchQuery& query,
              const std::function<bool(const SearchHit&)>& take) override;
  // Where a search reads: the trigram table, every line, or the first
  // kFirstLines lines in time order.
  enum class Source { kIndex, kEveryLine, kFirstLines };
  // pattern is the query's, prepared.
  bool SearchFrom(const SearchQuery& query, const SearchPattern& pattern,
                  Source source,
                  const std::function<bool(const SearchHit&)>& take);
  bool Context(const SearchHit& hit, int before, int after,
               const std::function<void(const IndexedLine&)>& take) override;

 private:
  // Sets error() from the database's last error, with what was being done;
  // returns false.
  bool Failed(const char* doing, int result);
  bool Execute(const char* sql, const char* doing);
  bool Prepared(Statement* statement, const char* doing) {
    return statement->ok() || Failed(doing, statement->result());
  }
  // Drops a recording and its lines, inside a transaction.
  bool DropRecording(std::int64_t id);

  // What the file holds, read without writing.
  struct Facts {
    std::int64_t application = 0;
    std::int64_t version = 0;
    std::int64_t objects = 0;
    std::int64_t pages = 0;  // 0: a file of no bytes, a new index
  };
  bool ReadFacts(Facts* facts);
  // Makes the schema in one transaction (*made), unless another trc index
  // has made it meanwhile; *facts gets what the file holds then.
  bool MakeSchema(Facts* facts, bool* made);
  // The file as SQLite names it (links resolved), beside which it keeps
  // its journals.
  std::string DatabaseFile() const {
    const char* const name = sqlite3_db_filename(db_, "main");
    return name != nullptr && name[0] != '\0' ? std::string(name) : path_;
  }
  // Writes through a write-ahead log from now on, unless it already does.
  bool UseWriteAheadLog();
  // Takes the group's and others' permissions from the file and journals.
  bool MakePrivate();
  // Reads every page of the file; false when one is damaged.
  bool CheckWhole();

  sqlite3* db_;
  std::string path_;
  std::string error_;
  bool locked_ = false;
  bool already_indexed_ = false;
  WriterWait wait_;
  bool in_transaction_ = false;
  std::int64_t recording_id_ = 0;
  std::int64_t first_line_ = 0;
  std::int64_t last_line_ = -1;
  std::int64_t lines_ = 0;
  Statement insert_line_;
  Statement insert_text_;
};

bool SqliteIndex::Failed(const char* doing, int result) {
  const int primary = result & 0xFF;
  locked_ = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
  if (locked_) {
    error_ = "the index '" + path_ + "' is being written by another trc index" +
             (wait_.gave_up()
                  ? ", which has written nothing for " +
                        std::to_string(kWriterStallMilliseconds / 1000) + " s"
                  : std::string()) +
             "; try again when it is done";
  } else if (primary == SQLITE_NOTADB) {
    error_ = "'" + path_ +
             "' is no database, so no index of trc (or one damaged beyond "
             "reading); it is left as it is";
  } else if (primary == SQLITE_CORRUPT) {
    error_ = "the index '" + path_ + "' is damaged (" +
             sqlite3_errstr(result) +
             "); it is left as it is: move it away and index again";
  } else if (primary == SQLITE_FULL) {
    error_ = std::string("cannot ") + doing + " in '" + path_ +
             "': the disk is full";
  } else {
    error_ = std::string("cannot ") + doing + " in '" + path_ +
             "': " + sqlite3_errmsg(db_);
  }
  return false;
}

bool SqliteIndex::Execute(const char* sql, const char* doing) {
  const int result = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  return result == SQLITE_OK || Failed(doing, result);
}

// ---- Opening ------------------------------------------------------------

// Another writer is waited for while it goes on writing (WriterWait).
int WaitForWriter(void* wait, int tries) {
  return static_cast<WriterWait*>(wait)->Again(tries) ? 1 : 0;
}

bool SqliteIndex::ReadFacts(Facts* facts) {
  // Reading the header and the schema tells a database from any other
  // file, and a damaged one, without writing.
  Statement read(db_,
                 "SELECT (SELECT application_id FROM pragma_application_id),"
                 " (SELECT user_version FROM pragma_user_version),"
                 " (SELECT count(*) FROM sqlite_master),"
                 " (SELECT page_count FROM pragma_page_count)");
  if (!Prepared(&read, "read the index")) return false;
  if (read.Step() != SQLITE_ROW) return Failed("read the index", read.result());
  facts->application = read.Int(0);
  facts->version = read.Int(1);
  facts->objects = read.Int(2);
  facts->pages = read.Int(3);
  return true;
}

bool SqliteIndex::MakeSchema(Facts* facts, bool* made) {
  // Under the write lock, so that of two trc index making the index at
  // once, one makes it and the other waits and finds it made.
  if (!Execute("BEGIN IMMEDIATE", "make the index")) return false;
  if (!ReadFacts(facts)) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  // The transaction counts a page in a file of none; with the lock held,
  // the file's size is what the last writer left.
  const bool make = StatusOf(DatabaseFile()).size == 0;
  *made = make;
  if (make) {
    const std::string sql = std::string(kSchema) +
                            "PRAGMA application_id=" +
                            std::to_string(kApplicationId) +
                            ";PRAGMA user_version=" +
                            std::to_string(kIndexSchemaVersion) + ";";
    if (!Execute(sql.c_str(), "make the index")) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
    facts->application = kApplicationId;
    facts->version = kIndexSchemaVersion;
    facts->objects = 1;
  }
  return Execute("COMMIT", "make the index");
}

bool SqliteIndex::UseWriteAheadLog() {
  // Readers go on while a writer writes; the mode stays with the file. The
  // change waits for others' reads and writes (SQLite does not for it), as
  // long as they go on; when it cannot be made, the next writer makes it.
  Statement mode(db_, "PRAGMA journal_mode");
  if (!Prepared(&mode, "open the index")) return false;
  if (mode.Step() != SQLITE_ROW) return Failed("open the index", mode.result());
  if (mode.Text(0) == "wal") return true;
  mode.Finalize();
  for (int tries = 0;; ++tries) {
    const int result =
        sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (result == SQLITE_OK) return true;
    if ((result & 0xFF) != SQLITE_BUSY) return Failed("open the index", result);
    if (!wait_.Again(tries)) return true;
  }
}

bool SqliteIndex::MakePrivate() {
  const std::string file = DatabaseFile();
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string name = file + suffix;
    const bool journal = suffix[0] != '\0';
    if (journal && !StatusOf(name).exists) continue;
    int failure = 0;
    if (MakeOwnerOnly(name, &failure) ||
        (journal && IsNothingThere(failure))) {
      continue;
    }
    error_ = CannotMakePrivate(
        journal ? "'" + name + "', a journal of the index '" + path_ + "',"
                : "the index '" + path_ + "'",
        name, failure);
    return false;
  }
  return true;
}

bool SqliteIndex::CheckWhole() {
  // Damage in pages that opening does not read would otherwise be met, or
  // written over, only later.
  Statement check(db_, "PRAGMA quick_check(1)");
  if (!Prepared(&check, "check the index")) return false;
  if (check.Step() != SQLITE_ROW) {
    return Failed("check the index", check.result());
  }
  std::string said = check.Text(0);
  if (said == "ok") return true;
  // "*** in database main ***\nPage 9: ...": the line after the banner.
  const std::string banner = "*** in database main ***";
  if (said.compare(0, banner.size(), banner) == 0) {
    said.erase(0, said.find_first_not_of(" \n", banner.size()));
  }
  error_ = "the index '" + path_ + "' is damaged (" + said +
           "); it is left as it is: move it away and index again";
  return false;
}

bool SqliteIndex::Check(IndexOpen how) {
  const bool create = how == IndexOpen::kCreate || how == IndexOpen::kInit;
  const bool written = how != IndexOpen::kExisting;
  const std::string file = DatabaseFile();
  wait_.Watch({file, file + "-wal", file + "-journal"});
  sqlite3_busy_handler(db_, WaitForWriter, &wait_);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_create_function_v2(db_, "trc_regexp", 2,
                             SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                             RegexpFunction, nullptr, nullptr, nullptr);
  Facts facts;
  if (!ReadFacts(&facts)) return false;
  bool made = false;
  if (facts.pages == 0 && create) {
    // Only a file of no bytes, such as the one trc index has just made, is
    // taken for a new index, made private before anything is written.
    if (!MakePrivate() || !MakeSchema(&facts, &made)) return false;
  }
  if (facts.application == 0 && facts.version == 0 && facts.objects == 0) {
    error_ = "'" + path_ + "' is " +
             (facts.pages == 0 ? "empty" : "an empty database") +
             ", not an index" +
             (create ? " of trc; it is left as it is" : " (trc index makes one)");
    return false;
  } else if (facts.application != kApplicationId) {
    error_ = "'" + path_ +
             "' is a database, but not an index of trc; it is left as it is";
    return false;
  } else if (facts.version > kIndexSchemaVersion) {
    error_ = "the index '" + path_ + "' has schema " +
             std::to_string(facts.version) + ", newer than this trc reads (" +
             std::to_string(kIndexSchemaVersion) +
             "); it is left as it is: use a newer trc";
    return false;
  } else if (facts.version < 1) {
    error_ = "the index '" + path_ +
             "' is damaged (no schema version); it is left as it is: move "
             "it away and index again";
    return false;
  }
  const bool older = facts.version < kIndexSchemaVersion;
  if (older && !create) {
    error_ = "the index '" + path_ + "' has schema " +
             std::to_string(facts.version) + ", older than this trc's (" +
             std::to_string(kIndexSchemaVersion) +
             "): upgrade it with trc index --db '" + path_ + "' --init";
    return false;
  }
  // A damaged index is refused before anything of it changes, its mode too.
  if (written && !made && (!CheckWhole() || !MakePrivate())) return false;
  if (older) {
    // Version 2 adds whether a line's time is certain; the lines stored
    // before do not say, and count as uncertain (certain is null). Version
    // 3 adds when each part of a line first stood: the lines stored before
    // lack it (and may not be in NFC), so every recording is marked to be
    // read again by the next trc index of it (a modification time no file
    // has); until then its lines keep the time they appeared.
    static const char* const kUpgrades[] = {
        "ALTER TABLE line ADD COLUMN certain INTEGER;",
        "ALTER TABLE line ADD COLUMN steps TEXT;"
        "ALTER TABLE line ADD COLUMN last_time REAL;"
        "UPDATE recording SET modified_ns = -1;"};
    if (!Execute("BEGIN IMMEDIATE", "upgrade the index")) return false;
    Statement again(db_, "SELECT user_version FROM pragma_user_version");
    if (!Prepared(&again, "upgrade the index") || again.Step() != SQLITE_ROW) {
      Execute("ROLLBACK", "upgrade the index");
      return Failed("upgrade the index", again.result());
    }
    std::int64_t version = again.Int(0);
    again.Finalize();
    for (; version < kIndexSchemaVersion; ++version) {
      const std::string sql = std::string(kUpgrades[version - 1]) +
                              "PRAGMA user_version=" +
                              std::to_string(version + 1) + ";";
      if (!Execute(sql.c_str(), "upgrade the index")) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
      }
    }
    if (!Execute("COMMIT", "upgrade the index")) return false;
  }
  if (written && !UseWriteAheadLog()) return false;
  return Execute("PRAGMA synchronous=NORMAL", "open the index");
}

// ---- Storing ------------------------------------------------------------

bool SqliteIndex::FindRecording(const std::string& host,
                                const std::string& path,
                                IndexedRecording* recording, bool* found) {
  *found = false;
  Statement find(db_, std::string("SELECT ") + kRecordingColumns +
                          " FROM recording WHERE host = ?1 AND path = ?2"
                          " AND gone = 0 ORDER BY id DESC LIMIT 1");
  if (!Prepared(&find, "read the index")) return false;
  find.Bind(1, host);
  find.Bind(2, path);
  const int result = find.Step();
  if (result == SQLITE_ROW) {
    *recording = RecordingOf(find);
    *found = true;
    return true;
  }
  return result == SQLITE_DONE || Failed("read the index", result);
}

bool SqliteIndex::DropRecording(std::int64_t id) {
  Statement range(db_,
                  "SELECT first_line, last_line FROM recording WHERE id = ?1");
  if (!Prepared(&range, "drop a recording")) return false;
  range.Bind(1, id);
  if (range.Step() != SQLITE_ROW) {
    return range.result() == SQLITE_DONE ||
           Failed("drop a recording", range.result());
  }
  const std::int64_t first = range.Int(0);
  const std::int64_t last = range.Int(1);
  // The trigrams go first: an external-content table is told the text it
  // indexed.
  const char* const statements[] = {
      "INSERT INTO line_text (line_text, rowid, text) SELECT 'delete', id,"
      " text FROM line WHERE id BETWEEN ?1 AND ?2 AND recording = ?3",
      "DELETE FROM line WHERE id BETWEEN ?1 AND ?2 AND recording = ?3",
      "DELETE FROM recording WHERE id = ?3"};
  for (const char* sql : statements) {
    Statement drop(db_, sql);
    if (!Prepared(&drop, "drop a recording")) return false;
    drop.Bind(1, first);
    drop.Bind(2, last);
    drop.Bind(3, id);
    if (drop.Step() != SQLITE_DONE) {
      return Failed("drop a recording", drop.result());
    }
  }
  return true;
}

bool SqliteIndex::Begin(const IndexedRecording& r, std::int64_t replaced,
                        bool keep_replaced) {
  already_indexed_ = false;
  if (!Execute("BEGIN IMMEDIATE", "write the index")) return false;
  in_transaction_ = true;
  // Another indexer may have stored this file since it was looked up:
  // under the lock, what is there now decides.
  IndexedRecording there;
  bool found = false;
  if (!FindRecording(r.host, r.path, &there, &found)) return false;
  if (found && there.id != replaced) {
    if (StoredAsItIsOrLater(there, r)) {
      Rollback();
      already_indexed_ = true;
      error_ = "'" + r.path + "' was indexed by another trc index";
      return false;
    }
    // The bytes it began with tell a grown file from another one.
    keep_replaced = !BeganWithTheSameBytes(there, r);
  }
  replaced = found ? there.id : 0;
  if (replaced != 0) {
    if (keep_replaced) {
      if (!MarkGone(replaced)) return false;
    } else if (!DropRecording(replaced)) {
      return false;
    }
  }
  Statement insert(
      db_,
      "INSERT INTO recording (host, path, fingerprint, fingerprint_length,"
      " identity, size, modified_ns, header, version, scrambling_flag, facts,"
      " user, tags, start, duration, damage, with_input, gone, indexed_at,"
      " first_line, last_line, lines) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8,"
      " ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, 0, ?18, 0, -1, 0)");
  if (!Prepared(&insert, "write the index")) return false;
  insert.Bind(1, r.host);
  insert.Bind(2, r.path);
  insert.Bind(3, r.fingerprint);
  insert.Bind(4, r.fingerprint_length);
  insert.Bind(5, r.identity);
  insert.Bind(6, r.size);
  insert.Bind(7, r.modified_ns);
  insert.Bind(8, r.header);
  insert.Bind(9, r.version);
  insert.Bind(10, static_cast<std::int64_t>(r.scrambling_flag));
  insert.Bind(11, r.facts);
  insert.Bind(12, r.user);
  insert.Bind(13, r.tags);
  insert.Bind(14, r.start);
  insert.Bind(15, r.duration);
  insert.Bind(16, r.damage);
  insert.Bind(17, static_cast<std::int64_t>(r.with_input ? 1 : 0));
  insert.Bind(18, r.indexed_at);
  if (insert.Step() != SQLITE_DONE) {
    return Failed("write the index", insert.result());
  }
  recording_id_ = sqlite3_last_insert_rowid(db_);
  first_line_ = 0;
  last_line_ = -1;
  lines_ = 0;
  if (!insert_line_.ok()) {
    insert_line_.Prepare(db_,
                         "INSERT INTO line (recording, tag, typed, time,"
                         " seconds, record, text, certain, steps,"
                         " last_time) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7,"
                         " ?8, ?9, ?10)");
    insert_text_.Prepare(db_,
                         "INSERT INTO line_text (rowid, text) VALUES (?1, ?2)");
  }
  return Prepared(&insert_line_, "write the index") &&
         Prepared(&insert_text_, "write the index");
}

bool SqliteIndex::AddLine(const IndexedLine& line) {
  insert_line_.Reset();
  insert_line_.Bind(1, recording_id_);
  insert_line_.Bind(2, line.tag);
  insert_line_.Bind(3, static_cast<std::int64_t>(line.typed ? 1 : 0));
  insert_line_.Bind(4, line.time);
  insert_line_.Bind(5, line.seconds);
  insert_line_.Bind(6, static_cast<std::int64_t>(line.record));
  insert_line_.Bind(7, line.text);
  insert_line_.Bind(8, static_cast<std::int64_t>(line.certain ? 1 : 0));
  const std::string steps = StepsText(line);
  if (steps.empty()) {
    insert_line_.BindNull(9);
    insert_line_.BindNull(10);
  } else {
    insert_line_.Bind(9, steps);
    insert_line_.Bind(10, LastStepTime(line));
  }
  if (insert_line_.Step() != SQLITE_DONE) {
    return Failed("write the index", insert_line_.result());
  }
  const std::int64_t id = sqlite3_last_insert_rowid(db_);
  insert_text_.Reset();
  insert_text_.Bind(1, id);
  insert_text_.Bind(2, line.text);
  if (insert_text_.Step() != SQLITE_DONE) {
    return Failed("write the index", insert_text_.result());
  }
  if (lines_ == 0) first_line_ = id;
  last_line_ = id;
  ++lines_;
  return true;
}

bool SqliteIndex::Commit(const IndexedRecording& finished) {
  Statement finish(db_,
                   "UPDATE recording SET first_line = ?1, last_line = ?2,"
                   " lines = ?3, facts = ?5, tags = ?6, start = ?7,"
                   " duration = ?8, damage = ?9, user = ?10 WHERE id = ?4");
  if (!Prepared(&finish, "write the index")) return false;
  finish.Bind(1, first_line_);
  finish.Bind(2, last_line_);
  finish.Bind(3, lines_);
  finish.Bind(4, recording_id_);
  finish.Bind(5, finished.facts);
  finish.Bind(6, finished.tags);
  finish.Bind(7, finished.start);
  finish.Bind(8, finished.duration);
  finish.Bind(9, finished.damage);
  finish.Bind(10, finished.user);
  if (finish.Step() != SQLITE_DONE) {
    return Failed("write the index", finish.result());
  }
  finish.Finalize();
  insert_line_.Reset();
  insert_text_.Reset();
  if (!Execute("COMMIT", "write the index")) return false;
  in_transaction_ = false;
  return true;
}

void SqliteIndex::Rollback() {
  insert_line_.Reset();
  insert_text_.Reset();
  if (in_transaction_) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  in_transaction_ = false;
}

bool SqliteIndex::MarkGone(std::int64_t id) {
  Statement mark(db_, "UPDATE recording SET gone = 1 WHERE id = ?1");
  if (!Prepared(&mark, "write the index")) return false;
  mark.Bind(1, id);
  return mark.Step() == SQLITE_DONE ||
         Failed("write the index", mark.result());
}

// ---- Listing ------------------------------------------------------------

bool SqliteIndex::ListRecordings(
    const std::function<bool(const IndexedRecording&)>& take) {
  Statement list(db_, std::string("SELECT ") + kRecordingColumns +
                          " FROM recording ORDER BY host, path, gone,"
                          " id DESC");
  if (!Prepared(&list, "read the index")) return false;
  int result;
  while ((result = list.Step()) == SQLITE_ROW) {
    if (!take(RecordingOf(list))) return true;
  }
  return result == SQLITE_DONE || Failed("read the index", result);
}

bool SqliteIndex::Forget(const std::string& host, const std::string& path,
                         long* count) {
  *count = 0;
  if (!Execute("BEGIN IMMEDIATE", "write the index")) return false;
  in_transaction_ = true;
  std::vector<std::int64_t> ids;
  {
    Statement find(db_,
                   "SELECT id FROM recording WHERE host = ?1 AND path = ?2");
    if (!Prepared(&find, "read the index")) return false;
    find.Bind(1, host);
    find.Bind(2, path);
    while (find.Step() == SQLITE_ROW) ids.push_back(find.Int(0));
    if (find.result() != SQLITE_DONE) {
      return Failed("read the index", find.result());
    }
  }
  for (std::int64_t id : ids) {
    if (!DropRecording(id)) return false;
  }
  if (!Execute("COMMIT", "write the index")) return false;
  in_transaction_ = false;
  *count = static_cast<long>(ids.size());
  return true;
}

bool SqliteIndex::Prune(long* count) {
  *count = 0;
  if (!Execute("BEGIN IMMEDIATE", "write the index")) return false;
  in_transaction_ = true;
  std::vector<std::int64_t> ids;
  {
    Statement find(db_, "SELECT id FROM recording WHERE gone = 1");
    if (!Prepared(&find, "read the index")) return false;
    while (find.Step() == SQLITE_ROW) ids.push_back(find.Int(0));
    if (find.result() != SQLITE_DONE) {
      return Failed("read the index", find.result());
    }
  }
  for (std::int64_t id : ids) {
    if (!DropRecording(id)) return false;
  }
  if (!Execute("COMMIT", "write the index")) return false;
  in_transaction_ = false;
  *count = static_cast<long>(ids.size());
  return true;
}

// ---- Searching ----------------------------------------------------------

bool SqliteIndex::Search(const SearchQuery& asked,
                         const std::function<bool(const SearchHit&)>& take) {
  // The lines are kept in NFC, and so the pattern is compared.
  SearchQuery query = asked;
  query.pattern = ComposedText(asked.pattern);
  SearchPattern pattern;
  std::string refusal;
  if (!pattern.Prepare(query, &refusal)) {
    error_ = "cannot search: " + refusal;
    locked_ = false;
    return false;
  }
  // The first hits of a common word lie among the first lines in time
  // order: those are read first, and only when they hold fewer than the
  // limit does the search go through the index (or every line).
  if (query.limit > 0 && !query.regex) {
    std::vector<SearchHit> first;
    if (!SearchFrom(query, pattern, Source::kFirstLines,
                    [&first](const SearchHit& hit) {
                      first.push_back(hit);
                      return true;
                    })) {
      return false;
    }
    if (static_cast<long>(first.size()) >= query.limit) {
      for (const SearchHit& hit : first) {
        if (!take(hit)) break;
      }
      return true;
    }
  }
  const bool through_index =
      !query.regex && CharactersOf(query.pattern) >= 3;
  return SearchFrom(query, pattern,
                    through_index ? Source::kIndex : Source::kEveryLine, take);
}

bool SqliteIndex::SearchFrom(
    const SearchQuery& query, const SearchPattern& pattern, Source source,
    const std::function<bool(const SearchHit&)>& take) {
  // The statement is made of fixed pieces; what the user gave is bound.
  const bool through_index = source == Source::kIndex;
  // A hit's moment lies between its line's first and last step: the
  // statement keeps the lines whose steps reach into the times asked for,
  // and each hit is taken by its moment once its match is known, so the
  // limit is counted here then.
  const bool timed = query.has_since || query.has_until;
  std::string sql =
      "SELECT l.id, l.tag, l.typed, l.time, l.seconds, l.record, l.text,"
      " r.id, r.host, r.path, r.start, r.gone, l.certain, l.steps FROM ";
  if (source == Source::kFirstLines) {
    // The lines up to the time of the kFirstLines-th, walked in time order
    // along line_time: no sorting, and the walk ends at the limit.
    sql += std::string("line l JOIN recording r ON r.id = l.recording"
                       " WHERE l.time <= coalesce((SELECT time FROM line") +
           (query.has_since ? " WHERE time >= ?4" : "") +
           " ORDER BY time LIMIT 1 OFFSET " + std::to_string(kFirstLines) +
           "), 1e300) AND ";
    sql += query.ignore_case ? "instr(lower(l.text), lower(?2)) > 0"
                             : "instr(l.text, ?2) > 0";
  } else if (through_index) {
    // The trigram table folds case and keeps no positions: the candidates
    // it gives are checked.
    sql += "line_text JOIN line l ON l.id = line_text.rowid"
           " JOIN recording r ON r.id = l.recording"
           " WHERE line_text MATCH ?1 AND ";
    sql += query.ignore_case ? "instr(lower(l.text), lower(?2)) > 0"
                             : "instr(l.text, ?2) > 0";
  } else {
    sql += "line l JOIN recording r ON r.id = l.recording WHERE ";
    if (query.regex) {
      sql += "trc_regexp(?3, l.text)";
    } else if (query.ignore_case) {
      sql += "instr(lower(l.text), lower(?2)) > 0";
    } else {
      sql += "instr(l.text, ?2) > 0";
    }
  }
  if (!query.input) sql += " AND l.typed = 0";
  // A line of uncertain time is the least time it can be, or whole hours
  // later: it is kept when one of those falls in the range (?5 is the end
  // of time without --until).
  if (query.has_since) {
    sql += " AND (coalesce(l.last_time, l.time) >= ?4 OR (l.certain IS NOT 1"
           " AND l.time + 3600 * (CAST((?4 - coalesce(l.last_time, l.time))"
           " / 3600 AS INTEGER) + (coalesce(l.last_time, l.time) + 3600 *"
           " CAST((?4 - coalesce(l.last_time, l.time)) / 3600 AS INTEGER)"
           " < ?4)) <= ?5))";
  }
  if (query.has_until) sql += " AND l.time <= ?5";
  if (!query.user.empty()) sql += " AND r.user = ?6";
  if (!query.host.empty()) sql += " AND r.host = ?7";
  if (!query.file_glob.empty()) sql += " AND r.path GLOB ?8";
  const int first_tag = 10;
  if (!query.tags.empty()) {
    sql += " AND l.tag IN (";
    for (std::size_t i = 0; i < query.tags.size(); ++i) {
      sql += (i ? ", ?" : "?") + std::to_string(first_tag + i);
    }
    sql += ")";
  }
  sql += " ORDER BY l.time, l.id";
  if (query.limit > 0 && !timed) sql += " LIMIT ?9";

  Statement search(db_, sql);
  if (!Prepared(&search, "search the index")) return false;
  if (through_index) search.Bind(1, TrigramQuery(query.pattern));
  search.Bind(2, query.pattern);
  search.Bind(3, &pattern, kPatternPointer);
  search.Bind(4, query.since);
  search.Bind(5, query.has_until ? query.until : 1e300);
  search.Bind(6, query.user);
  search.Bind(7, query.host);
  search.Bind(8, query.file_glob);
  search.Bind(9, static_cast<std::int64_t>(query.limit));
  for (std::size_t i = 0; i < query.tags.size(); ++i) {
    search.Bind(first_tag + static_cast<int>(i), query.tags[i]);
  }
  int result;
  long taken = 0;
  while ((result = search.Step()) == SQLITE_ROW) {
    SearchHit hit;
    hit.line_id = search.Int(0);
    hit.line.tag = search.Text(1);
    hit.line.typed = search.Int(2) != 0;
    hit.line.time = search.Real(3);
    hit.line.seconds = search.Real(4);
    hit.line.record = static_cast<long>(search.Int(5));
    hit.line.text = search.Text(6);
    hit.recording_id = search.Int(7);
    hit.host = search.Text(8);
    hit.path = search.Text(9);
    hit.start = search.Real(10);
    hit.gone = search.Int(11) != 0;
    hit.line.certain = search.Int(12) != 0;
    TakeMomentOfMatch(search.Text(13), pattern, &hit);
    if (timed && !WithinTimes(hit.line, query)) continue;
    if (!take(hit) || (query.limit > 0 && ++taken >= query.limit)) {
      return true;
    }
  }
  if (result == SQLITE_DONE) return true;
  if ((result & 0xFF) == SQLITE_ERROR && query.regex) {
    error_ = std::string("cannot search: ") + sqlite3_errmsg(db_);
    locked_ = false;
    return false;
  }
  return Failed("search the index", result);
}

bool SqliteIndex::Context(const SearchHit& hit, int before, int after,
                          const std::function<void(const IndexedLine&)>& take) {
  const std::string columns =
      "SELECT tag, typed, time, seconds, record, text, certain FROM line"
      " WHERE recording = ?1 AND tag = ?2 AND typed = ?3 AND id ";
  const std::string bounds =
      " AND id BETWEEN (SELECT first_line FROM recording WHERE id = ?1)"
      " AND (SELECT last_line FROM recording WHERE id = ?1)";
  Statement earlier(db_, columns + "< ?4" + bounds + " ORDER BY id DESC LIMIT ?5");
  Statement later(db_, columns + ">= ?4" + bounds + " ORDER BY id LIMIT ?5");
  if (!Prepared(&earlier, "read the index") ||
      !Prepared(&later, "read the index")) {
    return false;
  }
  std::vector<IndexedLine> lines;
  Statement* const both[] = {&earlier, &later};
  for (Statement* statement : both) {
    statement->Bind(1, hit.recording_id);
    statement->Bind(2, hit.line.tag);
    statement->Bind(3, static_cast<std::int64_t>(hit.line.typed ? 1 : 0));
    statement->Bind(4, hit.line_id);
    statement->Bind(5, static_cast<std::int64_t>(
                           statement == &earlier ? before : after + 1));
    std::vector<IndexedLine> found;
    while (statement->Step() == SQLITE_ROW) {
      IndexedLine line;
      line.tag = statement->Text(0);
      line.typed = statement->Int(1) != 0;
      line.time = statement->Real(2);
      line.seconds = statement->Real(3);
      line.record = static_cast<long>(statement->Int(4));
      line.text = statement->Text(5);
      line.certain = statement->Int(6) != 0;
      found.push_back(line);
    }
    if (statement->result() != SQLITE_DONE) {
      return Failed("read the index", statement->result());
    }
    if (statement == &earlier) {
      lines.assign(found.rbegin(), found.rend());
    } else {
      lines.insert(lines.end(), found.begin(), found.end());
    }
  }
  for (const IndexedLine& line : lines) take(line);
  return true;
}

}  // namespace

std::unique_ptr<IndexDatabase> OpenSqliteIndex(const std::string& path,
                                               IndexOpen how,
                                               std::string* error) {
  const bool written = how != IndexOpen::kExisting;
  const FileStatus status = StatusOf(path);
  std::string target;
  if (!status.exists && IsDanglingLink(path, &target)) {
    // Made through the link, the index would be made where the link's
    // maker chose: it is said instead.
    *error = "'" + path + "' is a link to '" + target +
             "', which is not there; give the index's own path";
    return nullptr;
  }
  if (!status.exists && !IsNothingThere(status.error)) {
    *error = "cannot open the index '" + path + "': " +
             std::strerror(status.error);
    return nullptr;
  }
  if (!status.exists) {
    if (how == IndexOpen::kExisting || how == IndexOpen::kChange) {
      *error = "no index at '" + path + "' (trc index makes one)";
      return nullptr;
    }
    int failure = 0;
    if (!CreatePrivateFile(path, &failure) && !IsAlreadyThere(failure)) {
      *error = "cannot make the index '" + path + "': " +
               std::strerror(failure);
      return nullptr;
    }
  } else if (!status.regular) {
    *error = "'" + path + "' is no file, so no index; it is left as it is";
    return nullptr;
  } else if (const int failure = OpeningError(path, written)) {
    *error = "cannot open the index '" + path + "'" +
             (written ? " to write it: " : ": ") + std::strerror(failure);
    return nullptr;
  }
  sqlite3* db = nullptr;
  const int result = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (result != SQLITE_OK) {
    *error = "cannot open the index '" + path + "': " +
             (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result));
    sqlite3_close_v2(db);
    return nullptr;
  }
  std::unique_ptr<SqliteIndex> index(new SqliteIndex(db, path));
  if (!index->Check(how)) {
    *error = index->error();
    return nullptr;
  }
  return std::unique_ptr<IndexDatabase>(index.release());
}

}  // namespace trc
