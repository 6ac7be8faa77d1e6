#include <cstdio>

#include "export_formats.h"

namespace trc {

bool WriteExport(const Arguments& arguments, const std::string& content,
                 int* status) {
  const char* command = "export";
  if (!arguments.Has("--output")) {
    if (std::fwrite(content.data(), 1, content.size(), stdout) !=
            content.size() ||
        std::fflush(stdout) != 0) {
      *status = Fail(command, "cannot write to standard output", 2);
      return false;
    }
    return true;
  }
  const std::string output = arguments.Value("--output");
  std::FILE* out = std::fopen(output.c_str(), "wb");
  bool written = out != nullptr &&
                 std::fwrite(content.data(), 1, content.size(), out) ==
                     content.size();
  if (out != nullptr) written = std::fclose(out) == 0 && written;
  if (!written) {
    *status = Fail(command, "cannot write '" + output + "'", 2);
    return false;
  }
  return true;
}

}  // namespace trc
