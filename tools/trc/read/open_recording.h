// What the subcommands that read a recording share: opening it with its
// error messages, choosing records by --tag and --dir, and the exit status
// at the end of a scan.
#ifndef TRC_RECORDING_COMMAND_H
#define TRC_RECORDING_COMMAND_H

#include <set>
#include <string>

#include "cli/arguments.h"
#include "read/recording_reader.h"

namespace trc {

// The records a command takes, by tag and direction.
struct RecordFilter {
  bool any_tag = true;
  std::set<std::string> tags;  // any of them
  std::string direction;       // "S" or "R"; empty: both

  bool Takes(const RecordEntry& entry) const {
    return (any_tag || tags.count(entry.tag) != 0) &&
           (direction.empty() || entry.direction == direction);
  }
};

// Reads --tag (each one given) and --dir (S or R, in either case) into
// *filter. False with
// the exit status of wrong usage in *status for any other --dir.
bool ParseRecordFilter(const char* command, const Arguments& arguments,
                       RecordFilter* filter, int* status);

// Opens the recording at path ("-": standard input, read to its end
// first) and puts the note on its header line, if
// there is one, into *note, and on standard error when shown. False with
// the exit status, 2, in *status when it cannot be read, said with the
// reason.
bool OpenRecording(const char* command, const std::string& path,
                   Recording* recording, std::string* note, int* status,
                   bool note_shown = true);

// Checks that the recording holds records of each tag that --tag names.
// False with "no records of tag 'T'" said and the exit status, 1, in
// *status when one of them names none.
bool FindGivenTags(const char* command, const Recording& recording,
                   const Arguments& arguments, int* status);

// The exit status after a whole scan: 2 when the file could not be read
// to its end (said on standard error), 1 when the scan met damage or the
// header line had a note, else 0.
int ScanStatus(const char* command, const std::string& path,
               const ScanSummary& summary, const std::string& note);

}  // namespace trc

#endif  // TRC_RECORDING_COMMAND_H
