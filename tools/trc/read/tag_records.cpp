#include "read/tag_records.h"

#include <cstring>

#include "split/reading.h"

namespace trc {
namespace {

// The longest record line: "S-99999-mm:ss\n".
constexpr std::size_t kLineLimit = 14;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Takes a record line apart; false when it is none.
bool ParseRecordLine(const std::string& line, RecordEntry* entry) {
  // D-L-mm:ss with L of one to five digits.
  if (line.size() < 9 || (line[0] != 'S' && line[0] != 'R') ||
      line[1] != '-') {
    return false;
  }
  std::size_t digits = 0;
  while (2 + digits < line.size() && IsDigit(line[2 + digits])) ++digits;
  const std::size_t rest = 2 + digits;
  if (digits == 0 || digits > 5 || line.size() != rest + 6 ||
      line[rest] != '-' || line[rest + 3] != ':') {
    return false;
  }
  entry->direction = line.substr(0, 1);
  entry->length =
      static_cast<std::uint32_t>(std::stoul(line.substr(2, digits)));
  entry->minute = line.substr(rest + 1, 2);
  entry->second = line.substr(rest + 4, 2);
  return true;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return std::string();
  return BaseName(path.substr(0, slash));
}

bool EndsWith(const std::string& text, const char* end) {
  const std::size_t length = std::strlen(end);
  return text.size() >= length &&
         text.compare(text.size() - length, length, end) == 0;
}

}  // namespace

bool BeginsWithTagRecord(const char* bytes, std::size_t count) {
  const void* end = std::memchr(bytes, '\n', count);
  if (end == nullptr) return false;
  RecordEntry entry;
  return ParseRecordLine(
      std::string(bytes, static_cast<const char*>(end) - bytes), &entry);
}

std::string TagOfTagFile(const std::string& path) {
  std::string name = BaseName(path);
  if (EndsWith(name, ".trc") || EndsWith(name, ".TRC")) {
    name.resize(name.size() - 4);
  }
  const std::string prefix = DirectoryName(path) + "_";
  if (prefix.size() > 1 && name.compare(0, prefix.size(), prefix) == 0) {
    return name.substr(prefix.size());
  }
  const std::size_t underscore = name.rfind('_');
  return underscore == std::string::npos ? std::string()
                                         : name.substr(underscore + 1);
}

bool IsStreamFileName(const std::string& path) {
  const std::string name = BaseName(path);
  const std::string prefix = DirectoryName(path) + "_";
  if (prefix.size() < 2 || name.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  for (const char* end : {"_S.trc", "_R.trc", "_S.TRC", "_R.TRC"}) {
    if (EndsWith(name, end)) return true;
  }
  return false;
}

ScanSummary ScanTagRecords(const trlog::reading::RecordingFile& file,
                           std::int64_t start, const std::string& tag,
                           const ScanOptions& options, EntryHandler* handler) {
  ScanSummary summary;
  summary.resume = start;
  trlog::reading::RecordReader reader(file, /*scrambled=*/false);
  if (!reader.IsUsable()) {
    summary.read_failed = true;
    return summary;
  }
  reader.Seek(start);
  // Damage where the scan ends; in a live scan that may be a record still
  // being written, so nothing is said of it.
  auto damaged = [&](std::int64_t offset, bool unreadable) {
    if (unreadable) {
      summary.unreadable_head = true;
      summary.unreadable_offset = offset;
    }
    if (options.live) return;
    RecordEntry entry;
    entry.offset = entry.end = offset;
    entry.damage.unreadable_head = unreadable;
    entry.damage.cut_short = !unreadable;
    summary.damaged = true;
    if (!handler->HandleEntry(entry)) summary.stopped = true;
  };
  for (;;) {
    const std::int64_t offset = reader.Position();
    std::string line;
    char byte = 0;
    trlog::reading::ReadResult result = trlog::reading::ReadResult::kOk;
    while (line.size() <= kLineLimit &&
           (result = reader.ReadByte(&byte)) == trlog::reading::ReadResult::kOk &&
           byte != '\n') {
      line += byte;
    }
    if (result == trlog::reading::ReadResult::kFailed) {
      summary.read_failed = true;
      return summary;
    }
    if (result == trlog::reading::ReadResult::kEnd) {
      if (!line.empty()) damaged(offset, false);
      return summary;
    }
    RecordEntry entry;
    if (!ParseRecordLine(line, &entry)) {
      damaged(offset, true);
      return summary;
    }
    entry.has_record = true;
    entry.offset = offset;
    entry.tag = tag;
    std::string data(entry.length + 2, '\0');
    std::uint32_t got = 0;
    if (!reader.Read(&data[0], entry.length + 2, &got)) {
      summary.read_failed = true;
      return summary;
    }
    if (got < entry.length + 2) {
      damaged(offset, false);
      return summary;
    }
    if (data.compare(entry.length, 2, "\n\n") != 0) {
      damaged(offset, true);
      return summary;
    }
    if (options.Keeps(tag.c_str())) entry.data = data.substr(0, entry.length);
    entry.end = reader.Position();
    summary.resume = entry.end;
    if (!handler->HandleEntry(entry)) {
      summary.stopped = true;
      return summary;
    }
  }
}

}  // namespace trc
