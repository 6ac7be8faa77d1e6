// Chooses the engine an index location names. A plain path is a SQLite
// file, the embedded default; a connection string or postgresql://
// address is a PostgreSQL server's database.
#include "index/index_database.h"

namespace trc {

std::unique_ptr<IndexDatabase> OpenIndexDatabase(const std::string& location,
                                                 IndexOpen how,
                                                 std::string* error) {
  if (IsPostgresLocation(location)) {
    return OpenPostgresIndex(location, how, error);
  }
  return OpenSqliteIndex(location, how, error);
}

}  // namespace trc
