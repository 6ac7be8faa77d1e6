// The server's index in a trc built without libpq: says so.
#include "index/index_database.h"

namespace trc {

std::unique_ptr<IndexDatabase> OpenPostgresIndex(const std::string& location,
                                                 IndexOpen, std::string* error) {
  *error = "'" + location +
           "' names a PostgreSQL database, and this trc was built without "
           "libpq (TRLOG_WITH_POSTGRES=OFF)";
  return nullptr;
}

}  // namespace trc
