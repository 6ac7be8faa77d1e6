// trc search: the lines of the index that hold a pattern, in time order,
// one a line as grep prints them (native build only).
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/escaped_text.h"
#include "commands/commands.h"
#include "cli/console.h"
#include "index/index_database.h"
#include "index/index_location.h"
#include "index/index_times.h"
#include "index/search_output.h"

namespace trc {
namespace {

const char kHelp[] =
    "Usage: trc search PATTERN [--db PATH] [--tag T] [--since TIME]\n"
    "                  [--until TIME] [--user U] [--host H] [--file GLOB]\n"
    "                  [--input] [-i] [-C N] [--regex] [-l | -c | --json]\n"
    "                  [--limit N] [--show] [--html OUT [--overwrite]]\n"
    "\n"
    "Prints the indexed lines (see trc index) that hold PATTERN, one a\n"
    "line in time order:\n"
    "  FILE  TAG  2026-12-25 15:51:16 (+12.5 s)  #40  text\n"
    "with the time on the clock of the header lines (UTC+8), the seconds\n"
    "from the recording's start, and the entry of trc list that showed\n"
    "it (trc screen FILE --record 40). PATTERN is text, found literally\n"
    "and case-sensitively; patterns of three characters or more are found\n"
    "through the index, shorter ones and --regex by reading every line.\n"
    "Where whole hours may be missing from a time (as trc list shows it,\n"
    "??:mm:ss), the line shows ??:30:01 (+1801.0 s or later), JSON gives\n"
    "\"time\": null and \"certain\": false, and --since and --until keep it\n"
    "when a time it may have falls between them.\n"
    "\n"
    "Options:\n"
    "  --db PATH        the index, a file or a PostgreSQL connection\n"
    "                   (default $XDG_DATA_HOME/trc/index.db or\n"
    "                   ~/.local/share/trc/index.db)\n"
    "  --tag T          lines of tag T only (may be given more than once)\n"
    "  --since TIME     lines from TIME on: YYYY-MM-DD[ hh:mm[:ss]] (UTC+8)\n"
    "                   or @SECONDS since 1970\n"
    "  --until TIME     lines up to TIME\n"
    "  --user U         recordings made by U\n"
    "  --host H         recordings indexed on host H\n"
    "  --file GLOB      recordings whose path matches GLOB (* ? [...])\n"
    "  --input          typed lines too (indexed only by trc index --input)\n"
    "  -i               case-insensitive\n"
    "  -C N             N lines of context before and after each hit\n"
    "  --regex          PATTERN is a regular expression (RE2's syntax)\n"
    "  -l               only the FILEs with hits\n"
    "  -c               the number of hits of each FILE\n"
    "  --json           one JSON object a hit\n"
    "  --limit N        N hits at most\n"
    "  --show           the screen at each hit, and how to replay from there\n"
    "  --html OUT       a page of the hits, each a link to the recording's\n"
    "                   page at that moment (written beside OUT, in\n"
    "                   OUT's name with _files)\n"
    "  --overwrite      replace an existing OUT\n"
    "  -h, --help       show this help\n"
    "\n"
    "Exit status: 0 something matched, 1 nothing did, 2 an error.\n";

constexpr double kMostContext = 1000;
constexpr double kMostLimit = 1e12;

}  // namespace
}  // namespace trc

int RunSearch(int argc, char** argv) {
  using namespace trc;
  const char* command = "search";
  Arguments arguments;
  int status = 0;
  if (!StartCommand(argc, argv, command, kHelp,
                    {{"--db", true},
                     {"--tag", true},
                     {"--since", true},
                     {"--until", true},
                     {"--user", true},
                     {"--host", true},
                     {"--file", true},
                     {"--input", false},
                     {"--ignore-case", false, "-i"},
                     {"--context", true, "-C"},
                     {"--regex", false},
                     {"--files-with-matches", false, "-l"},
                     {"--count", false, "-c"},
                     {"--json", false},
                     {"--limit", true},
                     {"--show", false},
                     {"--html", true},
                     {"--overwrite", false}},
                    &arguments, &status)) {
    return status;
  }
  if (arguments.operands.size() != 1) {
    return UsageError(command, arguments.operands.empty()
                                   ? "no PATTERN given"
                                   : "one PATTERN only (quote it)");
  }
  SearchQuery query;
  query.pattern = arguments.operands[0];
  if (query.pattern.empty()) return UsageError(command, "PATTERN is empty");
  query.regex = arguments.Has("--regex");
  query.ignore_case = arguments.Has("--ignore-case");
  query.tags = arguments.Values("--tag");
  query.user = arguments.Value("--user");
  query.host = arguments.Value("--host");
  query.file_glob = arguments.Value("--file");
  query.input = arguments.Has("--input");
  if (arguments.Has("--since")) {
    query.has_since = true;
    if (!ParseClockText(arguments.Value("--since"), &query.since)) {
      return UsageError(command, "--since takes YYYY-MM-DD[ hh:mm[:ss]] or "
                                 "@SECONDS");
    }
  }
  if (arguments.Has("--until")) {
    query.has_until = true;
    if (!ParseClockText(arguments.Value("--until"), &query.until)) {
      return UsageError(command, "--until takes YYYY-MM-DD[ hh:mm[:ss]] or "
                                 "@SECONDS");
    }
    // A day or minute given means its end.
    const std::string until = arguments.Value("--until");
    if (until.size() == 10) query.until += 86399.999;
    if (until.size() == 16) query.until += 59.999;
  }
  if (arguments.Has("--limit")) {
    double limit = 0;
    if (!ParseNumber(arguments.Value("--limit"), false, 1, true, kMostLimit,
                     &limit)) {
      return UsageError(command, "--limit takes a number from 1 on");
    }
    query.limit = static_cast<long>(limit);
  }
  int context = 0;
  if (arguments.Has("--context")) {
    double lines = 0;
    if (!ParseNumber(arguments.Value("--context"), false, 0, true,
                     kMostContext, &lines)) {
      return UsageError(command, "-C takes a number from 0 to 1000");
    }
    context = static_cast<int>(lines);
  }
  const int forms = arguments.Has("--files-with-matches") +
                    arguments.Has("--count") + arguments.Has("--json");
  if (forms > 1) return UsageError(command, "-l, -c or --json, one of them");
  if (arguments.Has("--overwrite") && !arguments.Has("--html")) {
    return UsageError(command, "--overwrite goes with --html");
  }
  HitMatcher matcher;
  std::string error;
  if (!matcher.Prepare(query, &error)) return UsageError(command, error);

  std::string path = arguments.Value("--db");
  if (!arguments.Has("--db")) {
    path = DefaultIndexPath();
    if (path.empty()) {
      return Fail(command,
                  "neither XDG_DATA_HOME nor HOME is set: say where the "
                  "index is with --db PATH",
                  2);
    }
  }
  std::unique_ptr<IndexDatabase> database =
      OpenIndexDatabase(path, IndexOpen::kExisting, &error);
  if (!database) return Fail(command, error, 2);

  const bool highlight = IsTerminal(stdout);
  const bool files_only = arguments.Has("--files-with-matches");
  const bool count = arguments.Has("--count");
  const bool json = arguments.Has("--json");
  const bool show = arguments.Has("--show");
  const bool html = arguments.Has("--html");
  long hits = 0;
  std::vector<std::string> files;  // in the order of their first hit
  std::map<std::string, long> counts;
  std::vector<SearchHit> kept;  // for the page
  std::string out;
  auto flush = [&out]() {
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
  };
  bool context_failed = false;
  const bool searched = database->Search(query, [&](const SearchHit& hit) {
    ++hits;
    const std::string file =
        EscapedPath(hit.path) + (hit.gone ? " (gone)" : "");
    if (counts[file]++ == 0) files.push_back(file);
    if (html) kept.push_back(hit);
    if (files_only || count || html) return true;
    if (json) {
      out += HitJson(hit);
    } else if (context > 0) {
      if (hits > 1) out += "--\n";
      context_failed = !database->Context(
          hit, context, context, [&](const IndexedLine& line) {
            // The hit's own line is shown at the hit's moment.
            const bool is_hit = line.record == hit.line_record &&
                                line.text == hit.line.text &&
                                line.time == hit.line_time;
            out += HitLine(hit, is_hit ? hit.line : line,
                           is_hit ? matcher.Ranges(line.text)
                                  : std::vector<std::pair<std::size_t,
                                                          std::size_t>>(),
                           highlight && is_hit);
          });
      if (context_failed) return false;
    } else {
      out += HitLine(hit, hit.line, matcher.Ranges(hit.line.text), highlight);
    }
    if (show) out += HitScreen(hit);
    if (out.size() > 65536 || show) flush();
    return !StopRequested();
  });
  if (files_only) {
    for (const std::string& file : files) out += file + "\n";
  } else if (count) {
    for (const std::string& file : files) {
      out += file + "  " + std::to_string(counts[file]) + "\n";
    }
  }
  flush();
  if (!searched || context_failed) return Fail(command, database->error(), 2);
  if (html) {
    const std::string page = arguments.Value("--html");
    std::string stem = page;
    const std::size_t slash = stem.find_last_of('/');
    const std::size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
      stem.erase(dot);
    }
    const std::string pages = stem + "_files";
    const std::string link =
        slash == std::string::npos ? pages : pages.substr(slash + 1);
    if (!WriteHitsPage(kept, query.pattern, page, pages, link, query.input,
                       arguments.Has("--overwrite"), &error)) {
      return Fail(command, error, 2);
    }
  }
  return hits > 0 ? 0 : 1;
}
