// The built library seen as its host sees it: loaded at run time, its
// exports looked up by name and by ordinal, and (on Windows) its export
// table, imports and version resource read from the loaded image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/library_loader.h"
#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const char* const kExportNames[] = {"TrEndMonitor", "TrInitMonitor",
                                    "TrRecordData", "TrSetMonitor",
                                    "TrSplitFile"};

TEST(Host, FindsEveryExportByName) {
  const test::LoadedLibrary& library = test::Library();
  ASSERT_NE(library.module, nullptr) << "cannot load " << TRLOG_LIBRARY_PATH;
  for (const char* name : kExportNames) {
    EXPECT_NE(test::FindExport(library.module, name, 0), nullptr) << name;
  }
}

TEST(Host, RecordsAndSplitsThroughTheExports) {
  const test::LoadedLibrary& library = test::Library();
  ASSERT_TRUE(library.loaded());
  test::ScratchDirectory scratch;
  ASSERT_EQ(library.SetMonitor(scratch.path().c_str(), 0, "host", 0), 0);
  EXPECT_EQ(library.RecordData("1", "S", "abc", 3), 18);
  EXPECT_EQ(library.EndMonitor(0), 0);

  std::string recording = scratch / "GR000000.trc";
  std::vector<char> path(recording.begin(), recording.end());
  path.push_back('\0');
  EXPECT_EQ(library.SplitFile(path.data(), 1), 1);
  std::string stream =
      test::ReadFile(test::Join(scratch / "GR000000", "GR000000_1_S.trc"));
  ASSERT_GE(stream.size(), 3u);
  EXPECT_EQ(stream.substr(stream.size() - 3), "abc");
}

#ifdef _WIN32

// The image of the loaded DLL, read through its PE headers (PE32 or PE32+,
// as this test program is built).
class LoadedImage {
 public:
  explicit LoadedImage(void* module)
      : base_(static_cast<const unsigned char*>(module)) {
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base_);
    nt_ = reinterpret_cast<const IMAGE_NT_HEADERS*>(base_ + dos->e_lfanew);
  }

  template <typename T>
  const T* At(DWORD rva) const {
    return reinterpret_cast<const T*>(base_ + rva);
  }

  const IMAGE_DATA_DIRECTORY& Directory(int index) const {
    return nt_->OptionalHeader.DataDirectory[index];
  }

  const IMAGE_NT_HEADERS* nt() const { return nt_; }

 private:
  const unsigned char* base_;
  const IMAGE_NT_HEADERS* nt_;
};

TEST(Host, ExportTableHoldsExactlyTheFiveNamesWithOrdinalsOneToFive) {
  void* module = test::Library().module;
  ASSERT_NE(module, nullptr);
  LoadedImage image(module);
#ifdef _WIN64
  EXPECT_EQ(image.nt()->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
#else
  EXPECT_EQ(image.nt()->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
#endif

  auto exports = image.At<IMAGE_EXPORT_DIRECTORY>(
      image.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress);
  EXPECT_EQ(exports->Base, 1u);
  ASSERT_EQ(exports->NumberOfNames, 5u);
  ASSERT_EQ(exports->NumberOfFunctions, 5u);
  auto names = image.At<DWORD>(exports->AddressOfNames);
  auto ordinals = image.At<WORD>(exports->AddressOfNameOrdinals);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    EXPECT_STREQ(image.At<char>(names[i]), kExportNames[i]);
    EXPECT_EQ(ordinals[i] + exports->Base, i + 1) << kExportNames[i];
  }
}

TEST(Host, OrdinalsReachTheSameFunctionsAsNames) {
  void* module = test::Library().module;
  ASSERT_NE(module, nullptr);
  for (int ordinal = 1; ordinal <= 5; ++ordinal) {
    const char* name = kExportNames[ordinal - 1];
    EXPECT_EQ(test::FindExport(module, nullptr, ordinal),
              test::FindExport(module, name, 0))
        << name;
  }
}

TEST(Host, CallsByOrdinalBehaveAsTheExports) {
  void* module = test::Library().module;
  ASSERT_NE(module, nullptr);
  auto record = reinterpret_cast<int(__stdcall*)(const char*, const char*,
                                                 const void*, int)>(
      test::FindExport(module, nullptr, 3));
  auto end = reinterpret_cast<int(__stdcall*)(int)>(
      test::FindExport(module, nullptr, 1));
  ASSERT_NE(record, nullptr);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end(0), 0);
  // No file open: the result is still the record's size.
  EXPECT_EQ(record("", "R", nullptr, 0), 14);
}

TEST(Host, ImportsOnlyKernel32AndMsvcrt) {
  void* module = test::Library().module;
  ASSERT_NE(module, nullptr);
  LoadedImage image(module);
  auto import = image.At<IMAGE_IMPORT_DESCRIPTOR>(
      image.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress);
  std::vector<std::string> dlls;
  for (; import->Name != 0; ++import) {
    std::string name = image.At<char>(import->Name);
    for (char& c : name) c = static_cast<char>(toupper(c));
    dlls.push_back(name);
  }
  EXPECT_EQ(dlls, (std::vector<std::string>{"KERNEL32.DLL", "MSVCRT.DLL"}));
}

// The version resource, found by walking the image's resource directory
// (VERSION.dll would be one more import of the test program only, but the
// walk shows the resource is really in the DLL that was loaded).
TEST(Host, CarriesAVersionResource) {
  HMODULE module = static_cast<HMODULE>(test::Library().module);
  ASSERT_NE(module, nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), RT_VERSION);
  ASSERT_NE(found, nullptr);
  HGLOBAL loaded = LoadResource(module, found);
  ASSERT_NE(loaded, nullptr);
  auto bytes = static_cast<const char*>(LockResource(loaded));
  DWORD size = SizeofResource(module, found);
  ASSERT_GT(size, sizeof(VS_FIXEDFILEINFO));
  // The fixed part follows the UTF-16 key "VS_VERSION_INFO".
  std::string image(bytes, size);
  const DWORD signature = 0xFEEF04BD;
  size_t at = image.find(std::string(reinterpret_cast<const char*>(&signature), 4));
  ASSERT_NE(at, std::string::npos);
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, bytes + at, sizeof fixed);
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_DLL));
  EXPECT_EQ(HIWORD(fixed.dwFileVersionMS), 1u);
  // "OriginalFilename" names the DLL, in UTF-16.
  const char16_t kName[] = u"trlog.dll";
  std::string wide(reinterpret_cast<const char*>(kName), sizeof kName - 2);
  EXPECT_NE(image.find(wide), std::string::npos);
}

#endif  // _WIN32

}  // namespace
