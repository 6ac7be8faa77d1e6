// The messages are code page 936 bytes: each constant, and what a writer
// puts into the error log, equals a GBK encoding of the readable text made
// here by the system's own converter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/messages.h"
#include "files/path_derivation.h"
#include "split/output_writers.h"
#include "split/split_sink.h"
#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

namespace messages = trlog::messages;

// A text converted between UTF-8 and GBK by the system's converter, in
// either direction; "<not encodable>" when a character has no form there.
std::string Convert(const std::string& text, bool to_gbk) {
  const std::string failed = "<not encodable>";
#ifdef _WIN32
  const UINT from = to_gbk ? CP_UTF8 : 936;
  const UINT to = to_gbk ? 936 : CP_UTF8;
  int wide_length = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS,
                                        text.data(), static_cast<int>(text.size()),
                                        nullptr, 0);
  if (wide_length <= 0) return text.empty() ? "" : failed;
  std::vector<wchar_t> wide(wide_length);
  MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(),
                      static_cast<int>(text.size()), wide.data(), wide_length);
  BOOL defaulted = FALSE;
  BOOL* defaulted_at = to == CP_UTF8 ? nullptr : &defaulted;
  int length = WideCharToMultiByte(to, 0, wide.data(), wide_length, nullptr,
                                   0, nullptr, defaulted_at);
  std::string out(length, '\0');
  WideCharToMultiByte(to, 0, wide.data(), wide_length, &out[0], length,
                      nullptr, defaulted_at);
  return defaulted ? failed : out;
#else
  iconv_t converter =
      to_gbk ? iconv_open("GBK", "UTF-8") : iconv_open("UTF-8", "GBK");
  if (converter == reinterpret_cast<iconv_t>(-1)) return "<no iconv GBK>";
  std::string in = text;
  std::string out(in.size() * 2 + 8, '\0');
  char* in_at = &in[0];
  size_t in_left = in.size();
  char* out_at = &out[0];
  size_t out_left = out.size();
  size_t done = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1) || in_left != 0) return failed;
  out.resize(out.size() - out_left);
  return out;
#endif
}

std::string ToGbk(const std::string& utf8) { return Convert(utf8, true); }
std::string FromGbk(const std::string& gbk) { return Convert(gbk, false); }

struct MessageCase {
  const char* name;
  const char* constant;
  const char* utf8;
};

#define MESSAGE(constant, text) {#constant, messages::constant, text}

TEST(Messages, EachIsTheGbkFormOfItsText) {
  const MessageCase cases[] = {
      MESSAGE(kInvalidPathMode,
              "动态链接库出现问题，请重新安装程序: ParseFilePath(mode:%d)"),
      MESSAGE(kSourceMissing, "分析函数所要求的数据文件不存在，函数返回"),
      MESSAGE(kSourceOpenFailed,
              "在执行TrSplitFile分析数据的时候无法打开源数据文件。"),
      MESSAGE(kScramblingFlagMissing,
              "参数ENCYPT不存在或读取不正确，现在按照不加密方式分析数据。"),
      MESSAGE(kHeaderIncomplete,
              "源数据文件没有完整的文件头，不是有效的记录文件，函数返回"),
      MESSAGE(kEndOfFileReached, "读文件出错，可能已经到达文件尾部。"),
      MESSAGE(kHeadRepairing, "源数据第%d条出现数据标识头错误，正在纠正。"),
      MESSAGE(kHeadRepaired,
              "源数据第%d条数据标识头错误已恢复，继续分析下面的数据"),
      MESSAGE(kHeadUnrepairable,
              "源数据第%d条数据标识头错误无法恢复，程序已返回"),
      MESSAGE(kDataTruncated, "文件末端出现错误，已到文件结束部分。"),
      MESSAGE(kSourceNotScrambled, "%s源数据为非加密版本，不需要解密"),
      MESSAGE(kOutputDirectoryFailed, "创建目标路径出错。\n"),
      MESSAGE(kTagFileCreateFailed,
              "在执行数据分析时无法创建保存分析好的数据的文件。\n"),
      MESSAGE(kStreamFileCreateFailed,
              "在执行数据分析时无法创建保存分析好的数据的文件。"),
      MESSAGE(kPlainFileCreateFailed,
              "在执行解密源数据文件时分析时无法创建保存分析好的数据的文件。\n"),
      MESSAGE(kRecoveryOpenFailed,
              "在执行数据纠错分析时无法打开分析好的数据的文件。"),
      MESSAGE(kRecoveryReadFailed, "文件系统发生错误且无法恢复，函数返回。"),
      MESSAGE(kRecordDropped,
              "源文件数据第%d条数据记录发生错误,数据结构缺失，已在拆分出的数据"
              "中将其删除，继续分析剩余数据."),
      MESSAGE(kRecordLonger,
              "源文件数据第%d条数据记录发生错误,实际数据长度比记录长度长%d字节,"
              "文件恢复完成，继续分析剩余数据."),
      MESSAGE(kRecordShorter,
              "源文件数据第%d条数据记录发生错误,实际数据长度比记录长度短%d字节,"
              "文件恢复完成，继续分析剩余数据."),
  };
  for (const MessageCase& c : cases) {
    // The constant reads back as the text, and is its only GBK form.
    EXPECT_EQ(FromGbk(c.constant), c.utf8) << c.name;
    EXPECT_EQ(std::string(c.constant), ToGbk(c.utf8)) << c.name;
  }
}

// What reaches LogonError.txt is GBK, from a writer and from a formatted
// message alike.
TEST(Messages, LogReceivesGbkBytes) {
  test::ScratchDirectory dir;
  const std::string source = dir / "GR001000.trc";
  // A plain file where the output directory should be: the output file
  // cannot be created.
  test::WriteFile(dir / "GR001000", "not a directory");
  const trlog::ScannedRecord record = {"1", "S", "1", "00", "00", "x", 1, 0};
  trlog::ReopeningOutputFiles files;
  trlog::SplitSink sink(source.c_str(), "H\n\n", trlog::OutputKind::kTagRecords,
                        0, &files, nullptr);
  trlog::SaveTagRecord(source.c_str(), record, "H\n\n", &files, &sink);
  char result[trlog::kPathBufferSize];
  trlog::ParseFilePath(result, source.c_str(), static_cast<trlog::PathMode>(9));

  EXPECT_EQ(test::LogMessages(test::ReadFile(dir / "LogonError.txt")),
            (std::vector<std::string>{
                ToGbk("在执行数据分析时无法创建保存分析好的数据的文件。\n"),
                ToGbk("动态链接库出现问题，请重新安装程序: "
                      "ParseFilePath(mode:9)")}));
}

}  // namespace
