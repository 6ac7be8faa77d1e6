// Reading on past damage: after a record head that cannot be read, or one
// whose length runs past the end of the file, the readers look for the
// next marker that starts a head they can read whose length lands on the
// trailer ("\n\n") followed by a marker or the end of the file, so that a
// marker inside recorded data is not taken for a record. trc split keeps
// the library's behaviour and stops there.
#ifndef TRC_READ_RESYNC_H
#define TRC_READ_RESYNC_H

#include <cstdint>

#include "split/reading.h"

namespace trc {

// The offset of the first such record after from (from itself excluded),
// reading through reader (descrambled); -1 when there is none before size.
// The reader's position is put back.
std::int64_t FindNextRecord(trlog::reading::RecordReader* reader, std::int64_t from,
                            std::int64_t size);

// The length of the record whose head begins bytes (count of them at
// hand): its head, data and trailer; 0 when bytes begin no head read by
// the format's rules. *data_length gets the length its head says.
std::uint32_t ReadableHeadLength(const char* bytes, std::size_t count,
                                 std::uint32_t* data_length);

}  // namespace trc

#endif  // TRC_READ_RESYNC_H
