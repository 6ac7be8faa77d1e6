// Where the index lives when --db does not say: in the user's data
// directory, $XDG_DATA_HOME/trc/index.db, else ~/.local/share/trc/index.db.
// The directory, the index and its journals are readable by their owner
// only.
#ifndef TRC_INDEX_INDEX_LOCATION_H
#define TRC_INDEX_INDEX_LOCATION_H

#include <string>

namespace trc {

// The default index's path; empty when neither XDG_DATA_HOME nor HOME is
// set.
std::string DefaultIndexPath();

// Makes the directory of the default index when it is missing and
// make_missing (mode 0700), and takes the group's and others' permissions
// from one that is there. False with a one-line reason in *error.
bool MakeDefaultIndexDirectory(const std::string& index_path, bool make_missing,
                               std::string* error);

// Why path (said as what: "the index 'P'") cannot be made private, from
// the system's error of MakeOwnerOnly.
std::string CannotMakePrivate(const std::string& what, const std::string& path,
                              int failure);

}  // namespace trc

#endif  // TRC_INDEX_INDEX_LOCATION_H
