// Session facts: what a recording says about the terminal it was made on.
// trc record stores the terminal size at the start and after every resize,
// and the session's character encoding, as records of a tag of their own
// (kFactsTag), so that the records of the session's own tag, and the split
// of that tag, stay exactly what the command printed. Each such record
// holds one ASCII line:
//   "TRC-SESSION columns=120 rows=40 encoding=UTF-8 tag=1"
// columns and rows are left out when the size is unknown, encoding is only
// in the first one; tag (the rest of the line) names the session's tag.
// Readers take these facts where they are, and for recordings of other
// hosts detect the encoding and look for the size in the data.
#ifndef TRC_SESSION_FACTS_H
#define TRC_SESSION_FACTS_H

#include <cstdint>
#include <string>

#include "cli/arguments.h"
#include "read/record_time.h"
#include "read/recording_reader.h"
#include "read/text_encoding.h"
#include "read/true_time.h"

namespace trc {

// The tag of session facts records: 3 bytes without 'S' or 'R', so that it
// splits, and kept apart from the tags hosts use.
extern const char kFactsTag[];

// The data of one facts record; columns or rows 0 leave the size out, an
// empty encoding leaves it out.
std::string FormatSessionFacts(int columns, int rows,
                               const std::string& encoding,
                               const std::string& tag);

struct SessionFacts {
  int columns = 0;  // 0: not said
  int rows = 0;
  std::string encoding;  // empty: not said
  bool has_tag = false;
  std::string tag;
  // The moment the record was written, to the millisecond (Unix time): from
  // "time=", "start=" (the session began) or "end=" (it ended).
  bool has_time = false;
  std::int64_t time_ms = 0;
  bool is_start = false;
  bool is_end = false;
  bool has_exit = false;  // "exit=": the exit status trc record gave
  int exit_status = 0;
  // Who, what and where, unescaped; each the rest of its line.
  bool has_command = false;
  std::string command;
  bool has_user = false;
  std::string user;
  bool has_host = false;
  std::string host;
  bool has_cwd = false;
  std::string cwd;
};

// A fact's value as one line: a backslash doubled, a line feed, carriage
// return and tab as \n, \r and \t, every other control byte as \xHH.
std::string EscapeFact(const std::string& value);
// The value EscapeFact was given.
std::string UnescapeFact(const std::string& text);

// "TRC-SESSION KEY=VALUE\n" with the value escaped: one fact of those that
// take the rest of the line (command, user, host, cwd).
std::string FormatTextFact(const char* key, const std::string& value);

// True for a facts record, which list, cat, play and the exports leave out
// of the session's data.
bool IsSessionFacts(const RecordEntry& entry);

// Reads the data of a facts record; false when it is none. The data of a
// record too long to hold (entry.data empty, read in pieces) is no facts.
bool ParseSessionFacts(const std::string& data, SessionFacts* facts);

// The Encoding of a recorded encoding name (a locale's codeset: UTF-8,
// GBK, GB2312, GB18030, CP936 in any case); false for any other.
bool EncodingOfCodeset(const std::string& name, Encoding* encoding);

// Tells whether a byte stream that arrives in pieces is valid UTF-8.
class Utf8Check {
 public:
  void Add(const char* bytes, std::size_t count);
  // Valid so far and no character left incomplete.
  bool Valid() const { return valid_ && pending_ == 0; }

 private:
  bool valid_ = true;
  int pending_ = 0;           // continuation bytes still due
  unsigned char low_ = 0x80;  // the range of the next continuation byte
  unsigned char high_ = 0xBF;
};

// Reads "ESC [ 8 ; rows ; cols t" (the request to resize the window) from
// data; false when it holds none.
bool FindSizeRequest(const std::string& data, int* columns, int* rows);

// The terminal a reader replays a session on, and where each fact came
// from ("option", "recording", "data", "detected", "default").
struct SessionSetup {
  bool any_tag = true;  // all tags, or only tag
  std::string tag;
  int columns = 80;
  int rows = 24;
  Encoding encoding = Encoding::kUtf8;
  std::string encoding_name;  // "UTF-8" or "GBK"
  std::string size_from;
  std::string encoding_from;
};

// What the options --encoding, --width, --height and --tag say.
struct SessionOptions {
  bool encoding_given = false;
  Encoding encoding = Encoding::kUtf8;
  int width = 0;  // 0: not given
  int height = 0;
  bool take_tag = false;  // the command replays one tag
  bool tag_given = false;
  std::string tag;
};

// Reads the options (--tag only when take_tag). False with the exit status
// of wrong usage in *status.
bool ParseSessionOptions(const char* command, const Arguments& arguments,
                         bool take_tag, SessionOptions* options, int* status);

// Looks at the recording for what the options leave open: the facts
// records of the tag, else the first size request of its received data
// and whether all its data is valid UTF-8. A command that takes one tag
// replays the tag of the first data record unless --tag names one.
SessionSetup ReadSessionSetup(const Recording& recording,
                              const SessionOptions& options);
// The same, and the recording's true times (read/true_time.h) in *times
// from the same scan.
SessionSetup ReadSessionSetup(const Recording& recording,
                              const SessionOptions& options,
                              RecordingTimes* times);

// The size a facts record gives the session of setup; false for any other
// record, and for facts of another tag or without a size.
bool SizeOfFacts(const RecordEntry& entry, const SessionSetup& setup,
                 int* columns, int* rows);

// The clock of a recording's true times (read/true_time.h): read once
// over the whole recording, with the evidence beside it.
TrueClock ClockOf(const Recording& recording);

}  // namespace trc

#endif  // TRC_SESSION_FACTS_H
