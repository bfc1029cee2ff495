// The version information of the three Windows programs, read back as Windows' Properties
// read it: the fixed version numbers and the strings of the U.S. English block.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace zul {
namespace {

// The resource's data, empty when the file has none.
std::vector<char> VersionData(const std::filesystem::path& program) {
  // The size comes first because the caller must supply the buffer; the handle is only an output
  // the API sets to zero.
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<char> data(size);
  // A failed read gives the same empty vector as a missing resource, so the caller has one case to
  // check.
  if (GetFileVersionInfoW(program.c_str(), 0, size, data.data()) == 0) return {};
  return data;
}

// The query yields a pointer into `data`, not a copy, so the text is built up before returning. A
// missing string gives "(none)", which keeps it distinct from one that is present but empty.
std::string StringValue(std::vector<char>& data, const std::wstring& name) {
  // Only this language and code page block is searched; a string stored under another one reads as
  // missing.
  const std::wstring query = L"\\StringFileInfo\\040904B0\\" + name;
  wchar_t* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) == 0 ||
      value == nullptr) {
    return "(none)";
  }
  std::string text;
  // For strings `length` counts characters, not bytes, and may include the terminator, hence both
  // stop conditions.
  for (UINT k = 0; k < length && value[k] != L'\0'; ++k) {
    // Each UTF-16 unit outside ASCII becomes one '?', so a surrogate pair shows as two.
    text += value[k] < 0x80 ? static_cast<char>(value[k]) : '?';
  }
  return text;
}

TEST(VersionResource, EachProgramCarriesTheProjectsVersion) {
  const struct {
    const char* path;
    const char* name;
  } programs[] = {{ZUL70_PATH, "ZUL70"}, {ZUL70X_PATH, "ZUL70X"}, {ZUL_PATH, "zul"}};
  for (const auto& program : programs) {
    SCOPED_TRACE(program.name);
    std::vector<char> data = VersionData(program.path);
    // A fatal assertion leaves the whole test, so the programs after this one go unchecked.
    ASSERT_FALSE(data.empty()) << "no version resource";
    // `fixed` will point into `data`, which must stay alive and unresized while it is read.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_NE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &size), 0);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each DWORD packs two 16-bit parts, high word first: MS 0x00010002 with LS 0x00030004 gives
    // "1.2.3", the fourth part being left out.
    const std::string fixed_version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                      std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                      std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(fixed_version, ZUL_PROJECT_VERSION);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    EXPECT_EQ(StringValue(data, L"ProductName"), "ZUL70");
    EXPECT_EQ(StringValue(data, L"FileVersion"), ZUL_PROJECT_VERSION);
    EXPECT_EQ(StringValue(data, L"ProductVersion"), ZUL_PROJECT_VERSION);
    EXPECT_EQ(StringValue(data, L"OriginalFilename"), std::string(program.name) + ".exe");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(StringValue(data, L"LegalCopyright").rfind("Copyright (c) ", 0), 0u);
    EXPECT_NE(StringValue(data, L"Comments").find("MIT License"), std::string::npos);
    EXPECT_NE(StringValue(data, L"FileDescription"), "(none)");
    // What a test or a sysop prints to show it.
    std::printf(
        "%s: %s %s, %s; %s; %s\n", program.name, StringValue(data, L"ProductName").c_str(),
        StringValue(data, L"FileVersion").c_str(), StringValue(data, L"FileDescription").c_str(),
        StringValue(data, L"LegalCopyright").c_str(), StringValue(data, L"Comments").c_str());
  }
}

}  // namespace
}  // namespace zul
