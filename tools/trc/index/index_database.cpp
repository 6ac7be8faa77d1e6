// Chooses the engine an index location names. A plain path is a SQLite
// file, the embedded default.
#include "index/index_database.h"

namespace trc {

std::unique_ptr<IndexDatabase> OpenIndexDatabase(const std::string& location,
                                                 IndexOpen how,
                                                 std::string* error) {
  return OpenSqliteIndex(location, how, error);
}

}  // namespace trc
