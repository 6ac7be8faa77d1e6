// Tells a server's index from a SQLite file by how --db names it.
#include "index/index_database.h"

namespace trc {

bool IsPostgresLocation(const std::string& location) {
  if (location.compare(0, 13, "postgresql://") == 0 ||
      location.compare(0, 11, "postgres://") == 0) {
    return true;
  }
  // key=value ...: a connection string (a file whose name holds '=' is
  // given as ./name).
  std::size_t i = 0;
  while (i < location.size() && location[i] == ' ') ++i;
  const std::size_t word = i;
  while (i < location.size() &&
         ((location[i] >= 'a' && location[i] <= 'z') || location[i] == '_')) {
    ++i;
  }
  const std::size_t end = i;
  while (i < location.size() && location[i] == ' ') ++i;
  return end > word && i < location.size() && location[i] == '=';
}

}  // namespace trc
