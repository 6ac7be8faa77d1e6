// The index on a PostgreSQL server, for a team: many trc index processes
// on many machines write into one database, reviewers search it. The
// tables live in the schema "trc"; a pg_trgm GIN index over the lines'
// text finds substrings through LIKE and ILIKE; regular expressions are
// decided by trc itself (RE2, as with SQLite) on the lines the server
// hands it. Every value from the user is a parameter of its statement,
// never part of it. Writers take an advisory lock per host and path for
// the transaction of a file, so two indexers never store one file twice;
// a unique index over the present recording of a host and path backs that
// up.
// Divisions: texts; the schema; the connection; opening; storing;
// listing; searching.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "index/index_database.h"
#include "index/libpq_functions.h"
#include "index/search_pattern.h"

namespace trc {
namespace {

// ---- Texts ----------------------------------------------------------------

// text as valid UTF-8 without NULs, which the server refuses: each byte
// that begins no character is given as U+FFFD.
std::string ValidUtf8(const std::string& text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto length_at = [&](std::size_t at) -> std::size_t {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == 0) return 0;
    if (c < 0x80) return 1;
    std::size_t length = 0;
    unsigned int least = 0;
    if ((c & 0xE0) == 0xC0) length = 2, least = 0x80;
    else if ((c & 0xF0) == 0xE0) length = 3, least = 0x800;
    else if ((c & 0xF8) == 0xF0) length = 4, least = 0x10000;
    else return 0;
    if (at + length > n) return 0;
    unsigned int code = c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[at + k]);
      if ((next & 0xC0) != 0x80) return 0;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return 0;
    }
    return length;
  };
  for (; i < n; i += length_at(i)) {
    if (length_at(i) == 0) break;
  }
  if (i == n) return text;
  std::string valid = text.substr(0, i);
  while (i < n) {
    const std::size_t length = length_at(i);
    if (length == 0) {
      valid += "\xEF\xBF\xBD";
      ++i;
    } else {
      valid.append(text, i, length);
      i += length;
    }
  }
  return valid;
}

// pattern as a LIKE pattern of lines that hold it: its own %, _ and the
// escape character taken literally.
std::string LikePatternOf(const std::string& pattern) {
  std::string like = "%";
  for (char c : pattern) {
    if (c == '%' || c == '_' || c == '\\') like += '\\';
    like += c;
  }
  return like + "%";
}

// A shell pattern (* ? [...], as SQLite's GLOB reads it) as an anchored
// regular expression of the server's: everything else literal.
std::string RegexOfGlob(const std::string& glob) {
  static const char kSpecial[] = ".^$|()+{}[]*?\\";
  std::string regex = "^";
  for (std::size_t i = 0; i < glob.size(); ++i) {
    const char c = glob[i];
    if (c == '*') {
      regex += ".*";
    } else if (c == '?') {
      regex += '.';
    } else if (c == '[') {
      std::size_t end = i + 1;
      if (end < glob.size() && glob[end] == '^') ++end;
      if (end < glob.size() && glob[end] == ']') ++end;
      while (end < glob.size() && glob[end] != ']') ++end;
      if (end >= glob.size()) {
        regex += "\\[";
        continue;
      }
      regex += '[';
      std::size_t k = i + 1;
      if (glob[k] == '^') {
        regex += '^';
        ++k;
      }
      for (; k < end; ++k) {
        if (glob[k] == '\\' || glob[k] == '[') regex += '\\';
        regex += glob[k];
      }
      regex += ']';
      i = end;
    } else {
      if (std::strchr(kSpecial, c) != nullptr) regex += '\\';
      regex += c;
    }
  }
  return regex + "$";
}

// A message of libpq's on one line, without its line feed.
std::string OneLine(const char* message) {
  std::string line;
  bool space = false;
  for (const char* p = message != nullptr ? message : ""; *p != '\0'; ++p) {
    if (*p == '\n' || *p == '\t' || *p == '\r') {
      space = !line.empty();
      continue;
    }
    if (space) line += ' ';
    space = false;
    line += *p;
  }
  return line.empty() ? "no reason given" : line;
}

// A line of COPY's text format: tab between fields, the escape character,
// tabs and line ends within a field escaped.
void AppendCopyField(const std::string& field, std::string* row) {
  for (char c : field) {
    switch (c) {
      case '\\': *row += "\\\\"; break;
      case '\t': *row += "\\t"; break;
      case '\n': *row += "\\n"; break;
      case '\r': *row += "\\r"; break;
      default: *row += c;
    }
  }
}

std::string NumberText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// ---- The schema -----------------------------------------------------------

// The schema this build writes and reads on a server; a database of a
// higher one is refused.
constexpr int kPostgresSchemaVersion = 2;

// The first key of trc's advisory locks ("trc" in ASCII): the second is
// a hash of host and path, or 0 for the schema's own changes.
constexpr int kLockSpace = 0x747263;

// The steps that bring the schema from version n to n + 1, step n - 1
// after the first; %s is where pg_trgm's operator classes are. A
// recording's row is written when its lines are all in (an indexer only
// adds); a file that grew leaves its old row superseded (hidden) and one
// another file took the place of leaves it gone, until --prune. Lines are
// found by their recording and id alone (no key of their own, no foreign
// key: their recording's row is written in their transaction, and the
// checks would cost a fifth of the indexing).
const char* const kSchemaSteps[] = {
    "CREATE TABLE trc.meta (version integer NOT NULL);"
    "INSERT INTO trc.meta VALUES (0);"
    "CREATE SEQUENCE trc.recording_id;"
    "CREATE TABLE trc.recording ("
    " id bigint PRIMARY KEY DEFAULT nextval('trc.recording_id'),"
    " host text NOT NULL, path text NOT NULL,"
    " fingerprint text NOT NULL, fingerprint_length bigint NOT NULL,"
    " identity text NOT NULL, size bigint NOT NULL,"
    " modified_ns bigint NOT NULL, header text NOT NULL,"
    " version text NOT NULL, scrambling_flag integer NOT NULL,"
    " facts text NOT NULL, \"user\" text NOT NULL, tags text NOT NULL,"
    " start double precision NOT NULL, duration double precision NOT NULL,"
    " damage text NOT NULL, with_input boolean NOT NULL,"
    " gone boolean NOT NULL DEFAULT false, superseded_by bigint,"
    " indexed_at bigint NOT NULL, lines bigint NOT NULL);"
    "ALTER SEQUENCE trc.recording_id OWNED BY trc.recording.id;"
    "CREATE UNIQUE INDEX recording_present ON trc.recording (host, path)"
    " WHERE NOT gone AND superseded_by IS NULL;"
    "CREATE TABLE trc.line ("
    " id bigint GENERATED ALWAYS AS IDENTITY,"
    " recording bigint NOT NULL,"
    " tag text NOT NULL, typed boolean NOT NULL,"
    " time double precision NOT NULL, seconds double precision NOT NULL,"
    " record bigint NOT NULL, text text NOT NULL);"
    "CREATE INDEX line_of_recording ON trc.line (recording, id);"
    "CREATE INDEX line_text ON trc.line USING gin (text %s.gin_trgm_ops);",
    // Whether a line's time is certain; the lines stored before do not
    // say, and count as uncertain (null).
    "ALTER TABLE trc.line ADD COLUMN certain boolean;",
};

const char kRecordingColumns[] =
    "id, host, path, fingerprint, fingerprint_length, identity, size,"
    " modified_ns, header, version, scrambling_flag, facts, \"user\", tags,"
    " start, duration, damage, with_input, gone, indexed_at, lines";

// ---- The connection -------------------------------------------------------

// A result of libpq's, cleared when it goes.
class Result {
 public:
  explicit Result(PGresult* result = nullptr) : result_(result) {}
  ~Result() { Libpq().PQclear(result_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  void Reset(PGresult* result) {
    Libpq().PQclear(result_);
    result_ = result;
  }

  PGresult* get() const { return result_; }
  ExecStatusType status() const { return Libpq().PQresultStatus(result_); }
  int rows() const { return Libpq().PQntuples(result_); }
  std::string Text(int row, int column) const {
    return std::string(Libpq().PQgetvalue(result_, row, column),
                       Libpq().PQgetlength(result_, row, column));
  }
  bool Null(int row, int column) const {
    return Libpq().PQgetisnull(result_, row, column) != 0;
  }
  std::int64_t Int(int row, int column) const {
    return std::strtoll(Libpq().PQgetvalue(result_, row, column), nullptr, 10);
  }
  double Real(int row, int column) const {
    return std::strtod(Libpq().PQgetvalue(result_, row, column), nullptr);
  }
  bool Bool(int row, int column) const {
    return Libpq().PQgetvalue(result_, row, column)[0] == 't';
  }
  std::string State() const {
    const char* state = Libpq().PQresultErrorField(result_, PG_DIAG_SQLSTATE);
    return state != nullptr ? state : "";
  }

 private:
  PGresult* result_;
};

IndexedRecording RecordingOf(const Result& row, int at) {
  IndexedRecording r;
  r.id = row.Int(at, 0);
  r.host = row.Text(at, 1);
  r.path = row.Text(at, 2);
  r.fingerprint = row.Text(at, 3);
  r.fingerprint_length = row.Int(at, 4);
  r.identity = row.Text(at, 5);
  r.size = row.Int(at, 6);
  r.modified_ns = row.Int(at, 7);
  r.header = row.Text(at, 8);
  r.version = row.Text(at, 9);
  r.scrambling_flag = static_cast<int>(row.Int(at, 10));
  r.facts = row.Text(at, 11);
  r.user = row.Text(at, 12);
  r.tags = row.Text(at, 13);
  r.start = row.Real(at, 14);
  r.duration = row.Real(at, 15);
  r.damage = row.Text(at, 16);
  r.with_input = row.Bool(at, 17);
  r.gone = row.Bool(at, 18);
  r.indexed_at = row.Int(at, 19);
  r.lines = row.Int(at, 20);
  return r;
}

// The parameters of one statement, as texts.
class Parameters {
 public:
  Parameters& Add(const std::string& text) {
    texts_.push_back(ValidUtf8(text));
    return *this;
  }
  Parameters& Add(std::int64_t value) {
    texts_.push_back(std::to_string(value));
    return *this;
  }
  Parameters& Add(double value) {
    texts_.push_back(NumberText(value));
    return *this;
  }
  Parameters& Add(bool value) {
    texts_.push_back(value ? "true" : "false");
    return *this;
  }
  int count() const { return static_cast<int>(texts_.size()); }
  const char* const* values() {
    pointers_.clear();
    for (const std::string& text : texts_) pointers_.push_back(text.c_str());
    return pointers_.data();
  }

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> pointers_;
};

// ---- The engine -----------------------------------------------------------

class PostgresIndex : public IndexDatabase {
 public:
  PostgresIndex(PGconn* connection, const std::string& location)
      : connection_(connection), location_(location) {}
  ~PostgresIndex() override {
    if (in_transaction_) Rollback();
    Libpq().PQfinish(connection_);
  }

  const std::string& error() const override { return error_; }
  bool locked() const override { return false; }
  bool already_indexed() const override { return already_indexed_; }

  // Makes or upgrades the schema (init), or checks that it is there and
  // not newer than this trc.
  bool Check(bool init);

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
  bool Context(const SearchHit& hit, int before, int after,
               const std::function<void(const IndexedLine&)>& take) override;

 private:
  // Runs sql with parameters into *result; false with error() set, saying
  // what was being done, when it did not succeed.
  bool Run(const std::string& sql, Parameters* parameters, const char* doing,
           Result* result);
  // Runs statements with no parameters (several, separated by ';').
  bool Run(const std::string& sql, const char* doing) {
    Result result(Libpq().PQexec(connection_, sql.c_str()));
    return result.status() == PGRES_COMMAND_OK ||
           result.status() == PGRES_TUPLES_OK || Failed(doing, &result);
  }
  bool Failed(const char* doing, const Result* result);
  bool ConnectionLost(const Result* result);
  bool LockPlace(const std::string& host, const std::string& path);
  bool FlushCopy();
  bool EndCopy(const char* failure);
  bool LoadHost(const std::string& host);

  PGconn* connection_;
  std::string location_;
  std::string error_;
  bool already_indexed_ = false;
  bool in_transaction_ = false;
  bool copying_ = false;
  std::string copy_buffer_;
  IndexedRecording row_;
  std::int64_t lines_ = 0;
  // The present recordings of the hosts asked about, by path: read once,
  // since the lock taken in Begin decides again what is there.
  std::map<std::string, std::map<std::string, IndexedRecording>> known_;
};

// Whether a failure came from losing the server. libpq marks the connection
// bad only once it reads the end of it: a write that met a closed socket
// fails first with the connection still "OK", so a failure that carries no
// error of the server's (no SQLSTATE) has libpq read what is left.
bool PostgresIndex::ConnectionLost(const Result* result) {
  if (Libpq().PQstatus(connection_) == CONNECTION_BAD) return true;
  const std::string state = result != nullptr ? result->State() : "";
  if (!state.empty()) {
    // Class 08, connection exceptions; 57P01-57P03, the server shutting
    // down or not yet taking connections.
    return state.compare(0, 2, "08") == 0 || state == "57P01" ||
           state == "57P02" || state == "57P03";
  }
  Libpq().PQconsumeInput(connection_);
  return Libpq().PQstatus(connection_) == CONNECTION_BAD;
}

bool PostgresIndex::Failed(const char* doing, const Result* result) {
  const std::string message =
      OneLine(result != nullptr && result->get() != nullptr
                  ? Libpq().PQresultErrorMessage(result->get())
                  : Libpq().PQerrorMessage(connection_));
  if (ConnectionLost(result)) {
    error_ = std::string("cannot ") + doing + " at '" + location_ +
             "': the connection to the server was lost (" + message +
             "); what was not committed is not stored, and the next run "
             "goes on from there";
  } else if (result != nullptr && result->State() == "42501") {
    error_ = std::string("cannot ") + doing + " at '" + location_ +
             "': this role may not (" + message + ")";
  } else {
    error_ = std::string("cannot ") + doing + " at '" + location_ +
             "': " + message;
  }
  return false;
}

bool PostgresIndex::Run(const std::string& sql, Parameters* parameters,
                        const char* doing, Result* result) {
  result->Reset(Libpq().PQexecParams(connection_, sql.c_str(), parameters->count(),
                             nullptr, parameters->values(), nullptr, nullptr,
                             0));
  const ExecStatusType status = result->status();
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ||
      status == PGRES_COPY_IN) {
    return true;
  }
  return Failed(doing, result);
}

// ---- Opening --------------------------------------------------------------

bool PostgresIndex::Check(bool init) {
  Result result;
  Parameters none;
  if (!Run("SELECT current_setting('server_encoding'),"
           " to_regclass('trc.meta') IS NOT NULL",
           &none, "read the index", &result)) {
    return false;
  }
  const bool made = result.Bool(0, 1);
  if (result.Text(0, 0) != "UTF8") {
    error_ = "the database at '" + location_ + "' is of encoding " +
             result.Text(0, 0) +
             ", not UTF8: the index needs a database made with ENCODING "
             "'UTF8'";
    return false;
  }
  int version = 0;
  if (made) {
    if (!Run("SELECT max(version) FROM trc.meta", &none, "read the index",
             &result)) {
      return false;
    }
    version = static_cast<int>(result.Int(0, 0));
  }
  if (version > kPostgresSchemaVersion) {
    error_ = "the index at '" + location_ + "' has schema " +
             std::to_string(version) + ", newer than this trc reads (" +
             std::to_string(kPostgresSchemaVersion) +
             "); it is left as it is: use a newer trc";
    return false;
  }
  if (!init) {
    if (version == kPostgresSchemaVersion) return true;
    error_ = made ? "the index at '" + location_ + "' has schema " +
                        std::to_string(version) + ", older than this trc's (" +
                        std::to_string(kPostgresSchemaVersion) +
                        "): upgrade it with trc index --db '" + location_ +
                        "' --init"
                  : "the database at '" + location_ +
                        "' holds no index of trc: make it with trc index "
                        "--db '" + location_ + "' --init";
    return false;
  }

  // One --init at a time changes the schema, in one transaction.
  if (!Run("BEGIN", "make the index") ||
      !Run("SELECT pg_advisory_xact_lock(" + std::to_string(kLockSpace) +
               ", 0)",
           "make the index") ||
      !Run("CREATE SCHEMA IF NOT EXISTS trc", "make the index") ||
      !Run("CREATE EXTENSION IF NOT EXISTS pg_trgm", "make the index") ||
      !Run("SELECT quote_ident(n.nspname), to_regclass('trc.meta') IS NOT NULL"
           " FROM pg_extension e JOIN pg_namespace n"
           " ON n.oid = e.extnamespace WHERE e.extname = 'pg_trgm'",
           &none, "make the index", &result)) {
    Run("ROLLBACK", "make the index");
    return false;
  }
  const std::string trigrams = result.Text(0, 0);
  version = 0;
  if (result.Bool(0, 1)) {
    if (!Run("SELECT max(version) FROM trc.meta", &none, "read the index",
             &result)) {
      Run("ROLLBACK", "make the index");
      return false;
    }
    version = static_cast<int>(result.Int(0, 0));
  }
  for (; version < kPostgresSchemaVersion; ++version) {
    std::string step = kSchemaSteps[version];
    const std::size_t at = step.find("%s");
    if (at != std::string::npos) step.replace(at, 2, trigrams);
    if (!Run(step, "make the index") ||
        !Run("UPDATE trc.meta SET version = " + std::to_string(version + 1),
             "make the index")) {
      Run("ROLLBACK", "make the index");
      return false;
    }
  }
  return Run("COMMIT", "make the index");
}

// ---- Storing --------------------------------------------------------------

bool PostgresIndex::LoadHost(const std::string& host) {
  Parameters parameters;
  parameters.Add(host);
  Result result;
  if (!Run(std::string("SELECT ") + kRecordingColumns +
               " FROM trc.recording WHERE host = $1 AND NOT gone"
               " AND superseded_by IS NULL",
           &parameters, "read the index", &result)) {
    return false;
  }
  std::map<std::string, IndexedRecording>& paths = known_[ValidUtf8(host)];
  for (int i = 0; i < result.rows(); ++i) {
    IndexedRecording r = RecordingOf(result, i);
    paths[r.path] = r;
  }
  return true;
}

bool PostgresIndex::FindRecording(const std::string& host,
                                  const std::string& path,
                                  IndexedRecording* recording, bool* found) {
  *found = false;
  if (known_.count(ValidUtf8(host)) == 0 && !LoadHost(host)) return false;
  const auto& paths = known_[ValidUtf8(host)];
  const auto at = paths.find(ValidUtf8(path));
  if (at != paths.end()) {
    *recording = at->second;
    *found = true;
  }
  return true;
}

bool PostgresIndex::LockPlace(const std::string& host,
                              const std::string& path) {
  Parameters parameters;
  parameters.Add(host).Add(path);
  Result result;
  return Run("SELECT pg_advisory_xact_lock(" + std::to_string(kLockSpace) +
                 ", hashtext($1 || E'\\n' || $2))",
             &parameters, "write the index", &result);
}

bool PostgresIndex::Begin(const IndexedRecording& r, std::int64_t replaced,
                          bool keep_replaced) {
  already_indexed_ = false;
  if (!Run("BEGIN", "write the index")) return false;
  in_transaction_ = true;
  // Another indexer may have stored this file since it was looked up:
  // under the lock, what is there now decides.
  Parameters place;
  place.Add(r.host).Add(r.path);
  Result now;
  if (!LockPlace(r.host, r.path) ||
      !Run(std::string("SELECT ") + kRecordingColumns +
               " FROM trc.recording WHERE host = $1 AND path = $2"
               " AND NOT gone AND superseded_by IS NULL",
           &place, "write the index", &now)) {
    Rollback();
    return false;
  }
  Result id;
  Parameters none;
  if (!Run("SELECT nextval('trc.recording_id')", &none, "write the index",
           &id)) {
    Rollback();
    return false;
  }
  row_ = r;
  row_.id = id.Int(0, 0);
  lines_ = 0;
  if (now.rows() > 0) {
    const IndexedRecording there = RecordingOf(now, 0);
    bool keep = keep_replaced;
    if (there.id != replaced) {
      if (StoredAsItIsOrLater(there, r)) {
        Rollback();
        already_indexed_ = true;
        error_ = "'" + r.path + "' was indexed by another trc index";
        return false;
      }
      // The bytes it began with tell a grown file from another one.
      keep = !BeganWithTheSameBytes(there, r);
    }
    Parameters which;
    which.Add(there.id);
    if (!keep) which.Add(row_.id);
    Result changed;
    if (!Run(keep ? "UPDATE trc.recording SET gone = true WHERE id = $1"
                  : "UPDATE trc.recording SET superseded_by = $2 WHERE id = $1",
             &which, "write the index", &changed)) {
      Rollback();
      return false;
    }
  }
  Result copy;
  if (!Run("COPY trc.line (recording, tag, typed, time, seconds, record,"
           " text, certain) FROM STDIN",
           &none, "write the index", &copy)) {
    Rollback();
    return false;
  }
  copying_ = true;
  copy_buffer_.clear();
  return true;
}

bool PostgresIndex::FlushCopy() {
  if (copy_buffer_.empty()) return true;
  const int sent = Libpq().PQputCopyData(connection_, copy_buffer_.data(),
                                 static_cast<int>(copy_buffer_.size()));
  copy_buffer_.clear();
  return sent == 1 || Failed("write the index", nullptr);
}

// Ends the COPY of lines: completed when failure is null, else abandoned
// with that reason.
bool PostgresIndex::EndCopy(const char* failure) {
  if (!copying_) return true;
  copying_ = false;
  bool ok = failure != nullptr || FlushCopy();
  copy_buffer_.clear();
  if (Libpq().PQputCopyEnd(connection_, ok ? failure : "abandoned") != 1) {
    ok = false;
    if (failure == nullptr) Failed("write the index", nullptr);
  }
  for (PGresult* next; (next = Libpq().PQgetResult(connection_)) != nullptr;) {
    Result result(next);
    if (result.status() != PGRES_COMMAND_OK && failure == nullptr && ok) {
      ok = false;
      Failed("write the index", &result);
    }
  }
  return ok && failure == nullptr;
}

bool PostgresIndex::AddLine(const IndexedLine& line) {
  std::string& row = copy_buffer_;
  row += std::to_string(row_.id);
  row += '\t';
  AppendCopyField(ValidUtf8(line.tag), &row);
  row += line.typed ? "\tt\t" : "\tf\t";
  row += NumberText(line.time);
  row += '\t';
  row += NumberText(line.seconds);
  row += '\t';
  row += std::to_string(line.record);
  row += '\t';
  AppendCopyField(ValidUtf8(line.text), &row);
  row += line.certain ? "\tt\n" : "\tf\n";
  ++lines_;
  return copy_buffer_.size() < 262144 || FlushCopy();
}

bool PostgresIndex::Commit(const IndexedRecording& finished) {
  if (!EndCopy(nullptr)) {
    Rollback();
    return false;
  }
  IndexedRecording& r = row_;
  r.facts = finished.facts;
  r.tags = finished.tags;
  r.start = finished.start;
  r.duration = finished.duration;
  r.damage = finished.damage;
  Parameters values;
  values.Add(r.id).Add(r.host).Add(r.path).Add(r.fingerprint)
      .Add(r.fingerprint_length).Add(r.identity).Add(r.size)
      .Add(r.modified_ns).Add(r.header).Add(r.version)
      .Add(static_cast<std::int64_t>(r.scrambling_flag)).Add(r.facts)
      .Add(r.user).Add(r.tags).Add(r.start).Add(r.duration).Add(r.damage)
      .Add(r.with_input).Add(r.indexed_at).Add(lines_);
  Result inserted;
  if (!Run("INSERT INTO trc.recording (id, host, path, fingerprint,"
           " fingerprint_length, identity, size, modified_ns, header, version,"
           " scrambling_flag, facts, \"user\", tags, start, duration, damage,"
           " with_input, indexed_at, lines) VALUES ($1, $2, $3, $4, $5, $6,"
           " $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19,"
           " $20)",
           &values, "write the index", &inserted) ||
      !Run("COMMIT", "write the index")) {
    Rollback();
    return false;
  }
  in_transaction_ = false;
  r.lines = lines_;
  known_[ValidUtf8(r.host)][ValidUtf8(r.path)] = r;
  return true;
}

void PostgresIndex::Rollback() {
  EndCopy("rolled back");
  if (in_transaction_ && Libpq().PQstatus(connection_) == CONNECTION_OK) {
    Result result(Libpq().PQexec(connection_, "ROLLBACK"));
  }
  in_transaction_ = false;
}

bool PostgresIndex::MarkGone(std::int64_t id) {
  Parameters parameters;
  parameters.Add(id);
  Result result;
  if (!Run("UPDATE trc.recording SET gone = true WHERE id = $1", &parameters,
           "write the index", &result)) {
    return false;
  }
  for (auto& host : known_) {
    for (auto at = host.second.begin(); at != host.second.end(); ++at) {
      if (at->second.id == id) {
        host.second.erase(at);
        return true;
      }
    }
  }
  return true;
}

// ---- Listing --------------------------------------------------------------

bool PostgresIndex::ListRecordings(
    const std::function<bool(const IndexedRecording&)>& take) {
  Parameters none;
  Result result;
  if (!Run(std::string("SELECT ") + kRecordingColumns +
               " FROM trc.recording WHERE superseded_by IS NULL"
               " ORDER BY host COLLATE \"C\", path COLLATE \"C\", gone,"
               " id DESC",
           &none, "read the index", &result)) {
    return false;
  }
  for (int i = 0; i < result.rows(); ++i) {
    if (!take(RecordingOf(result, i))) break;
  }
  return true;
}

bool PostgresIndex::Forget(const std::string& host, const std::string& path,
                           long* count) {
  *count = 0;
  Parameters parameters;
  parameters.Add(host).Add(path);
  Result result;
  if (!Run("BEGIN", "write the index")) return false;
  in_transaction_ = true;
  if (!LockPlace(host, path) ||
      !Run("WITH dropped AS (DELETE FROM trc.recording WHERE host = $1"
           " AND path = $2 RETURNING id, superseded_by IS NULL AS present),"
           " lines AS (DELETE FROM trc.line WHERE recording IN"
           " (SELECT id FROM dropped)) SELECT present FROM dropped",
           &parameters, "write the index", &result)) {
    Rollback();
    return false;
  }
  for (int i = 0; i < result.rows(); ++i) *count += result.Bool(i, 0);
  if (!Run("COMMIT", "write the index")) {
    Rollback();
    return false;
  }
  in_transaction_ = false;
  return true;
}

bool PostgresIndex::Prune(long* count) {
  *count = 0;
  Parameters none;
  Result result;
  if (!Run("WITH dropped AS (DELETE FROM trc.recording WHERE gone"
           " OR superseded_by IS NOT NULL RETURNING id,"
           " superseded_by IS NULL AS gone), lines AS (DELETE FROM trc.line"
           " WHERE recording IN (SELECT id FROM dropped))"
           " SELECT gone FROM dropped",
           &none, "write the index", &result)) {
    return false;
  }
  for (int i = 0; i < result.rows(); ++i) *count += result.Bool(i, 0);
  return true;
}

// ---- Searching ------------------------------------------------------------

bool PostgresIndex::Search(const SearchQuery& query,
                           const std::function<bool(const SearchHit&)>& take) {
  // PostgreSQL's own ~ is another dialect: the server hands every line the
  // other conditions leave, and RE2 decides.
  SearchPattern pattern;
  std::string refusal;
  if (!pattern.Prepare(query, &refusal)) {
    error_ = "cannot search: " + refusal;
    return false;
  }
  // The statement is made of fixed pieces; what the user gave is bound.
  Parameters parameters;
  std::string sql =
      "SELECT l.id, l.tag, l.typed, l.time, l.seconds, l.record, l.text,"
      " r.id, r.host, r.path, r.start, r.gone, l.certain FROM trc.line l"
      " JOIN trc.recording r ON r.id = l.recording"
      " WHERE r.superseded_by IS NULL";
  auto next = [&parameters]() {
    return "$" + std::to_string(parameters.count());
  };
  if (!query.regex) {
    parameters.Add(LikePatternOf(query.pattern));
    const std::string like = next();
    sql += (query.ignore_case ? " AND l.text ILIKE " : " AND l.text LIKE ") +
           like;
    // ILIKE folds every letter the server's locale folds; -i folds ASCII
    // letters only, as SQLite does: ILIKE narrows (through the index), the
    // texts with ASCII letters folded decide.
    if (query.ignore_case) {
      static const char kFolded[] =
          "'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')";
      sql += std::string(" AND translate(l.text, ") + kFolded +
             " LIKE translate(" + like + ", " + kFolded;
    }
  }
  if (!query.input) sql += " AND NOT l.typed";
  // A line of uncertain time is the least time it can be, or whole hours
  // later: it is kept when one of those falls in the range.
  if (query.has_since) {
    parameters.Add(query.since);
    const std::string since = next() + "::double precision";
    parameters.Add(query.has_until ? query.until : 1e300);
    const std::string until = next() + "::double precision";
    sql += " AND (l.time >= " + since +
           " OR (l.certain IS NOT TRUE AND l.time + 3600 * ceil((" + since +
           " - l.time) / 3600) <= " + until + "))";
  }
  if (query.has_until) {
    parameters.Add(query.until);
    sql += " AND l.time <= " + next() + "::double precision";
  }
  if (!query.user.empty()) {
    parameters.Add(query.user);
    sql += " AND r.\"user\" = " + next();
  }
  if (!query.host.empty()) {
    parameters.Add(query.host);
    sql += " AND r.host = " + next();
  }
  if (!query.file_glob.empty()) {
    parameters.Add(RegexOfGlob(query.file_glob));
    sql += " AND r.path ~ " + next();
  }
  if (!query.tags.empty()) {
    sql += " AND l.tag IN (";
    for (std::size_t i = 0; i < query.tags.size(); ++i) {
      parameters.Add(query.tags[i]);
      sql += (i ? ", " : "") + next();
    }
    sql += ")";
  }
  sql += " ORDER BY l.time, l.id";
  if (query.limit > 0 && !query.regex) {
    parameters.Add(static_cast<std::int64_t>(query.limit));
    sql += " LIMIT " + next() + "::bigint";
  }

  // Rows one at a time, so that a search of many hits holds one.
  if (Libpq().PQsendQueryParams(connection_, sql.c_str(), parameters.count(), nullptr,
                        parameters.values(), nullptr, nullptr, 0) != 1) {
    return Failed("search the index", nullptr);
  }
  Libpq().PQsetSingleRowMode(connection_);
  bool ok = true;
  bool taking = true;
  long taken = 0;
  for (PGresult* next_result; (next_result = Libpq().PQgetResult(connection_)) != nullptr;) {
    Result result(next_result);
    if (result.status() == PGRES_TUPLES_OK) continue;
    if (result.status() != PGRES_SINGLE_TUPLE) {
      if (ok && taking) ok = Failed("search the index", &result);
      continue;
    }
    if (!taking) continue;
    SearchHit hit;
    hit.line_id = result.Int(0, 0);
    hit.line.tag = result.Text(0, 1);
    hit.line.typed = result.Bool(0, 2);
    hit.line.time = result.Real(0, 3);
    hit.line.seconds = result.Real(0, 4);
    hit.line.record = static_cast<long>(result.Int(0, 5));
    hit.line.text = result.Text(0, 6);
    if (query.regex &&
        !pattern.Found(hit.line.text.data(), hit.line.text.size())) {
      continue;
    }
    hit.recording_id = result.Int(0, 7);
    hit.host = result.Text(0, 8);
    hit.path = result.Text(0, 9);
    hit.start = result.Real(0, 10);
    hit.gone = result.Bool(0, 11);
    hit.line.certain = result.Bool(0, 12);
    ++taken;
    if (!take(hit) ||
        (query.regex && query.limit > 0 && taken >= query.limit)) {
      // The rest is not wanted: the server is asked to stop sending it.
      taking = false;
      PGcancel* cancel = Libpq().PQgetCancel(connection_);
      if (cancel != nullptr) {
        char reason[256];
        Libpq().PQcancel(cancel, reason, sizeof reason);
        Libpq().PQfreeCancel(cancel);
      }
    }
  }
  return ok;
}

bool PostgresIndex::Context(const SearchHit& hit, int before, int after,
                            const std::function<void(const IndexedLine&)>& take) {
  const std::string columns =
      "SELECT tag, typed, time, seconds, record, text, certain FROM trc.line"
      " WHERE recording = $1 AND tag = $2 AND typed = $3 AND id ";
  std::vector<IndexedLine> lines;
  for (int side = 0; side < 2; ++side) {
    Parameters parameters;
    parameters.Add(hit.recording_id).Add(hit.line.tag).Add(hit.line.typed)
        .Add(hit.line_id)
        .Add(static_cast<std::int64_t>(side == 0 ? before : after + 1));
    Result result;
    if (!Run(columns + (side == 0 ? "< $4 ORDER BY id DESC LIMIT $5"
                                  : ">= $4 ORDER BY id LIMIT $5"),
             &parameters, "read the index", &result)) {
      return false;
    }
    std::vector<IndexedLine> found;
    for (int i = 0; i < result.rows(); ++i) {
      IndexedLine line;
      line.tag = result.Text(i, 0);
      line.typed = result.Bool(i, 1);
      line.time = result.Real(i, 2);
      line.seconds = result.Real(i, 3);
      line.record = static_cast<long>(result.Int(i, 4));
      line.text = result.Text(i, 5);
      line.certain = result.Bool(i, 6);
      found.push_back(line);
    }
    if (side == 0) {
      lines.assign(found.rbegin(), found.rend());
    } else {
      lines.insert(lines.end(), found.begin(), found.end());
    }
  }
  for (const IndexedLine& line : lines) take(line);
  return true;
}

}  // namespace

std::unique_ptr<IndexDatabase> OpenPostgresIndex(const std::string& location,
                                                 IndexOpen how,
                                                 std::string* error) {
  std::string reason;
  if (LoadLibpq(&reason) == nullptr) {
    *error = "cannot open the index at '" + location + "': " + reason;
    return nullptr;
  }
  // A password given here would show in the list of processes: it belongs
  // in the password file (~/.pgpass, PGPASSFILE) or the service file.
  char* parse_error = nullptr;
  PQconninfoOption* options = Libpq().PQconninfoParse(location.c_str(), &parse_error);
  if (options == nullptr) {
    *error = "'" + location + "' is no connection string: " +
             OneLine(parse_error);
    Libpq().PQfreemem(parse_error);
    return nullptr;
  }
  bool password = false;
  for (PQconninfoOption* option = options; option->keyword != nullptr;
       ++option) {
    if (std::strcmp(option->keyword, "password") == 0 &&
        option->val != nullptr) {
      password = true;
    }
  }
  Libpq().PQconninfoFree(options);
  if (password) {
    *error = "--db holds a password, which anyone can read in the list of "
             "processes: put it in the password file (~/.pgpass or "
             "PGPASSFILE) or the service file instead";
    return nullptr;
  }
  const char* const keywords[] = {"connect_timeout", "dbname",
                                  "fallback_application_name",
                                  "client_encoding", nullptr};
  const char* const values[] = {"10", location.c_str(), "trc", "UTF8",
                                nullptr};
  PGconn* connection = Libpq().PQconnectdbParams(keywords, values, 1);
  if (connection == nullptr) {
    *error = "cannot connect to '" + location + "': out of memory";
    return nullptr;
  }
  if (Libpq().PQstatus(connection) != CONNECTION_OK) {
    *error = "cannot connect to the index at '" + location + "': " +
             OneLine(Libpq().PQerrorMessage(connection));
    Libpq().PQfinish(connection);
    return nullptr;
  }
  // The server's notices ("already exists, skipping") are not for users.
  Libpq().PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
  std::unique_ptr<PostgresIndex> index(new PostgresIndex(connection, location));
  if (!index->Check(how == IndexOpen::kInit)) {
    *error = index->error();
    return nullptr;
  }
  return std::unique_ptr<IndexDatabase>(index.release());
}

}  // namespace trc
