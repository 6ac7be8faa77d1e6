#include "cli/console.h"
#include "cli/escaped_text.h"
#include "export/export_formats.h"
#include "export/output_target.h"
#include "read/open_recording.h"

namespace trc {

bool OpenSession(const char* command, const Arguments& arguments,
                 const SessionOptions& session, Recording* recording,
                 std::string* note, SessionSetup* setup, int* status,
                 RecordingTimes* times) {
  if (!OpenRecording(command, arguments.operands[0], recording, note,
                     status) ||
      !FindGivenTags(command, *recording, arguments, status)) {
    return false;
  }
  *setup = ReadSessionSetup(*recording, session, times);
  return true;
}

ExportOutput::ExportOutput(const Arguments& arguments)
    : arguments_(arguments) {}

bool ExportOutput::Open(int* status) {
  std::string error;
  if (!target_.Open(arguments_.Value("--output", "-"),
                    {arguments_.operands[0]}, arguments_.Has("--overwrite"),
                    &error)) {
    *status = Fail("export", error, 2);
    return false;
  }
  writer_.reset(new BlockWriter(target_.stream()));
  // Ctrl+C ends the export without leaving a part of OUT behind.
  if (!target_.is_standard_output()) CatchStopRequests();
  return true;
}

bool ExportOutput::Finish(int* status, bool whole) {
  const char* command = "export";
  const bool written = writer_->Flush() && whole;
  if (StopRequested()) {
    *status = Fail(command, "stopped: '" + EscapedPath(arguments_.Value("--output")) +
                                "' was not written",
                   130);
    return false;
  }
  if (!written) {
    *status = Fail(command, target_.WriteFailure(), 2);
    return false;
  }
  std::string error;
  if (!target_.Commit(&error)) {
    *status = Fail(command, error, 2);
    return false;
  }
  return true;
}

}  // namespace trc
