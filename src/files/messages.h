// The library's messages, written to the error log as code page 936 bytes.
// Texts with %d or %s are formats for FormatBounded.
#ifndef TRLOG_FILES_MESSAGES_H
#define TRLOG_FILES_MESSAGES_H

namespace trlog {
namespace messages {

// 动态链接库出现问题，请重新安装程序: ParseFilePath(mode:%d)
extern const char kInvalidPathMode[];

// 分析函数所要求的数据文件不存在，函数返回
extern const char kSourceMissing[];

// 在执行TrSplitFile分析数据的时候无法打开源数据文件。
extern const char kSourceOpenFailed[];

// 参数ENCYPT不存在或读取不正确，现在按照不加密方式分析数据。
extern const char kScramblingFlagMissing[];

// 源数据文件没有完整的文件头，不是有效的记录文件，函数返回
extern const char kHeaderIncomplete[];

// 读文件出错，可能已经到达文件尾部。
extern const char kEndOfFileReached[];

// 源数据第%d条出现数据标识头错误，正在纠正。
extern const char kHeadRepairing[];

// 源数据第%d条数据标识头错误已恢复，继续分析下面的数据
extern const char kHeadRepaired[];

// 源数据第%d条数据标识头错误无法恢复，程序已返回
extern const char kHeadUnrepairable[];

// 文件末端出现错误，已到文件结束部分。
extern const char kDataTruncated[];

// %s源数据为非加密版本，不需要解密
extern const char kSourceNotScrambled[];

// 创建目标路径出错。\n
extern const char kOutputDirectoryFailed[];

// 在执行数据分析时无法创建保存分析好的数据的文件。\n
extern const char kTagFileCreateFailed[];

// 在执行数据分析时无法创建保存分析好的数据的文件。
extern const char kStreamFileCreateFailed[];

// 在执行解密源数据文件时分析时无法创建保存分析好的数据的文件。\n
extern const char kPlainFileCreateFailed[];

// 在执行数据纠错分析时无法打开分析好的数据的文件。
extern const char kRecoveryOpenFailed[];

// 文件系统发生错误且无法恢复，函数返回。
extern const char kRecoveryReadFailed[];

// 源文件数据第%d条数据记录发生错误,数据结构缺失，已在拆分出的数据中将其删除，继续分析剩余数据.
extern const char kRecordDropped[];

// 源文件数据第%d条数据记录发生错误,实际数据长度比记录长度长%d字节,文件恢复完成，继续分析剩余数据.
extern const char kRecordLonger[];

// 源文件数据第%d条数据记录发生错误,实际数据长度比记录长度短%d字节,文件恢复完成，继续分析剩余数据.
extern const char kRecordShorter[];

}  // namespace messages
}  // namespace trlog

#endif  // TRLOG_FILES_MESSAGES_H
