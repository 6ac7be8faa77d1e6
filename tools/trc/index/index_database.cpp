// Chooses the engine an index location names. A plain path is a SQLite
// file, the embedded default; a connection string or postgresql://
// address is a PostgreSQL server's database.
#include "index/index_database.h"

namespace trc {

bool BeganWithTheSameBytes(const IndexedRecording& a,
                           const IndexedRecording& b) {
  return a.fingerprint == b.fingerprint &&
         a.fingerprint_length == b.fingerprint_length;
}

bool StoredAsItIsOrLater(const IndexedRecording& stored,
                         const IndexedRecording& now) {
  return BeganWithTheSameBytes(stored, now) && stored.identity == now.identity &&
         stored.size >= now.size && stored.modified_ns >= now.modified_ns &&
         stored.with_input == now.with_input;
}

std::unique_ptr<IndexDatabase> OpenIndexDatabase(const std::string& location,
                                                 IndexOpen how,
                                                 std::string* error) {
  if (IsPostgresLocation(location)) {
    return OpenPostgresIndex(location, how, error);
  }
  return OpenSqliteIndex(location, how, error);
}

}  // namespace trc
