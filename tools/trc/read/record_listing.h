// What trc list prints of a recording: one line per record, with the
// damage met, in text or as JSON Lines.
#ifndef TRC_RECORD_LISTING_H
#define TRC_RECORD_LISTING_H

#include <string>

namespace trc {

// Lists the records of the recording at path ("-": standard input) on
// Out(), as JSON Lines when json, the session facts' records too when
// facts. Returns trc list's exit status.
int ListRecords(const char* command, const std::string& path, bool json,
                bool facts);

}  // namespace trc

#endif  // TRC_RECORD_LISTING_H
