// What trc info says of recordings: each one's kind, times, records per
// tag and direction, session facts and damage, in text or as JSON; and
// the one line per recording of --brief, in the order of their starts.
#ifndef TRC_RECORDING_DESCRIPTION_H
#define TRC_RECORDING_DESCRIPTION_H

#include <cstddef>
#include <string>
#include <vector>

namespace trc {

// Says on Out() what the recording at path holds, as one JSON object on a
// line when json. Returns trc info's exit status for it.
int DescribeRecording(const char* command, const std::string& path, bool json);

// trc info --brief: one line (or JSON object) per recording on standard
// output, a directory among operands standing for its recordings, read by
// jobs workers at once and shown in the order of their start times.
// Returns the worst exit status.
int DescribeBriefly(const char* command,
                    const std::vector<std::string>& operands, bool json,
                    std::size_t jobs);

}  // namespace trc

#endif  // TRC_RECORDING_DESCRIPTION_H
