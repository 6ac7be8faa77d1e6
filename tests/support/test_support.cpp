#include "support/test_support.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace test {

#ifdef _WIN32
char Separator() { return '\\'; }
#else
char Separator() { return '/'; }
#endif

std::string Join(const std::string& directory, const std::string& name) {
  return directory + Separator() + name;
}

ScratchDirectory::ScratchDirectory() {
  static int counter = 0;
#ifdef _WIN32
  char base[MAX_PATH];
  GetTempPathA(sizeof base, base);
  for (;;) {
    std::string candidate = std::string(base) + "trlog-test-" +
                            std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(++counter);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate;
      break;
    }
  }
#else
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") +
                        "/trlog-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = buffer.data();
  ++counter;
#endif
}

ScratchDirectory::~ScratchDirectory() { RemoveTree(path_); }

bool Exists(const std::string& path) {
#ifdef _WIN32
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  struct stat info;
  return stat(path.c_str(), &info) == 0;
#endif
}

bool IsDirectory(const std::string& path) {
#ifdef _WIN32
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.append(buffer, n);
  }
  std::fclose(file);
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

void MakeDirectory(const std::string& path) {
#ifdef _WIN32
  CreateDirectoryA(path.c_str(), nullptr);
#else
  mkdir(path.c_str(), 0777);
#endif
}

std::map<std::string, std::string> ReadDirectoryFiles(const std::string& path) {
  std::map<std::string, std::string> files;
  for (const std::string& name : ListDirectory(path)) {
    files[name] = ReadFile(Join(path, name));
  }
  return files;
}

static void ReadTreeInto(const std::string& directory,
                         const std::string& prefix,
                         std::map<std::string, std::string>* tree) {
  for (const std::string& name : ListDirectory(directory)) {
    const std::string path = Join(directory, name);
    if (IsDirectory(path)) {
      (*tree)[prefix + name] = kDirectoryEntry;
      ReadTreeInto(path, prefix + name + "/", tree);
    } else {
      (*tree)[prefix + name] = ReadFile(path);
    }
  }
}

std::map<std::string, std::string> ReadTree(const std::string& root) {
  std::map<std::string, std::string> tree;
  ReadTreeInto(root, "", &tree);
  return tree;
}

std::string AsLibraryNamesIt(std::string path) {
#ifdef _WIN32
  for (char& c : path) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
#endif
  return path;
}

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
#ifdef _WIN32
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
#else
  DIR* directory = opendir(path.c_str());
  if (directory != nullptr) {
    while (struct dirent* entry = readdir(directory)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
  }
#endif
  std::sort(names.begin(), names.end());
  return names;
}

void RemoveTree(const std::string& path) {
  if (IsDirectory(path)) {
    for (const std::string& name : ListDirectory(path)) {
      RemoveTree(Join(path, name));
    }
#ifdef _WIN32
    RemoveDirectoryA(path.c_str());
#else
    rmdir(path.c_str());
#endif
  } else {
#ifdef _WIN32
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
#else
    unlink(path.c_str());
#endif
  }
}

bool UtcTime::operator==(const UtcTime& other) const {
  return year == other.year && month == other.month && day == other.day &&
         hour == other.hour && minute == other.minute &&
         second == other.second;
}

UtcTime NowUtc() {
#ifdef _WIN32
  SYSTEMTIME now;
  GetSystemTime(&now);
  return UtcTime{now.wYear, now.wMonth, now.wDay,
                 now.wHour, now.wMinute, now.wSecond};
#else
  // The clock the library reads; time() can lag it by a tick.
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm utc;
  gmtime_r(&now.tv_sec, &utc);
  return UtcTime{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                 utc.tm_hour, utc.tm_min, utc.tm_sec};
#endif
}

ExclusiveHold::ExclusiveHold(const std::string& path) {
#ifdef _WIN32
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  handle_ = handle == INVALID_HANDLE_VALUE
                ? -1
                : static_cast<long long>(reinterpret_cast<intptr_t>(handle));
#else
  handle_ = open(path.c_str(), O_RDONLY);
#endif
}

ExclusiveHold::~ExclusiveHold() {
  if (handle_ == -1) return;
#ifdef _WIN32
  CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle_)));
#else
  close(static_cast<int>(handle_));
#endif
}

bool ExclusiveHold::held() const { return handle_ != -1; }

std::string Xor(std::string bytes, unsigned char key) {
  for (char& byte : bytes) byte = static_cast<char>(byte ^ key);
  return bytes;
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string> LogMessages(const std::string& log_bytes) {
  std::vector<std::string> messages;
  size_t at = 0;
  while (at < log_bytes.size()) {
    size_t end = log_bytes.find("\r\n\r\n", at);
    if (end == std::string::npos) {
      messages.push_back("<unterminated entry>");
      break;
    }
    std::string entry = log_bytes.substr(at, end - at);
    // "M/DD hh:mm:ss\t" or "MM/DD hh:mm:ss\t"
    size_t month_digits = entry.size() > 1 && IsDigit(entry[1]) ? 2 : 1;
    std::string prefix = entry.substr(0, month_digits + 13);
    bool well_formed = prefix.size() == month_digits + 13;
    const char* shape = "/dd dd:dd:dd\t";
    for (size_t i = 0; well_formed && i < 13; ++i) {
      char expected = shape[i];
      char got = prefix[month_digits + i];
      well_formed = expected == 'd' ? IsDigit(got) : expected == got;
    }
    messages.push_back(well_formed ? entry.substr(prefix.size())
                                   : "<bad prefix>" + entry);
    at = end + 4;
  }
  return messages;
}

void GbkCodePage::SetUp() {
#ifdef _WIN32
  if (GetACP() != 936) GTEST_SKIP() << "ANSI code page is not 936";
#else
  if (std::setlocale(LC_ALL, "zh_CN.GBK") == nullptr) {
    GTEST_SKIP() << "locale zh_CN.GBK is not installed";
  }
#endif
}

void GbkCodePage::TearDown() {
#ifndef _WIN32
  std::setlocale(LC_ALL, "C");
#endif
}

DefaultDirectoryHome::DefaultDirectoryHome() {
#ifdef _WIN32
  directory_ = "C:\\TRLogPC";
#else
  const char* home = std::getenv("HOME");
  had_home_ = home != nullptr;
  if (had_home_) saved_home_ = home;
  setenv("HOME", home_.path().c_str(), 1);
  directory_ = home_ / "TRLogPC";
#endif
}

DefaultDirectoryHome::~DefaultDirectoryHome() {
#ifndef _WIN32
  if (had_home_) {
    setenv("HOME", saved_home_.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
#endif
}

}  // namespace test
