// trc index: reads recordings into the index of what their screens
// showed, lists what is indexed and forgets it (native build only).
#include <cstdio>
#include <string>

#include "cli/arguments.h"
#include "cli/escaped_text.h"
#include "commands/commands.h"
#include "cli/console.h"
#include "index/index_database.h"
#include "index/index_location.h"
#include "index/index_times.h"
#include "index/recording_index.h"
#include "os/index_files.h"
#include "read/text_encoding.h"

namespace trc {
namespace {

const char kHelp[] =
    "Usage: trc index [--db PATH] [-j N] [--input] [-q] FILE|DIR...\n"
    "       trc index --db CONNECTION --init [FILE|DIR...]\n"
    "       trc index [--db PATH] --list\n"
    "       trc index [--db PATH] --forget FILE...\n"
    "       trc index [--db PATH] --prune\n"
    "\n"
    "Reads recordings into an index that trc search searches: every line\n"
    "that stood on the screen of each tag's received data, with its time\n"
    "and record. A DIR is searched through for recordings (GRnnnppp.trc\n"
    "with a header line); the outputs of a split beside them are left out.\n"
    "A file unchanged since it was indexed (same file, size and time) is\n"
    "skipped; one that grew is read again; when another recording has\n"
    "taken its path (the ring's next turn), the old one's lines stay,\n"
    "marked gone, until --prune. Each file is stored in one transaction:\n"
    "an interrupted run leaves the index as it was before that file.\n"
    "\n"
    "The index is a SQLite file, by default $XDG_DATA_HOME/trc/index.db or\n"
    "~/.local/share/trc/index.db, made readable by its owner only; or a\n"
    "PostgreSQL database that many machines index into at once, named by\n"
    "a connection string or address (service=trlog, postgresql://host/db;\n"
    "the password in ~/.pgpass or the service file, never in --db), its\n"
    "schema made or upgraded by --init.\n"
    "\n"
    "Options:\n"
    "  --db PATH      the index to use (a file, or a connection)\n"
    "  --init         make or upgrade the index's schema on the server\n"
    "  -j, --jobs N   read N recordings at once (default: 1)\n"
    "  --input        index what was typed (S) too: it can hold passwords\n"
    "  -q, --quiet    no progress bar and no summary\n"
    "  --list         one line per recording indexed\n"
    "  --forget FILE  drop what is indexed of FILE (present or gone)\n"
    "  --prune        drop the recordings marked gone\n"
    "  -h, --help     show this help\n"
    "\n"
    "Exit status: 0 done, 2 a FILE could not be read, the index cannot be\n"
    "used, or wrong usage; 130 interrupted.\n";

constexpr double kMostJobs = 256;

// The index's path; the default one's directory made private when the
// index is written (and made when missing and make_missing).
std::string IndexPath(const Arguments& arguments, bool written,
                      bool make_missing, std::string* error) {
  if (arguments.Has("--db")) return arguments.Value("--db");
  const std::string path = DefaultIndexPath();
  if (path.empty()) {
    *error = "neither XDG_DATA_HOME nor HOME is set: say where the index is "
             "with --db PATH";
    return path;
  }
  if (written && !MakeDefaultIndexDirectory(path, make_missing, error)) {
    return std::string();
  }
  return path;
}

int List(IndexDatabase* database) {
  std::string out;
  const bool listed = database->ListRecordings(
      [&out](const IndexedRecording& r) {
        out += EscapedPath(r.path) + "  " + ClockText(r.start) + "  " +
               SecondsText(r.duration) + " s  " + std::to_string(r.lines) +
               " lines  host=" + EscapedText(r.host, true) +
               (r.user.empty() ? ""
                               : "  user=" + EscapedText(r.user, true)) +
               "  tags=" + Printable(r.tags) +
               (r.with_input ? "  input" : "") + (r.gone ? "  gone" : "") +
               (r.damage.empty() ? ""
                                 : "  damage: " + EscapedText(r.damage, true)) +
               "\n";
        if (out.size() > 65536) {
          std::fwrite(out.data(), 1, out.size(), stdout);
          out.clear();
        }
        return true;
      });
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (!listed) return Fail("index", database->error(), 2);
  return 0;
}

}  // namespace
}  // namespace trc

int RunIndex(int argc, char** argv) {
  using namespace trc;
  const char* command = "index";
  Arguments arguments;
  int status = 0;
  if (!StartCommand(argc, argv, command, kHelp,
                    {{"--db", true},
                     {"--jobs", true, "-j"},
                     {"--input", false},
                     {"--quiet", false, "-q"},
                     {"--list", false},
                     {"--forget", true},
                     {"--prune", false},
                     {"--init", false}},
                    &arguments, &status)) {
    return status;
  }
  const int modes = arguments.Has("--list") + arguments.Has("--forget") +
                    arguments.Has("--prune");
  if (modes > 1) {
    return UsageError(command, "--list, --forget or --prune, one at a time");
  }
  if (modes == 1 && !arguments.operands.empty()) {
    return UsageError(command, "--list, --forget and --prune take no FILE");
  }
  const bool init = arguments.Has("--init");
  if (init && modes > 0) {
    return UsageError(command, "--init takes no --list, --forget or --prune");
  }
  if (modes == 0 && arguments.operands.empty() && !init) {
    return UsageError(command, "no FILE or DIR given");
  }
  IndexOptions options;
  if (arguments.Has("--jobs")) {
    double jobs = 0;
    if (!ParseNumber(arguments.Value("--jobs"), false, 1, true, kMostJobs,
                     &jobs)) {
      return UsageError(command, "-j takes a number from 1 to 256");
    }
    options.jobs = static_cast<int>(jobs);
  }
  options.input = arguments.Has("--input");
  const bool quiet = arguments.Has("--quiet");
  options.progress = !quiet && IsTerminal(stderr);

  std::string error;
  const bool writes = modes == 0;
  const bool changes = arguments.Has("--forget") || arguments.Has("--prune");
  const std::string path =
      IndexPath(arguments, writes || changes, writes, &error);
  if (path.empty()) return Fail(command, error, 2);
  std::unique_ptr<IndexDatabase> database = OpenIndexDatabase(
      path,
      init     ? IndexOpen::kInit
      : writes ? IndexOpen::kCreate
      : changes ? IndexOpen::kChange
                : IndexOpen::kExisting,
      &error);
  if (!database) return Fail(command, error, 2);
  if (init && arguments.operands.empty()) {
    if (!quiet) {
      std::fprintf(stderr, "trc index: the index at '%s' is ready\n",
                   EscapedPath(path).c_str());
    }
    return 0;
  }

  if (arguments.Has("--list")) return List(database.get());
  if (arguments.Has("--prune") || arguments.Has("--forget")) {
    long dropped = 0;
    if (arguments.Has("--prune")) {
      if (!database->Prune(&dropped)) {
        return Fail(command, database->error(), 2);
      }
    } else {
      for (const std::string& file : arguments.Values("--forget")) {
        long count = 0;
        if (!database->Forget(HostName(), IndexedPathOf(file), &count)) {
          return Fail(command, database->error(), 2);
        }
        if (count == 0) {
          std::fprintf(stderr, "trc index: '%s' is not indexed\n",
                       EscapedPath(file).c_str());
          status = 1;
        }
        dropped += count;
      }
    }
    if (!quiet) {
      std::fprintf(stderr, "trc index: %ld recording%s dropped\n", dropped,
                   dropped == 1 ? "" : "s");
    }
    return status;
  }

  CatchStopRequests();
  const std::int64_t started = SteadyMilliseconds();
  const IndexReport report =
      IndexRecordings(database.get(), arguments.operands, options);
  if (!quiet && !report.database_failed) {
    std::string said = std::to_string(report.indexed) + " recording" +
                       (report.indexed == 1 ? "" : "s") + " indexed (" +
                       std::to_string(report.lines) + " lines)";
    if (report.unchanged) {
      said += ", " + std::to_string(report.unchanged) + " unchanged";
    }
    if (report.grown) {
      said += ", " + std::to_string(report.grown) + " of them read again";
    }
    if (report.replaced) {
      said += ", " + std::to_string(report.replaced) +
              " replaced by another file (the old lines kept, marked gone)";
    }
    if (report.gone) {
      said += ", " + std::to_string(report.gone) + " gone";
    }
    if (report.failed) {
      said += ", " + std::to_string(report.failed) + " not readable";
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f",
                  (SteadyMilliseconds() - started) / 1000.0);
    std::fprintf(stderr, "trc index: %s, in %s s, into '%s'\n", said.c_str(),
                 seconds, EscapedPath(path).c_str());
  }
  if (report.interrupted) {
    std::fputs("trc index: stopped; what was indexed is kept, the next run "
               "goes on\n",
               stderr);
    return 130;
  }
  if (report.database_failed || report.failed) return 2;
  return 0;
}
