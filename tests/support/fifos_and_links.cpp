#include "support/fifos_and_links.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace test {

#ifdef _WIN32

namespace {

// The host's name of a path under Wine; empty elsewhere.
std::string HostName(const std::string& path) {
  using UnixName = char*(CDECL*)(const WCHAR*);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"),
                     "wine_get_unix_file_name")));
  WCHAR wide[MAX_PATH];
  if (unix_name == nullptr ||
      MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) == 0) {
    return std::string();
  }
  char* name = unix_name(wide);
  if (name == nullptr) return std::string();
  std::string host = name;
  HeapFree(GetProcessHeap(), 0, name);
  return host;
}

// Runs a host program under Wine through start /unix and waits for it.
bool RunOnHost(const std::string& command_line) {
  std::string command = "start.exe /wait /unix " + command_line;
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  ZeroMemory(&process, sizeof process);
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, 120000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// Under Wine GetFileAttributesA does not see a FIFO; a search does.
bool Found(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

// Whether path is there within about a minute: start /unix does not
// always wait for the host program.
bool Appears(const std::string& path) {
  for (int i = 0; i < 6000; ++i) {
    if (Found(path)) return true;
    Sleep(10);
  }
  return false;
}

}  // namespace

Fifo::Fifo(const std::string& path) : path_(path), made_(false) {
  const std::string host = HostName(path);
  made_ = !host.empty() && !Found(path) &&
          RunOnHost("/usr/bin/mkfifo \"" + host + "\"") && Appears(path);
}

Fifo::~Fifo() {
  if (!made_) return;
  RunOnHost("/bin/rm -f \"" + HostName(path_) + "\"");
  for (int i = 0; i < 6000 && Found(path_); ++i) Sleep(10);
}

std::string Fifo::Received() { return std::string(); }

#else

Fifo::Fifo(const std::string& path)
    : path_(path), made_(mkfifo(path.c_str(), 0666) == 0) {
  if (made_) reader_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
}

Fifo::~Fifo() {
  if (reader_ >= 0) close(reader_);
  if (made_) unlink(path_.c_str());
}

std::string Fifo::Received() {
  std::string received;
  char buffer[4096];
  ssize_t got;
  while (reader_ >= 0 && (got = read(reader_, buffer, sizeof buffer)) > 0) {
    received.append(buffer, static_cast<std::size_t>(got));
  }
  return received;
}

bool MakeSymbolicLink(const std::string& target, const std::string& path) {
  return symlink(target.c_str(), path.c_str()) == 0;
}

#endif

}  // namespace test
