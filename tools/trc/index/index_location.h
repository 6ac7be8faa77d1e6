// Where the index lives when --db does not say: in the user's data
// directory, $XDG_DATA_HOME/trc/index.db, else ~/.local/share/trc/index.db.
// The directory is made readable by its owner only when trc makes it.
#ifndef TRC_INDEX_INDEX_LOCATION_H
#define TRC_INDEX_INDEX_LOCATION_H

#include <string>

namespace trc {

// The default index's path; empty when neither XDG_DATA_HOME nor HOME is
// set.
std::string DefaultIndexPath();

// Makes the directory of the default index when it is missing (mode
// 0700). False with a one-line reason in *error.
bool MakeDefaultIndexDirectory(const std::string& index_path,
                               std::string* error);

}  // namespace trc

#endif  // TRC_INDEX_INDEX_LOCATION_H
