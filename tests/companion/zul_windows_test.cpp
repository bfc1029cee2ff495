// zul.exe as a Windows user starts it: arguments as the system holds them (wide, whatever
// the code pages), patterns that no shell has expanded, and a folder whose name has a code
// page 437 letter (MÄRZ), which every message must show as the same letter.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_runner.h"

namespace zul {
namespace {

namespace fs = std::filesystem;

struct WideRun {
  DWORD status = 0;
  std::string out;
  std::string err;
};

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// zul.exe in `folder` with `arguments` on its command line as they are, quoted only where
// they hold a blank; standard output and error to files.
WideRun RunZulIn(const fs::path& folder, const std::vector<std::wstring>& arguments) {
  const program_runner::TempFolder scratch;
  const fs::path out = fs::path(scratch.path()) / "out";
  const fs::path err = fs::path(scratch.path()) / "err";
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE input =
      CreateFileW(L"NUL", GENERIC_READ, kShareAll, &inherited, OPEN_EXISTING, 0, nullptr);
  HANDLE output =
      CreateFileW(out.c_str(), GENERIC_WRITE, kShareAll, &inherited, CREATE_ALWAYS, 0, nullptr);
  HANDLE errors =
      CreateFileW(err.c_str(), GENERIC_WRITE, kShareAll, &inherited, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = errors;
  const fs::path program(ZUL_PATH);
  std::wstring command = L"\"" + program.wstring() + L"\"";
  for (const auto& argument : arguments) {
    command +=
        argument.find(L' ') == std::wstring::npos ? L" " + argument : L" \"" + argument + L"\"";
  }
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                     nullptr, folder.c_str(), &startup, &process);
  for (HANDLE handle : {input, output, errors}) CloseHandle(handle);
  if (started == 0) throw std::runtime_error("CreateProcess failed for zul.exe");
  WaitForSingleObject(process.hProcess, 60000);
  WideRun run;
  GetExitCodeProcess(process.hProcess, &run.status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  run.out = Contents(out);
  run.err = Contents(err);
  return run;
}

class ZulOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(march_);
    // Headers as ZUL70 writes them, under names in several cases.
    const std::string header = Contents(fs::path(ZUL_GOLDEN_DIR) / "expected-ZUL70" / "DIR1.HED");
    ASSERT_FALSE(header.empty());
    for (const wchar_t* name : {L"dir1.hed", L"DIR2.HED", L"Dir10.HED", L"\u00C4RGER.HED"}) {
      std::ofstream(march_ / name, std::ios::binary) << header;
    }
    std::ofstream(march_ / L"NOTES.TXT", std::ios::binary) << "notes\r\n";
    for (const wchar_t* name : {L"ZUL.CFG", L"DIR1", L"DIR2", L"DIR3"}) {
      fs::copy_file(fs::path(ZUL_EXAMPLES_DIR) / name, march_ / name);
    }
  }

  program_runner::TempFolder folder_;
  const fs::path march_ = fs::path(folder_.path()) / L"M\u00C4RZ";  // Ä is 8Eh in code page 437
};

// The page's title lists the files in the order the pattern gave them.
std::string Title(const std::string& page) {
  const std::size_t start = page.find("<title>");
  const std::size_t end = page.find("</title>");
  if (start == std::string::npos || end == std::string::npos) return "(no title)";
  return page.substr(start + 7, end - start - 7);
}

TEST_F(ZulOnWindows, PatternsAreExpandedSortedIgnoringCase) {
  struct {
    std::vector<std::wstring> arguments;
    const char* title;
  } const cases[] = {
      {{L"view", L"--html", L"DIR*.HED"}, "dir1.hed, Dir10.HED, DIR2.HED"},
      {{L"view", L"--html", L"dir?.hed"}, "dir1.hed, DIR2.HED"},
      {{L"view", L"--html", L"*.hed"}, "\xC3\x84RGER.HED, dir1.hed, Dir10.HED, DIR2.HED"},
      {{L"view", L"--html", L"\u00E4*.HED"}, "\xC3\x84RGER.HED"},  // ä fits Ä
      {{L"view", L"--html", L"NOTES.TXT", L"*2.HED"}, "NOTES.TXT, DIR2.HED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const WideRun run = RunZulIn(march_, c.arguments);
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(Title(run.out), c.title);
    EXPECT_EQ(run.err, "");
  }
  // A folder's part of the name stays as typed before each file.
  const WideRun run = RunZulIn(folder_.path(), {L"view", L"--html", L"M\u00C4RZ\\DIR?.HED"});
  EXPECT_EQ(Title(run.out), "M\xC3\x84RZ\\dir1.hed, M\xC3\x84RZ\\DIR2.HED");
}

TEST_F(ZulOnWindows, APatternThatFitsNothingIsAMissingFile) {
  const WideRun run = RunZulIn(march_, {L"view", L"X*.HED", L"DIR2.HED", L"\u00C4\u00D6.HED"});
  EXPECT_EQ(run.status, 1u);
  EXPECT_EQ(run.err,
            "zul: X*.HED: No such file or directory\n"
            "zul: \xC3\x84\xC3\x96.HED: No such file or directory\n");
  EXPECT_NE(run.out.find("Directory 1"), std::string::npos) << "DIR2.HED is drawn all the same";
}

TEST_F(ZulOnWindows, AnArgumentCodePage437CannotHoldIsRefused) {
  std::ofstream(march_ / L"\u0416.HED", std::ios::binary) << "x";
  const WideRun run = RunZulIn(march_, {L"view", L"\u0416.HED"});  // Cyrillic
  EXPECT_EQ(run.status, 2u);
  EXPECT_EQ(run.err,
            "zul: ?.HED: a character of this argument (shown as ?) has no place in code page "
            "437, in which zul names files\n");
  EXPECT_EQ(run.out, "");
}

// The check's report and its notices show the folder's letter as the rest of the text: the
// folder and every path resolved in it in UTF-8, never the raw code page 437 byte.
TEST_F(ZulOnWindows, TheCheckShowsTheFoldersLetterInEveryPath) {
  for (const auto& [where, arguments] :
       {std::pair{march_, std::vector<std::wstring>{L"check"}},
        std::pair{fs::path(folder_.path()),
                  std::vector<std::wstring>{L"check", L"-C", L"M\u00C4RZ"}}}) {
    const WideRun run = RunZulIn(where, arguments);
    EXPECT_EQ(run.status, 0u) << run.err;
    const std::string first = run.out.substr(0, run.out.find('\n'));
    EXPECT_TRUE(first.starts_with("Dry run of ZUL70 in ")) << first;
    EXPECT_TRUE(first.ends_with("\\M\xC3\x84RZ")) << first;
    EXPECT_NE(run.out.find("\\M\xC3\x84RZ\\ZUL.CFG)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\\M\xC3\x84RZ\\DIR3.HED)"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x8E'), std::string::npos) << "a raw code page 437 byte";
  }
  const WideRun missing = RunZulIn(folder_.path(), {L"check", L"-C", L"M\u00C4RZ\\\u00D6"});
  EXPECT_EQ(missing.status, 2u);
  EXPECT_TRUE(missing.err.starts_with("zul: check: -C M\xC3\x84RZ\\\xC3\x96: ")) << missing.err;
}

}  // namespace
}  // namespace zul
