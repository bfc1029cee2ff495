// The Windows platform against the real system: files in a temporary folder, the read-only
// attribute, a file another handle holds without sharing, current directories in and out of
// code page 437, drive letters, and a real console (a pseudo console that the test reads as
// a user would see it) drawn on through VT sequences and through the console API.

#include "platform/windows/platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "conventions/file_name.h"
#include "conventions/text_file.h"
#include "generator/program.h"
#include "program_runner.h"
#include "test_support.h"

namespace zul {
namespace {

namespace fs = std::filesystem;
using program_runner::ReadFile;
using program_runner::TempFolder;
using program_runner::WaitUntil;
using program_runner::WriteFile;
using testing::ConditionOf;

// The process's current directory for the life of the object.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~CurrentDirectory() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  fs::path previous_;
};

class WindowsPlatformTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  CurrentDirectory inside_{folder_.path()};
  WindowsPlatform platform_;
  TextFiles files_{platform_};
};

TEST_F(WindowsPlatformTest, TheReadOnlyAttributeRefusesAWriteAndKeepsTheFile) {
  WriteFile(folder_ / "OLD.HED", "an older header\r\n");
  ASSERT_NE(SetFileAttributesW(fs::path(folder_ / "OLD.HED").c_str(), FILE_ATTRIBUTE_READONLY), 0);
  EXPECT_EQ(ConditionOf([&] { files_.CreateForWriting(2, "OLD.HED"); }), 75);
  EXPECT_EQ(ReadFile(folder_ / "OLD.HED"), "an older header\r\n");
  // Reading it is another matter.
  files_.OpenForReading(1, "OLD.HED");
  EXPECT_EQ(files_.ReadLine(1).view(), "an older header");
  files_.CloseFile(1);
}

// A failed call carries the system's error, and its words are FormatMessageW's, in code page
// 437 and without the sentence's end; a call that did not fail carries none.
TEST_F(WindowsPlatformTest, AFailedCallCarriesTheSystemsErrorForItsWords) {
  WriteFile(folder_ / "ZUL.CFG", "config\r\n");
  const OpenResult refused =
      platform_.OpenExisting(ExpandFileName("NONE", platform_).full_name, Access::kRead);
  EXPECT_EQ(refused.error, OsError::kFileMissing);
  EXPECT_EQ(refused.code, static_cast<SystemCode>(ERROR_FILE_NOT_FOUND));
  const std::string words = platform_.Reason(refused.code);
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(std::string_view(".\r\n ").find(words.back()), std::string_view::npos) << words;
  const OpenResult opened =
      platform_.OpenExisting(ExpandFileName("ZUL.CFG", platform_).full_name, Access::kRead);
  ASSERT_EQ(opened.error, OsError::kNone);
  EXPECT_EQ(opened.code, 0u) << "a call that did not fail, after one that did";
  EXPECT_EQ(platform_.Close(opened.handle).code, 0u);
  EXPECT_EQ(platform_.Reason(0), "");
}

// The probe opens nothing for reading or writing: the read-only attribute is its refusal,
// and two names of one file (a hard link) are one file.
TEST_F(WindowsPlatformTest, TheProbeTellsAFileByWhatItIs) {
  WriteFile(folder_ / "DIR1", "a listing\r\n");
  ASSERT_NE(CreateHardLinkW(fs::path(folder_ / "DIR1.HED").c_str(),
                            fs::path(folder_ / "DIR1").c_str(), nullptr),
            0);
  WriteFile(folder_ / "OLD.HED", "an older header\r\n");
  ASSERT_NE(SetFileAttributesW(fs::path(folder_ / "OLD.HED").c_str(), FILE_ATTRIBUTE_READONLY), 0);
  fs::create_directory(folder_ / "LISTS");
  const auto probe = [&](std::string_view name) {
    return platform_.Probe(ExpandFileName(name, platform_).full_name);
  };
  const FileProbe listing = probe("DIR1");
  EXPECT_EQ(listing.kind, FileKind::kDisk);
  EXPECT_EQ(listing.size, 11);
  EXPECT_EQ(listing.write_refusal, OsError::kNone);
  EXPECT_FALSE(listing.identity.empty());
  EXPECT_EQ(probe("dir1.hed").identity, listing.identity);
  EXPECT_NE(probe("OLD.HED").identity, listing.identity);
  EXPECT_EQ(probe("OLD.HED").write_refusal, OsError::kAccessDenied);
  EXPECT_EQ(probe("OLD.HED").read_refusal, OsError::kNone);
  EXPECT_EQ(probe("LISTS").kind, FileKind::kDirectory);
  EXPECT_EQ(probe("NONE").kind, FileKind::kMissing);
  EXPECT_EQ(probe("NONE").found.error, OsError::kFileMissing);
  EXPECT_EQ(probe("NUL").kind, FileKind::kCharacterDevice);
}

TEST_F(WindowsPlatformTest, AFileHeldWithoutSharingIsPermissionDenied) {
  WriteFile(folder_ / "DIR1", "held\r\n");
  HANDLE held = CreateFileW(fs::path(folder_ / "DIR1").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ConditionOf([&] { files_.OpenForReading(1, "DIR1"); }), 70);
  EXPECT_EQ(ConditionOf([&] { files_.CreateForWriting(2, "DIR1"); }), 70);
  EXPECT_EQ(files_.FirstOpen(), 0);
  CloseHandle(held);
  files_.OpenForReading(1, "DIR1");  // let go of, it opens
  EXPECT_EQ(files_.ReadLine(1).view(), "held");
  files_.CloseFile(1);
}

TEST_F(WindowsPlatformTest, ACutLeavesTheBytesBeforeThePointer) {
  WriteFile(folder_ / "COUNT", std::string(2000, 'x'));
  files_.CreateForWriting(1, "COUNT");
  files_.WriteLine(1, "     7");
  files_.CloseFile(1);
  EXPECT_EQ(ReadFile(folder_ / "COUNT"), "     7\r\n");
}

// The current directory's characters reach the names through code page 437 itself: one that
// has a byte there is that byte, one that has none makes every name under it a bad name.
TEST_F(WindowsPlatformTest, TheCurrentDirectoryIsHeldInCodePage437OrRefused) {
  const fs::path held = fs::path(folder_.path()) / L"M\u00C4RZ";  // "MÄRZ": Ä is 8Eh
  fs::create_directory(held);
  std::ofstream(held / "ZUL.CFG", std::ios::binary) << "1\r\n";
  {
    CurrentDirectory in_held(held);
    WindowsPlatform platform;
    const auto directory = platform.CurrentDirectory(platform.CurrentDrive());
    ASSERT_TRUE(directory.has_value());
    EXPECT_EQ(directory->substr(directory->size() - 4), "M\x8ERZ");
    TextFiles files(platform);
    files.OpenForReading(1, "ZUL.CFG");
    EXPECT_EQ(files.ReadLine(1).view(), "1");
    files.CloseFile(1);
  }
  const fs::path lost = fs::path(folder_.path()) / L"\u0416\u0423\u041B";  // Cyrillic
  fs::create_directory(lost);
  std::ofstream(lost / "ZUL.CFG", std::ios::binary) << "1\r\n";
  {
    CurrentDirectory in_lost(lost);
    WindowsPlatform platform;
    TextFiles files(platform);
    EXPECT_EQ(ConditionOf([&] { files.OpenForReading(1, "ZUL.CFG"); }), 64);
    EXPECT_EQ(ConditionOf([&] { files.CreateForWriting(2, "DIR1.HED"); }), 64);
    EXPECT_FALSE(fs::exists(lost / "DIR1.HED"));
    EXPECT_EQ(RunProgram(platform, kZul70), 64);
  }
}

TEST_F(WindowsPlatformTest, DrivesAreTheSystemsOwn) {
  wchar_t process[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, process), 2u);
  const char drive = static_cast<char>(std::towupper(process[0]));
  EXPECT_EQ(platform_.CurrentDrive(), drive);
  // A relative name on the current drive, with its letter in either case.
  WriteFile(folder_ / "DIR1", "here\r\n");
  for (const std::string& name :
       {std::string{drive, ':'} + "DIR1",
        std::string{static_cast<char>(drive - 'A' + 'a'), ':'} + "DIR1"}) {
    SCOPED_TRACE(name);
    files_.OpenForReading(1, name);
    EXPECT_EQ(files_.ReadLine(1).view(), "here");
    files_.CloseFile(1);
  }
  // A drive the system does not have: no current directory (68), and no path on it (76).
  char missing = 0;
  for (char letter = 'Z'; letter >= 'D'; --letter) {
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) {
      missing = letter;
      break;
    }
  }
  ASSERT_NE(missing, 0) << "every drive letter is taken";
  EXPECT_EQ(platform_.CurrentDirectory(missing), std::nullopt);
  EXPECT_EQ(ConditionOf([&] { files_.OpenForReading(1, std::string{missing, ':'} + "DIR1"); }), 68);
  EXPECT_EQ(ConditionOf([&] {
              files_.OpenForReading(1, std::string{missing, ':'} + "\\DIR1");
            }),
            76);
  // Another drive that is there has a current directory of its own, the root at first.
  wchar_t windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 2u);
  const char system_drive = static_cast<char>(std::towupper(windows[0]));
  if (system_drive != drive) {
    EXPECT_EQ(platform_.CurrentDirectory(system_drive), "");
  }
}

// --- The console ---

// A console of 80 by 25 of the test's own, with no window: the test process attaches to it
// to read its screen and to type, as a user would look and type, and starts the program in
// it with the console as its standard input and output.
class PseudoConsole {
 public:
  PseudoConsole() {
    HANDLE input_read = nullptr;
    HANDLE output_write = nullptr;
    if (CreatePipe(&input_read, &input_write_, nullptr, 0) == 0 ||
        CreatePipe(&output_read_, &output_write, nullptr, 0) == 0) {
      throw std::runtime_error("CreatePipe failed");
    }
    if (CreatePseudoConsole(COORD{80, 25}, input_read, output_write, 0, &console_) != S_OK) {
      throw std::runtime_error("CreatePseudoConsole failed");
    }
    CloseHandle(input_read);
    CloseHandle(output_write);
    // What the console sends on to a terminal is read and dropped, so that it never waits.
    drain_ = std::thread([pipe = output_read_] {
      char buffer[4096];
      DWORD n = 0;
      while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) != 0 && n > 0) {
      }
    });
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_.data());
    InitializeProcThreadAttributeList(list, 1, 0, &size);
    UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console_,
                              sizeof console_, nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = list;
    const fs::path holder(ZUL_CONSOLE_HOLDER_PATH);
    std::wstring command = L"\"" + holder.wstring() + L"\"";
    PROCESS_INFORMATION process{};
    if (CreateProcessW(holder.c_str(), command.data(), nullptr, nullptr, FALSE,
                       EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                       &process) == 0) {
      throw std::runtime_error("CreateProcess failed for the console's holder");
    }
    CloseHandle(process.hThread);
    holder_ = process.hProcess;
    // The holder is given the console as it starts: attach once it has it.
    FreeConsole();
    attached_ = WaitUntil([&] { return AttachConsole(process.dwProcessId) != 0; });
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    screen_ =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, nullptr);
    keyboard_ =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, nullptr);
  }

  // Starts the program in the console, in the folder, with the console or `input` as its
  // standard input.
  void Start(const std::string& program, const std::string& folder,
             const std::vector<std::string>& arguments = {}, HANDLE input = nullptr) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input != nullptr ? input : keyboard_;
    startup.hStdOutput = screen_;
    startup.hStdError = screen_;
    std::wstring command = L"\"" + fs::path(program).wstring() + L"\"";
    for (const auto& argument : arguments) command += L" " + fs::path(argument).wstring();
    PROCESS_INFORMATION process{};
    if (CreateProcessW(fs::path(program).c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                       nullptr, fs::path(folder).c_str(), &startup, &process) == 0) {
      throw std::runtime_error("CreateProcess failed for " + program);
    }
    CloseHandle(process.hThread);
    process_ = process.hProcess;
  }
  ~PseudoConsole() {
    for (HANDLE process : {process_, holder_}) {
      if (process == nullptr) continue;
      if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 1);
      WaitForSingleObject(process, INFINITE);
      CloseHandle(process);
    }
    CloseHandle(screen_);
    CloseHandle(keyboard_);
    FreeConsole();
    ClosePseudoConsole(console_);
    CloseHandle(input_write_);
    drain_.join();
    CloseHandle(output_read_);
  }
  PseudoConsole(const PseudoConsole&) = delete;
  PseudoConsole& operator=(const PseudoConsole&) = delete;

  [[nodiscard]] bool attached() const { return attached_ && screen_ != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HANDLE screen() const { return screen_; }
  [[nodiscard]] HANDLE keyboard() const { return keyboard_; }
  [[nodiscard]] bool Running() const {
    return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
  }
  [[nodiscard]] DWORD ExitCode() const {
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }

  // Row r (from 1) as the screen shows it, without its trailing blanks.
  [[nodiscard]] std::string Row(int r) const {
    wchar_t cells[80];
    DWORD got = 0;
    ReadConsoleOutputCharacterW(screen_, cells, 80, COORD{0, static_cast<SHORT>(r - 1)}, &got);
    std::string row;
    for (DWORD k = 0; k < got; ++k) row += cells[k] < 0x80 ? static_cast<char>(cells[k]) : '?';
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
  }
  [[nodiscard]] std::string Screen() const {
    std::string all;
    for (int r = 1; r <= 25; ++r) all += Row(r) + "\n";
    return all;
  }
  [[nodiscard]] COORD Cursor() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen_, &info);
    return info.dwCursorPosition;
  }
  // A Ctrl-C for every process on the console, the test's own too. Wine's kernel raises none
  // (GenerateConsoleCtrlEvent fails there with ERROR_INVALID_HANDLE), but its console does
  // for a Ctrl-C among the input records, as for one from the keyboard.
  void PressCtrlC() const {
    if (GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0) return;
    INPUT_RECORD records[2]{};
    for (int k = 0; k < 2; ++k) {
      records[k].EventType = KEY_EVENT;
      records[k].Event.KeyEvent.bKeyDown = k == 0;
      records[k].Event.KeyEvent.wRepeatCount = 1;
      records[k].Event.KeyEvent.wVirtualKeyCode = 'C';
      records[k].Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
      records[k].Event.KeyEvent.uChar.UnicodeChar = L'\x03';
    }
    DWORD written = 0;
    WriteConsoleInputW(keyboard_, records, 2, &written);
  }
  void TypeKey(wchar_t key) const {
    INPUT_RECORD records[2]{};
    for (int k = 0; k < 2; ++k) {
      records[k].EventType = KEY_EVENT;
      records[k].Event.KeyEvent.bKeyDown = k == 0;
      records[k].Event.KeyEvent.wRepeatCount = 1;
      records[k].Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>(std::towupper(key));
      records[k].Event.KeyEvent.uChar.UnicodeChar = key;
    }
    DWORD written = 0;
    WriteConsoleInputW(keyboard_, records, 2, &written);
  }

 private:
  HPCON console_ = nullptr;
  HANDLE input_write_ = nullptr;
  HANDLE output_read_ = nullptr;
  std::thread drain_;
  std::vector<char> attributes_;
  HANDLE holder_ = nullptr;
  HANDLE process_ = nullptr;
  bool attached_ = false;
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  HANDLE keyboard_ = INVALID_HANDLE_VALUE;
};

// Standard input and output on the attached console for the life of the object.
class StandardHandlesOn {
 public:
  StandardHandlesOn(HANDLE keyboard, HANDLE screen)
      : input_(GetStdHandle(STD_INPUT_HANDLE)), output_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_INPUT_HANDLE, keyboard);
    SetStdHandle(STD_OUTPUT_HANDLE, screen);
  }
  ~StandardHandlesOn() {
    SetStdHandle(STD_INPUT_HANDLE, input_);
    SetStdHandle(STD_OUTPUT_HANDLE, output_);
  }
  StandardHandlesOn(const StandardHandlesOn&) = delete;
  StandardHandlesOn& operator=(const StandardHandlesOn&) = delete;

 private:
  HANDLE input_;
  HANDLE output_;
};

std::string Progress(int n) { return "Creating & Updating  DIR" + std::to_string(n) + ".HED"; }

// ZUL70 on a console, in a folder without ZUL.CFG: the report and the key prompt on the
// screen, and a key ends the run. While it waits, a run in this process drawn through the
// console API alone shows thirty progress lines on the same screen: the first ones have
// scrolled away, the bottom row has stayed blank, the cursor waits on the last text row.
TEST(WindowsConsole, TheProgramOnAConsoleAndTheConsoleApiPath) {
  TempFolder empty;
  PseudoConsole console;
  ASSERT_TRUE(console.attached());
  console.Start(ZUL70_PATH, empty.path());
  constexpr std::string_view kPrompt = "Hit any key to return to system";
  ASSERT_TRUE(WaitUntil([&] { return console.Screen().find(kPrompt) != std::string::npos; }))
      << console.Screen();
  EXPECT_NE(console.Screen().find("File not found in module ZUL70    at address "),
            std::string::npos)
      << console.Screen();
  ASSERT_TRUE(console.Running()) << "the program waits for a key";

  {
    TempFolder work;
    std::string config = "30\r\n";
    for (int n = 1; n <= 30; ++n) config += "Directory " + std::to_string(n) + "\r\n";
    config += "\r\nTitle\r\nSubtitle\r\n";
    WriteFile(work / "ZUL.CFG", config);
    for (int n = 1; n <= 30; ++n) WriteFile(work / ("DIR" + std::to_string(n)), "");
    CurrentDirectory inside(work.path());
    StandardHandlesOn handles(console.keyboard(), console.screen());
    WindowsPlatform platform(ConsoleDrive::kConsoleApi);
    EXPECT_FALSE(platform.VirtualTerminal());
    EXPECT_EQ(RunProgram(platform, kZul70), 0);
  }
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(console.Row(row), Progress(row + 7)) << row;
  EXPECT_EQ(console.Row(24), "");
  EXPECT_EQ(console.Row(25), "");
  EXPECT_EQ(console.Cursor().X, 0);
  EXPECT_EQ(console.Cursor().Y, 23);

  // Keys typed before the prompt's pause ends are dropped, so type until one is taken.
  EXPECT_TRUE(WaitUntil([&] {
    console.TypeKey(L'x');
    return !console.Running();
  }));
  EXPECT_EQ(console.ExitCode(), 53u);
}

// The console's mode is given back as it was found, whatever the run set for itself.
TEST(WindowsConsole, TheConsoleModeIsGivenBack) {
  PseudoConsole console;
  ASSERT_TRUE(console.attached());
  DWORD before = 0;
  ASSERT_NE(GetConsoleMode(console.screen(), &before), 0);
  ASSERT_NE(SetConsoleMode(console.screen(), before & ~ENABLE_VIRTUAL_TERMINAL_PROCESSING), 0);
  ASSERT_NE(GetConsoleMode(console.screen(), &before), 0);
  {
    StandardHandlesOn handles(console.keyboard(), console.screen());
    WindowsPlatform platform;
    EXPECT_TRUE(platform.StandardOutputIsTerminal());
    platform.WriteStandardOutput("\x1b[1;24r\x1b[H\x1b[2Jshown\r\n");
  }
  DWORD after = 0;
  ASSERT_NE(GetConsoleMode(console.screen(), &after), 0);
  EXPECT_EQ(after, before);
}

std::atomic<bool> test_had_ctrl_c{false};

// The test's own share of a Ctrl-C it presses: taken, so that the test goes on.
BOOL WINAPI TakeCtrlC(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;
  test_had_ctrl_c = true;
  return TRUE;
}

// A Ctrl-C in the middle of a drawing ends zul as the system ends a program, once the console
// has its mode, its output code page and its colours back.
TEST(WindowsConsole, ACtrlCGivesTheConsoleBack) {
  PseudoConsole console;
  ASSERT_TRUE(console.attached());
  // A console that reads no VT sequences and shows code page 437: the drawing changes both.
  DWORD mode = 0;
  ASSERT_NE(GetConsoleMode(console.screen(), &mode), 0);
  ASSERT_NE(SetConsoleMode(console.screen(), mode & ~ENABLE_VIRTUAL_TERMINAL_PROCESSING), 0);
  ASSERT_NE(GetConsoleMode(console.screen(), &mode), 0);
  ASSERT_NE(SetConsoleOutputCP(437), 0);
  CONSOLE_SCREEN_BUFFER_INFO before{};
  ASSERT_NE(GetConsoleScreenBufferInfo(console.screen(), &before), 0);

  // zul draws standard input as it comes: one full block of coloured rows is drawn, and it
  // waits for the next, which never comes.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_NE(CreatePipe(&read_end, &write_end, &inherited, 1 << 17), 0);
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  TempFolder folder;
  console.Start(ZUL_PATH, folder.path(), {"view", "-"}, read_end);
  CloseHandle(read_end);
  std::string block;
  while (block.size() < 64 * 1024) block += "@X1Exxxxxxxxxxxxxxxxxxxxxxxxxx\r\n";  // 32 bytes
  DWORD written = 0;
  ASSERT_NE(
      ::WriteFile(write_end, block.data(), static_cast<DWORD>(block.size()), &written, nullptr), 0);
  ASSERT_TRUE(WaitUntil([&] { return console.Screen().find("xxxxxxxx") != std::string::npos; }))
      << console.Screen();
  DWORD drawing = 0;
  ASSERT_NE(GetConsoleMode(console.screen(), &drawing), 0);
  EXPECT_NE(drawing & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
  EXPECT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
  ASSERT_TRUE(console.Running());

  // The system's own handling ends it (with STATUS_CONTROL_C_EXIT on Windows, 0 under wine):
  // zul has not ended by itself, since its input is still open.
  SetConsoleCtrlHandler(TakeCtrlC, TRUE);
  console.PressCtrlC();
  EXPECT_TRUE(WaitUntil([&] { return !console.Running(); }));
  // Taken away only once it has had its Ctrl-C, which may come late.
  if (WaitUntil([&] { return test_had_ctrl_c.load(); })) SetConsoleCtrlHandler(TakeCtrlC, FALSE);
  CloseHandle(write_end);

  DWORD after = 0;
  ASSERT_NE(GetConsoleMode(console.screen(), &after), 0);
  EXPECT_EQ(after, mode);
  EXPECT_EQ(GetConsoleOutputCP(), 437u);
  // The colours of the rows are not left for the next program's text.
  CONSOLE_SCREEN_BUFFER_INFO now{};
  ASSERT_NE(GetConsoleScreenBufferInfo(console.screen(), &now), 0);
  EXPECT_EQ(now.wAttributes, before.wAttributes);
}

}  // namespace
}  // namespace zul

namespace zul {
namespace {

// Another run's lock as the programs take it: one byte of ZUL.CFG far past its end.
class HeldConfiguration {
 public:
  explicit HeldConfiguration(const std::string& path)
      : file_(CreateFileA(path.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    held_ =
        file_ != INVALID_HANDLE_VALUE &&
        LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
  }
  ~HeldConfiguration() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  HeldConfiguration(const HeldConfiguration&) = delete;
  HeldConfiguration& operator=(const HeldConfiguration&) = delete;
  [[nodiscard]] bool held() const { return held_; }

 private:
  HANDLE file_;
  bool held_ = false;
};

// Two processes: the test holding the lock, and the program finding it held.
TEST(WindowsRunLock, ARunFindingAnotherAtWorkStopsWith70AndTheLockGoesWithTheRun) {
  TempFolder folder;
  TempFolder outputs;
  WriteFile(folder / "ZUL.CFG",
            "1\r\nONE\r\n\r\nT\r\nS\r\n@X07\r\n@X07\r\n@X07\r\n@X07\r\n@X07\r\n");
  WriteFile(folder / "DIR1", "FILE.ZIP    1000\r\n");
  program_runner::Launch launch;
  launch.argv = {ZUL70_PATH};
  launch.folder = folder.path();
  launch.output = outputs / "out";
  launch.errors = outputs / "err";
  {
    HeldConfiguration other(folder / "ZUL.CFG");
    ASSERT_TRUE(other.held());
    const program_runner::Outcome refused = program_runner::RunToEnd(launch);
    ASSERT_TRUE(refused.exited);
    EXPECT_EQ(refused.status, 70);
    EXPECT_NE(ReadFile(outputs / "err").find("ZUL.CFG"), std::string::npos);
    EXPECT_NE(ReadFile(outputs / "err").find("another run is working in this folder"),
              std::string::npos)
        << ReadFile(outputs / "err");
    EXPECT_FALSE(std::filesystem::exists(folder / "COUNT"));
  }
  const program_runner::Outcome ran = program_runner::RunToEnd(launch);
  ASSERT_TRUE(ran.exited);
  EXPECT_EQ(ran.status, 0) << ReadFile(outputs / "out");
  EXPECT_EQ(ReadFile(folder / "DIR1.HED").size(), 702u);
}

// A run whose headers go to another folder, where another run is writing the same headers:
// the first listing, which both read, is locked, and the run stops before writing anything.
TEST(WindowsRunLock, ARunWritingTheHeadersAnotherRunWritesStopsWith70) {
  TempFolder base;
  TempFolder outputs;
  std::filesystem::create_directory(base / "work");
  std::filesystem::create_directory(base / "lists");
  WriteFile(base / "work/ZUL.CFG",
            "1\r\nONE\r\n..\\lists\\\r\nT\r\nS\r\n@X07\r\n@X07\r\n@X07\r\n@X07\r\n@X07\r\n");
  WriteFile(base / "lists/DIR1", "FILE.ZIP    1000\r\n");
  program_runner::Launch launch;
  launch.argv = {ZUL70_PATH};
  launch.folder = base / "work";
  launch.output = outputs / "out";
  launch.errors = outputs / "err";
  {
    HeldConfiguration other(base / "lists/DIR1");
    ASSERT_TRUE(other.held());
    const program_runner::Outcome refused = program_runner::RunToEnd(launch);
    ASSERT_TRUE(refused.exited);
    EXPECT_EQ(refused.status, 70);
    EXPECT_NE(ReadFile(outputs / "err").find("another run is writing headers in this folder"),
              std::string::npos)
        << ReadFile(outputs / "err");
    EXPECT_FALSE(std::filesystem::exists(base / "work/COUNT"));
    EXPECT_FALSE(std::filesystem::exists(base / "lists/DIR1.HED"));
  }
  const program_runner::Outcome ran = program_runner::RunToEnd(launch);
  ASSERT_TRUE(ran.exited);
  EXPECT_EQ(ran.status, 0) << ReadFile(outputs / "out");
  EXPECT_EQ(ReadFile(base / "lists/DIR1.HED").size(), 702u);
}

}  // namespace
}  // namespace zul

namespace zul {
namespace {

// A Ctrl-C while a header is open for writing waits for the header's close, and the program
// ends there, as the system ends it, with the header whole and the line kept for standard
// output written out once.
TEST(WindowsConsoleControl, ACtrlCWhileAHeaderIsWrittenWaitsForItsClose) {
  TempFolder folder;
  const std::string header = folder / "DIR1.HED";
  program_runner::Launch launch;
  launch.argv = {ZUL_CONSOLE_CONTROL_CHILD_PATH, header};
  launch.output = folder / "out";
  launch.errors = folder / "err";
  const program_runner::Outcome outcome = program_runner::RunToEnd(launch);
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(static_cast<unsigned>(outcome.status), 0xC000013Au);
  EXPECT_EQ(ReadFile(header), "first half, second half");
  EXPECT_EQ(ReadFile(folder / "out"), "Creating & Updating  DIR1.HED\r\n");
}

}  // namespace
}  // namespace zul
