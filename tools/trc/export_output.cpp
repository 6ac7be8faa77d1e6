#include "console.h"
#include "export_formats.h"
#include "output_target.h"
#include "recording_command.h"

namespace trc {

bool OpenSession(const char* command, const Arguments& arguments,
                 const SessionOptions& session, Recording* recording,
                 std::string* note, SessionSetup* setup, int* status) {
  if (!OpenRecording(command, arguments.operands[0], recording, note,
                     status) ||
      !FindGivenTags(command, *recording, arguments, status)) {
    return false;
  }
  *setup = ReadSessionSetup(*recording, session);
  return true;
}

bool WriteExport(const Arguments& arguments, const std::string& content,
                 int* status) {
  const char* command = "export";
  OutputTarget target;
  std::string error;
  if (!target.Open(arguments.Value("--output", "-"), {arguments.operands[0]},
                   arguments.Has("--overwrite"), &error)) {
    *status = Fail(command, error, 2);
    return false;
  }
  // Ctrl+C ends the export without leaving a part of OUT behind.
  if (!target.is_standard_output()) CatchStopRequests();
  const bool written =
      std::fwrite(content.data(), 1, content.size(), target.stream()) ==
      content.size();
  if (StopRequested()) {
    *status = Fail(command, "stopped: '" + arguments.Value("--output") +
                                "' was not written",
                   130);
    return false;
  }
  if (!written) {
    *status = Fail(command, target.WriteFailure(), 2);
    return false;
  }
  if (!target.Commit(&error)) {
    *status = Fail(command, error, 2);
    return false;
  }
  return true;
}

}  // namespace trc
