// What the tests of trc share: running the built trc as a user does, and
// making recordings, through the library's own recording functions or byte
// by byte for the damaged ones.
#ifndef TRLOG_TESTS_TOOL_TOOL_TEST_SUPPORT_H
#define TRLOG_TESTS_TOOL_TOOL_TEST_SUPPORT_H

#include <string>
#include <vector>

namespace tool {

// How long a test waits for what a program it started is sure to do: far
// longer than any loaded machine takes, so that a wait ends on the condition,
// never on the time.
constexpr double kGenerousSeconds = 120;

struct Run {
  int status;  // the exit status; -1 when trc did not end by itself
  std::string out;
  std::string err;
};

// Runs trc with args, standard input from the file input (empty: the null
// device), in directory (empty: the current one), and waits.
Run RunTrc(const std::vector<std::string>& args,
           const std::string& directory = std::string(),
           const std::string& input = std::string());

// The lines of a text, without their line feeds.
std::vector<std::string> Lines(const std::string& text);

// The words of a line, the runs of spaces between them left out.
std::vector<std::string> Fields(const std::string& line);

// Runs trc with each of cases and checks that it is wrong usage: status 2,
// nothing on standard output, one line on standard error that begins with
// "trc".
void ExpectWrongUsage(const std::vector<std::vector<std::string>>& cases);

#ifndef _WIN32
// Runs trc with standard output going to the file out (a device such as
// /dev/full); the Run's out is empty.
Run RunTrcWritingTo(const std::vector<std::string>& args,
                    const std::string& out);

// Starts trc with each of commands at once, then waits for them all.
std::vector<Run> RunTrcTogether(
    const std::vector<std::vector<std::string>>& commands);

// Runs trc with standard error on a pseudo-terminal; err is what the
// terminal received.
Run RunTrcOnTerminal(const std::vector<std::string>& args);

// A trc left running (natively), its standard output going to a file.
class BackgroundTrc {
 public:
  explicit BackgroundTrc(const std::vector<std::string>& args);
  ~BackgroundTrc();
  BackgroundTrc(const BackgroundTrc&) = delete;
  BackgroundTrc& operator=(const BackgroundTrc&) = delete;

  // What it has written so far, to standard output and to standard error.
  std::string Output() const;
  std::string Errors() const;
  // Waits up to seconds until the output holds at least size bytes.
  bool WaitForOutput(std::size_t size, double seconds) const;
  // Waits up to seconds until standard error holds text.
  bool WaitForErrors(const std::string& text, double seconds) const;
  // Sends SIGTERM and waits; the exit status, -1 when killed otherwise.
  int Stop();
  // True once it has ended by itself, *status its exit status.
  bool Ended(int* status);
  // Waits for it to end by itself; its exit status.
  int Wait();

 private:
  std::string directory_;
  std::string output_;
  int pid_;
  int status_ = -1;  // once it has ended
};
#endif

// ---- Recordings made by the library ---------------------------------------

struct Data {
  std::string tag;
  std::string direction;
  std::string data;
};

// Records the records through TrSetMonitor, TrRecordData and TrEndMonitor
// into a fresh directory, within one second of the clock, and returns the
// recording's bytes; *time gets the "mm:ss" its record heads carry.
std::string RecordWithLibrary(const std::vector<Data>& records,
                              int scrambling_flag, std::string* time);

// The data of the records of one direction, back to back.
std::string StreamOf(const std::vector<Data>& records,
                     const std::string& direction);

// ---- Recordings byte by byte ------------------------------------------------

// A header line of 54 bytes with a fixed time: TIME=2024-03-01 07:59:58,
// which is 2024-02-29 23:59:58 UTC. flag is the text after the version.
std::string HeaderLine(const std::string& flag = "ENCRYPT=0",
                       const std::string& time = "2024-03-01 07:59:58");

// One record as the library writes it; length is the length text and may
// lie; time is "mm:ss".
std::string RecordBytes(const std::string& tag, const std::string& direction,
                        const std::string& data,
                        const std::string& time = "05:07",
                        const std::string& length = "");

// The records part of a recording scrambled with the key byte.
std::string Scrambled(const std::string& records);

// Sets the modification time of the file at path to a wall-clock time of
// UTC+8, "YYYY-MM-DD hh:mm:ss", as a header line writes it: the evidence
// readers weigh a recording's pauses against.
void SetModifiedUtc8(const std::string& path, const std::string& time);

}  // namespace tool

#endif  // TRLOG_TESTS_TOOL_TOOL_TEST_SUPPORT_H
