// The reading interface trc and the benchmark use: open a recording and
// scan its records with their damage, split it with the kept policy and an
// observer, the names of its outputs and the error log's place. It has
// types of its own and includes no other header of src/; reading.cpp maps
// them onto the core, whose other headers are private to it.
#ifndef TRLOG_SPLIT_READING_H
#define TRLOG_SPLIT_READING_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace trlog {

class SourceReader;

namespace reading {

// ---- What records and names are made of -----------------------------------

constexpr std::size_t kPathBufferSize = 260;  // a path, a record head
constexpr int kTagLimit = 3;                  // bytes of a tag in a head
constexpr int kDirectionLimit = 1;
constexpr unsigned char kKeyByte = TRLOG_KEY_BYTE;  // of scrambled records
constexpr const char* kErrorLogName = "LogonError.txt";

// A date and time of day by the Gregorian calendar.
struct CalendarTime {
  int year;
  int month;   // 1 to 12
  int day;     // 1 to 31
  int hour;    // 0 to 23
  int minute;  // 0 to 59
  int second;  // 0 to 59
};

// The current UTC time from the system clock, as the error log takes it.
CalendarTime CurrentUtcTime();

// Reads "TIME=YYYY-MM-DD hh:mm:ss" from a header text. False when it is
// missing or is no valid date and time.
bool ParseHeaderTime(const char* header, CalendarTime* utc8);

// A minute or second text of a record head: 0 to 59 from two digits, -1
// for anything else.
int ParseClockField(const char* text);

// ---- Opening a recording ---------------------------------------------------

// The header line of a recording, as the split reads it.
struct RecordingHeader {
  char text[101];  // up to and with the first "\n\n", within 100 bytes
  int length;      // where the records begin; 0: no header line
  int scrambling_flag;
  bool flag_found;  // "ENCRYPT=" or "ENCRYPT =" was among the bytes read
};

// A recording open for reading only, shared with a recorder that writes it.
class RecordingFile {
 public:
  enum class OpenError { kNone, kNotFound, kOther };

  RecordingFile() = default;
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;
  ~RecordingFile() { Close(); }

  // Only a regular file opens; kNotFound when no file has that name.
  OpenError Open(const char* path);
  void Close();
  bool IsOpen() const { return handle_ != -1; }

  // Reads the header line from the start of the file.
  void ReadHeader(RecordingHeader* header) const;
  // Reads up to count bytes at offset; false when the read failed.
  bool ReadAt(std::int64_t offset, char* bytes, std::uint32_t count,
              std::uint32_t* got) const;
  // The size of the file now.
  std::int64_t Size() const;

 private:
  friend class RecordReader;
  std::intptr_t handle_ = -1;
};

// ---- Scanning its records ----------------------------------------------------

// What the scan met besides records, each with the error log's message.
enum class Problem {
  kSourceMissing,          // the recording does not exist
  kSourceOpenFailed,       // the source cannot be opened
  kHeaderIncomplete,       // no header line within the first 100 bytes
  kScramblingFlagMissing,  // read as unscrambled
  kEndOfFile,              // no marker after the last record (also the sound end)
  kHeadRepairing,          // an empty length field, being repaired
  kHeadRepaired,           // its length was found
  kHeadUnrepairable,       // a head field that cannot be read; the scan ends
  kDataTruncated,          // the file ends inside a record; the scan ends
  kNotScrambled,           // a descrambled copy of an unscrambled recording
  kRecoveryOpenFailed,     // the previous record could not be taken back
  kRecoveryReadFailed,     // the source failed during the repair; the scan ends
  kRecordDropped,          // the previous record had no data and was dropped
  kRecordLonger,           // the previous record was longer than it said
  kRecordShorter,          // the previous record was shorter than it said
  kOutputDirectoryFailed,  // the output directory cannot be made
  kOutputCreateFailed,     // an output file cannot be created
};

// One record as read from the recording, descrambled; the texts end in
// zero. Valid only during the call it is handed to.
struct ScannedRecord {
  const char* tag;
  const char* direction;
  const char* length_text;
  const char* minute;  // empty when the scan does not read the time
  const char* second;
  const char* data;    // data_length bytes, then a zero byte
  std::uint32_t data_length;
  std::int64_t offset;  // of the record's marker in the recording
  // Data of any length (a repaired record's) is not held: data is null,
  // and the data_length bytes from data_offset are read with
  // RecordReader::TakeRecordData, or later with ReadInPieces.
  bool data_in_source = false;
  std::int64_t data_offset = 0;
  const void* scanned = nullptr;  // the core's own record
};

// Takes data a piece at a time.
class PieceTaker {
 public:
  virtual ~PieceTaker() = default;
  // Returns false to take no more.
  virtual bool TakePiece(const char* bytes, std::uint32_t count) = 0;
};

// Where a scan, or an observer of a split, hears of every record, the
// taking back of one whose length was wrong, and every problem met.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // A record read whole. Returns false to end the scan there.
  virtual bool TakeRecord(const ScannedRecord& record) = 0;
  // Takes back the record taken last, whose length text was wrong, before
  // it is taken again with its real length.
  virtual bool WithdrawRecord(const ScannedRecord& record) = 0;
  // A problem: record_number counts from 1 (0 when none applies), bytes is
  // the difference of the lengths for kRecordLonger and kRecordShorter, and
  // message the error log's text (code page 936).
  virtual void Report(Problem problem, int record_number, int bytes,
                      const char* message) = 0;
  // Whether an observer of a split hears of every record: false for one
  // that reads the outputs' counts after it (KeptSplit::OutputRecords),
  // which then hears only of records whose output name does not fit.
  virtual bool HearsRecords() const { return true; }
};

enum class ReadResult { kOk, kEnd, kFailed };

// A reading position in an open recording, through a buffer of its own,
// descrambling as it goes when asked; the library's record scanner runs
// over it.
class RecordReader {
 public:
  RecordReader(const RecordingFile& file, bool scrambled);
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;
  ~RecordReader();

  // False when its buffer could not be allocated.
  bool IsUsable() const;
  std::int64_t Position() const;
  void Seek(std::int64_t position);
  // Reads the file only up to end, as if it ended there; -1: to its end.
  void SetEnd(std::int64_t end);
  // One byte: kEnd at the end of the file, kFailed when the read failed.
  ReadResult ReadByte(char* byte);
  // Up to count bytes, moving past them: fewer only at the end of the
  // file or when a read failed (false).
  bool Read(char* bytes, std::uint32_t count, std::uint32_t* got);

  // The library's scan: records from start on, each to sink, repaired as
  // the split repairs them, until the file or the sink ends it. Minute and
  // second are read only when read_time is set.
  void ScanRecords(std::int64_t start, bool read_time, RecordSink* sink);

  // The data of a record the scan hands on, during that call: the data
  // itself, or read in pieces. False when taker took no more.
  static bool TakeRecordData(const ScannedRecord& record, PieceTaker* taker);

  // Reads length bytes from offset on and hands them to taker in pieces,
  // then puts the position back. False when taker took no more.
  bool ReadInPieces(std::int64_t offset, std::int64_t length,
                    PieceTaker* taker);

 private:
  SourceReader* reader_;
};

// ---- Splitting it --------------------------------------------------------------

// The three outputs of a split; every mode other than 0 and 1 writes the
// descrambled copy.
enum class OutputKind { kTagRecords, kDirectionStream, kDescrambledCopy };
OutputKind OutputKindOfMode(int split_mode);

// Forms the name of the output that holds records of this kind, tag and
// direction of the recording source (in the form the outputs' names take:
// SplitPlaces::named). False when it does not fit.
bool FormatOutputName(char (&name)[kPathBufferSize], OutputKind kind,
                      const char* source, const char* tag,
                      const char* direction);

// The key of an output by the file it names: its name as the system's file
// names fold case.
std::string OutputKey(const char* name);

// The separator of directory and file name: '\\' on Windows, '/' natively.
char PathSeparator();

// Whether path has a separator of its own (not the trail byte of a
// double-byte character): a directory before its file name.
bool NamesDirectory(const char* path);

// Where a split of the recording at source (a path as the library takes
// it) writes. With directory (not null), DIR takes the place of the
// recording's own directory: the outputs and the log go there under the
// same names.
struct SplitPlaces {
  std::string source;    // the path the split names its outputs and log by
  std::string named;     // the same as the split changes it (upper case on
                         // Windows); the outputs' names are formed from it
  std::string output_directory;  // with its separator
  std::string log_directory;     // with its separator
  std::string log;               // the error log
};
// False when a path would be too long for the library.
bool FindSplitPlaces(const std::string& source, const char* directory,
                     SplitPlaces* places);

// The library's split (TrSplitFile's, byte for byte) with its outputs kept
// open while it runs and the recording only read. An owner overrides the
// hooks to hear what the library logs without telling an observer; each
// is called right after the system call that failed, so the system's error
// is still there to be read.
class KeptSplit {
 public:
  KeptSplit();
  KeptSplit(const KeptSplit&) = delete;
  KeptSplit& operator=(const KeptSplit&) = delete;
  virtual ~KeptSplit();

  // Takes an error log entry instead of the log, for an owner that appends
  // its splits' entries itself (ErrorLogAppender); false: it goes now.
  virtual bool HoldLogEntry(const char* message);
  // An output was opened (or could not be, opened false).
  virtual void OutputOpened(const char* name, bool opened);
  // The output directory could not be made.
  virtual void DirectoryFailed(const char* path);
  // A write to the output failed: it stops there, a prefix of itself.
  virtual void OutputStopped(const char* name);
  // Asked before a record is written (offset: of its marker), at least
  // once every 16 KiB of the source; true ends the split there, every
  // record before it whole in its output.
  virtual bool StopBeforeRecord(std::int64_t offset);

  // Splits the recording in split_mode: 1 when it was opened and split, 0
  // when it is missing, cannot be opened or has no header line (-1 when
  // there was no memory for the split). places.source names the outputs
  // and the log; source_path, the file read, is changed as TrSplitFile
  // changes it. The recording is read up to source_end (-1: to its end).
  // observer (may be null) hears of every record and problem after the
  // split acted on it.
  int Split(char* source_path, const SplitPlaces& places, int split_mode,
            std::int64_t source_end, RecordSink* observer);

  // Writes out and closes every output; the split's outputs are complete
  // on disk after it.
  void CloseAll();

  // The outputs of the split, numbered from 0 in the order first written:
  // how many, each one's name, and the records the split handed to it
  // less those it took back.
  int OutputCount() const;
  const char* OutputName(int output, char (&name)[kPathBufferSize]) const;
  long long OutputRecords(int output) const;
  // Of those, the records whose bytes all reached the output's file.
  long long OutputWrittenRecords(int output) const;

 private:
  class Policy;
  Policy* policy_;
};

// Appends entries to the error log of source, each with the time it was
// reported, as the split writes them.
class ErrorLogAppender {
 public:
  explicit ErrorLogAppender(const char* source);
  ErrorLogAppender(const ErrorLogAppender&) = delete;
  ErrorLogAppender& operator=(const ErrorLogAppender&) = delete;
  ~ErrorLogAppender();
  void Write(const char* message, const CalendarTime& utc);

 private:
  class Log;
  Log* log_;
};

}  // namespace reading
}  // namespace trlog

#endif  // TRLOG_SPLIT_READING_H
