// trc export: reads its options and writes a recording as an asciicast v2
// file, a text transcript or an HTML page (export/export_formats.h).
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/file_jobs.h"
#include "commands/commands.h"
#include "export/export_formats.h"
#include "read/session_facts.h"

namespace trc {
namespace {

const char kHelp[] =
    "Usage: trc export FILE...|- --format asciicast|text|html [--tag T]\n"
    "                  [--encoding gbk|utf-8] [--width W] [--height H]\n"
    "                  [--output OUT [--overwrite]] [--times] [--input] [-j N]\n"
    "\n"
    "Formats:\n"
    "  asciicast  an asciicast v2 file: a header line with the version 2,\n"
    "             the width, the height and the start time (the header\n"
    "             line's TIME, which is UTC+8, as a Unix timestamp), then\n"
    "             one event line per record: [seconds, \"o\", data] for\n"
    "             received (R) data, [seconds, \"i\", data] for sent (S)\n"
    "             data (with --input only), and [seconds, \"r\",\n"
    "             \"COLSxROWS\"] where the session facts tell of a resize.\n"
    "             Seconds count from the start time and come from the\n"
    "             record's minute and second; a minute:second earlier\n"
    "             than the one before means the hour moved on. Play it\n"
    "             with 'asciinema play OUT'.\n"
    "  text       the transcript of what the terminal showed, replayed\n"
    "             through a terminal emulator: every line that stood on the\n"
    "             screen, once, in the order the lines left it (scrolled\n"
    "             off, erased, overwritten, a full-screen program's), then\n"
    "             the last screen, in UTF-8 without escape sequences (native\n"
    "             build only)\n"
    "  html       one page that opens offline: the session in an embedded\n"
    "             player, the header line and session facts, a table of the\n"
    "             records per tag and direction with the text each showed,\n"
    "             damage marked, whose times move the player there, and a\n"
    "             search over the screen's lines; PAGE#t=SECONDS and\n"
    "             PAGE#q=TEXT open at a moment and a search\n"
    "\n"
    "The terminal size and the encoding come from the session facts that\n"
    "trc record stores. For recordings of other hosts the encoding is\n"
    "detected (valid UTF-8, else GBK) and the size comes from a resize\n"
    "request in the data (ESC [ 8 ; rows ; cols t), else it is 80x24.\n"
    "FILE '-' is standard input.\n"
    "\n"
    "Options:\n"
    "  --format F          asciicast, text or html\n"
    "  --tag T             only the session of tag T; without it text and\n"
    "                      html take the tag of the first record, asciicast\n"
    "                      takes every tag\n"
    "  --encoding E        the encoding of the recorded data: gbk (code page\n"
    "                      936) or utf-8; bytes that are no character of it\n"
    "                      become U+FFFD\n"
    "  --width W           terminal columns at the start (1 to 10000)\n"
    "  --height H          terminal rows at the start (1 to 10000); the\n"
    "                      screen of text and html holds 2 to 1000 columns,\n"
    "                      1 to 1000 rows and 160000 cells, and clips the\n"
    "                      size to it\n"
    "  -o, --output OUT    write to OUT instead of standard output; OUT is\n"
    "                      written whole or not at all, and never the\n"
    "                      recording being read\n"
    "  --overwrite         replace OUT when it exists (refused otherwise)\n"
    "  --times             text: begin each line with the seconds it\n"
    "                      appeared and went and the entry (as trc list\n"
    "                      counts) that wrote it, tab-separated\n"
    "  --input             also what was typed (the sent data, which may\n"
    "                      hold passwords, left out without it): text and\n"
    "                      html show the lines typed, each as it ended,\n"
    "                      after \"[typed] \", keys named as trc cat --dir S\n"
    "                      names them; the asciicast (and the html page's\n"
    "                      player) gets its \"i\" events\n"
    "  -j, --jobs N        export N FILEs at once (default: one per\n"
    "                      processor)\n"
    "  -h, --help          show this help\n"
    "\n"
    "Several FILEs are exported as each one alone, in parallel, to standard\n"
    "output, in the order of the FILEs, each after a line '==> FILE <=='\n"
    "(--output, which names one file, is refused then). A FILE named again\n"
    "(by the same path) is exported once. The exit status is the worst of\n"
    "the FILEs'.\n"
    "\n"
    "Exit status: 0 done, 1 done but the recording holds damage (see\n"
    "trc list) or --tag names no records, 2 it cannot be read, OUT cannot be written or is refused, or\n"
    "wrong usage; 130 stopped by Ctrl+C, OUT left as it was.\n";

}  // namespace
}  // namespace trc

int RunExport(int argc, char** argv) {
  using namespace trc;
  const char* command = "export";
  Arguments arguments;
  int status = 0;
  SeveralFiles several;
  several.run = RunExport;
  if (!StartFilesCommand(argc, argv, command, kHelp,
                         {{"--format", true},
                          {"--encoding", true},
                          {"--width", true},
                          {"--height", true},
                          {"--output", true, "-o"},
                          {"--overwrite", false},
                          {"--times", false},
                          {"--input", false},
                          {"--tag", true}},
                         several, &arguments, &status)) {
    return status;
  }
  if (!arguments.Has("--format")) {
    return UsageError(command, "--format asciicast, text or html is needed");
  }
  const std::string format = arguments.Value("--format");
  if (format != "asciicast" && format != "text" && format != "html") {
    return UsageError(command, "unknown format '" + format +
                                   "' (asciicast, text or html)");
  }
  // An option of other formats would be ignored: it is refused instead.
  struct FormatOption {
    const char* option;
    std::vector<std::string> formats;  // those it applies to
  };
  const FormatOption format_options[] = {
      {"--times", {"text"}},
  };
  for (const FormatOption& applies : format_options) {
    if (!arguments.Has(applies.option)) continue;
    bool applied = false;
    std::string names;
    for (std::size_t i = 0; i < applies.formats.size(); ++i) {
      applied = applied || applies.formats[i] == format;
      names += (i == 0 ? "" : i + 1 == applies.formats.size() ? " or " : ", ") +
               applies.formats[i];
    }
    if (!applied) {
      return UsageError(command, std::string(applies.option) +
                                     " applies only to --format " + names +
                                     ", not " + format);
    }
  }
  SessionOptions session;
  // The asciicast holds every tag unless one is asked for.
  if (!ParseSessionOptions(command, arguments,
                           format != "asciicast" || arguments.Has("--tag"),
                           &session, &status)) {
    return status;
  }
  if (format == "text") return ExportText(arguments, session);
  if (format == "html") return ExportHtml(arguments, session);

  return ExportAsciicast(arguments, session);
}
