// Commands given several FILEs run on each as a job of its own, several jobs
// at once (-j N), and print what each job printed as if they had run one
// after another: in the order of the FILEs, never interleaved.
#ifndef TRC_FILE_JOBS_H
#define TRC_FILE_JOBS_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/arguments.h"

namespace trc {

// Where a command writes: standard output and standard error, or, while
// it runs as a job among several, that job's own buffers.
std::FILE* Out();
std::FILE* Err();

// The FILE of the job running on this thread when several were given;
// null when trc was given one.
const std::string* JobFile();

// Runs action when the output of the job running on this thread is
// written, on the thread that writes it, in the order of the FILEs; at
// once when trc was given one FILE.
void AtTurn(std::function<void()> action);

// Takes note that the job running on this thread ended in wrong usage
// (UsageError says so): a usage error that every FILE met alike is said
// once.
void NoteWrongUsage();

// Runs work with Out() and Err() going to temporary files, and gives back
// what it wrote to each: for a command that orders what its FILEs say
// itself. False when the output could not be held.
bool RunCapturing(const std::function<void()>& work, const std::string& file,
                  std::string* out, std::string* err);

// How the output of each FILE is told from the next.
enum class Heading {
  kBanner,     // a line "==> FILE <==" before it, a blank line between
  kBlankLine,  // a blank line between: the command names the FILE itself
};

// What a command that takes several FILEs tells the jobs.
struct SeveralFiles {
  // The command itself; each job runs it on one FILE.
  int (*run)(int argc, char** argv);
  Heading heading = Heading::kBanner;
  // A key of what a FILE writes beside it (or where the options put it):
  // two FILEs of one key are refused, since the second would find the
  // first's outputs. Null: FILEs write nothing.
  std::string (*outputs_of)(const std::string& file,
                            const Arguments& arguments) = nullptr;
};

// The start of a command that takes one or more FILEs, with -j/--jobs N
// beside its own options: StartCommand, then, for one FILE, true, so
// that the command goes on. With several FILEs it runs the jobs and
// returns false with the worst of their exit statuses in *status, as
// when the command ends early.
bool StartFilesCommand(int argc, char** argv, const char* command,
                       const char* help, const std::vector<KnownOption>& known,
                       const SeveralFiles& several, Arguments* arguments,
                       int* status);

}  // namespace trc

#endif  // TRC_FILE_JOBS_H
