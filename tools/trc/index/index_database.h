// The index of what recordings' screens showed, behind one small interface
// that each database engine implements in a file of its own (SQLite's is
// sqlite_index.cpp). The interface speaks of recordings, lines and
// searches, never of SQL: each engine writes its own statements in its own
// dialect (full-text matching, regular expressions, upserts differ), and
// binds every value the user gives as data.
#ifndef TRC_INDEX_INDEX_DATABASE_H
#define TRC_INDEX_INDEX_DATABASE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trc {

// The schema this build writes and reads. A database of a higher version
// is refused, never changed; one of a lower version is upgraded by trc
// index. Version 2 keeps whether each line's time is certain; version 3
// when each part of a line first stood, and its text in NFC.
constexpr int kIndexSchemaVersion = 3;

// One recording as the index holds it. A recording is told apart by host
// and path while it exists, and by its fingerprint from the file that
// later takes its path (the ring's next turn, another machine's copy).
struct IndexedRecording {
  std::int64_t id = 0;  // the engine's; 0 before it is stored
  std::string host;
  std::string path;         // absolute
  std::string fingerprint;  // hex hash of the first fingerprint_length bytes
  std::int64_t fingerprint_length = 0;
  std::string identity;  // device and file number while it exists
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;  // modification time, ns since 1970 UTC
  std::string header;            // the header line, without its line feeds
  std::string version;           // TRVERSION
  int scrambling_flag = 0;
  std::string facts;  // "columns=80 rows=24 encoding=UTF-8" as replayed
  std::string user;   // who recorded it, where the recording says
  std::string tags;   // the tags of its records, comma-separated
  double start = 0;   // Unix time of its start
  double duration = 0;
  std::string damage;  // empty when sound, else what was met
  bool with_input = false;  // typed lines (S) were indexed too
  bool gone = false;        // the file at path is another now, or none
  std::int64_t indexed_at = 0;  // Unix time of the indexing
  std::int64_t lines = 0;       // lines stored (filled in by listings)
};

// Whether two rows name the file by the same first bytes: a file that has
// grown keeps them, the file that later takes its path has others.
bool BeganWithTheSameBytes(const IndexedRecording& a,
                           const IndexedRecording& b);

// Whether stored, found under the write lock, is the file now as it is or
// as it will be later: stored meanwhile by another indexer, so that now is
// not stored again.
bool StoredAsItIsOrLater(const IndexedRecording& stored,
                         const IndexedRecording& now);

// A part of a line and when it first stood: its first length bytes stood
// on the row from then on.
struct IndexedStep {
  std::size_t length = 0;
  double time = 0;     // Unix time, as IndexedLine's
  double seconds = 0;  // from the recording's start
  long record = 0;     // the entry of trc list that made it stand
  bool certain = true;
};

// One line of what a screen showed (or, typed, what was typed).
struct IndexedLine {
  std::string tag;
  bool typed = false;  // a line of typed input (S), not of the screen
  double time = 0;     // Unix time it appeared; the least it can be when
                       // not certain (whole hours may be missing from it)
  double seconds = 0;  // from the recording's start, as time
  bool certain = true;  // false also where an older index did not say
  long record = 0;     // the entry of trc list that produced it
  std::string text;    // UTF-8, in NFC as stored
  // When each part of the text first stood, the first at time, growing to
  // the whole text; empty for a line that stood whole at once (and typed
  // lines).
  std::vector<IndexedStep> steps;
};

struct SearchQuery {
  std::string pattern;  // UTF-8, data: never part of a statement
  bool regex = false;   // a regular expression in RE2's syntax
  bool ignore_case = false;
  std::vector<std::string> tags;  // any of them; empty: all
  bool has_since = false;
  double since = 0;  // Unix times
  bool has_until = false;
  double until = 0;
  std::string user;       // empty: any
  std::string host;       // empty: any
  std::string file_glob;  // a shell pattern of the path; empty: any
  bool input = false;     // typed lines as well as screen lines
  long limit = 0;         // 0: no limit
};

// A line found, with what it is a line of. Its line's time, seconds,
// record and certainty are the hit's moment: when the row first held the
// text its match ends with.
struct SearchHit {
  std::int64_t line_id = 0;
  IndexedLine line;
  double line_time = 0;  // the line's own time and record, as stored
  long line_record = 0;
  std::int64_t recording_id = 0;
  std::string host;
  std::string path;
  double start = 0;
  bool gone = false;
};

class IndexDatabase {
 public:
  virtual ~IndexDatabase() = default;

  // What went wrong last, in a line, for "trc index: ...".
  virtual const std::string& error() const = 0;
  // True when the last failure was another writer holding the database
  // past the wait.
  virtual bool locked() const = 0;
  // True when the last Begin failed because another indexer has stored
  // the file as it is now (or later) since it was looked up: nothing was
  // begun, and the file counts as unchanged.
  virtual bool already_indexed() const { return false; }

  // The present recording of host and path (not gone); *found false when
  // there is none.
  virtual bool FindRecording(const std::string& host, const std::string& path,
                             IndexedRecording* recording, bool* found) = 0;

  // Stores a recording and its lines in one transaction, opened by Begin
  // and made durable by Commit; until then nothing of it is seen, and an
  // interrupted run leaves the index as it was. replaced is the id of the
  // recording this one takes the place of: its rows go when keep_replaced
  // is false (the same file, grown) and are marked gone otherwise (another
  // file at the path, kept as evidence).
  virtual bool Begin(const IndexedRecording& recording, std::int64_t replaced,
                     bool keep_replaced) = 0;
  virtual bool AddLine(const IndexedLine& line) = 0;
  // finished: the recording as reading its lines found it (tags, facts,
  // start, duration, damage), stored with them.
  virtual bool Commit(const IndexedRecording& finished) = 0;
  virtual void Rollback() = 0;

  // Marks a recording gone: its file is no longer there.
  virtual bool MarkGone(std::int64_t id) = 0;

  // Every recording, ordered by host and path, then newest first.
  virtual bool ListRecordings(
      const std::function<bool(const IndexedRecording&)>& take) = 0;
  // Drops every recording of host and path, present or gone; *count gets
  // how many.
  virtual bool Forget(const std::string& host, const std::string& path,
                      long* count) = 0;
  // Drops every recording marked gone.
  virtual bool Prune(long* count) = 0;

  // The lines that match, in the order they appeared, each handed to take
  // until it returns false or the limit is reached; the pattern is
  // compared in NFC, and each hit carries its moment (SearchHit), by which
  // --since and --until take it.
  virtual bool Search(const SearchQuery& query,
                      const std::function<bool(const SearchHit&)>& take) = 0;
  // The lines of the same recording, tag and kind just before and after a
  // hit, in order (the hit itself included), for -C.
  virtual bool Context(const SearchHit& hit, int before, int after,
                       const std::function<void(const IndexedLine&)>& take) = 0;
};

// How an index is opened.
enum class IndexOpen {
  kCreate,    // made when missing (trc index), readable by its owner only
  kExisting,  // must exist (trc search, trc index --list)
  kChange,    // must exist, and is written (trc index --forget, --prune)
  kInit,      // trc index --init: the schema made or upgraded
};

// Opens the index at location with the engine it names (a path: SQLite;
// a connection string or postgresql:// address: PostgreSQL).
// Null with a one-line reason in *error: missing, not an index, damaged,
// of a newer schema, locked, open to others. Nothing that exists is ever
// overwritten; an index to be written is checked whole first.
std::unique_ptr<IndexDatabase> OpenIndexDatabase(const std::string& location,
                                                 IndexOpen how,
                                                 std::string* error);

// The engines, one file each.
std::unique_ptr<IndexDatabase> OpenSqliteIndex(const std::string& path,
                                               IndexOpen how,
                                               std::string* error);
// A server's index, when trc is built with libpq.
std::unique_ptr<IndexDatabase> OpenPostgresIndex(const std::string& location,
                                                 IndexOpen how,
                                                 std::string* error);
// True when location is a connection string ("service=trlog",
// "host=... dbname=...") or an address ("postgresql://host/db").
bool IsPostgresLocation(const std::string& location);

}  // namespace trc

#endif  // TRC_INDEX_INDEX_DATABASE_H
