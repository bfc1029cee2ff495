/*
 * Watches folders for changes, runs one program at a time with its output captured, and turns
 * console stops into signals. The three sources meet in Wait, which sleeps on one event for stops,
 * one for program output and one for each folder with a request outstanding, and hands back what
 * came as a Wakeup. Reader threads share the output strings and their running count with Wait
 * under output_lock_, while the folder list is touched without a lock and so belongs to the
 * calling thread. WatchFolder issues a folder's first request, and TakeChanges renews it after
 * each batch.
 */
#include "platform/windows/watch_system.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/host_names.h"
#include "platform/windows/code_page.h"

namespace zul {
namespace {

// A file written, made, renamed or removed; a write is told by its time and its size.
constexpr DWORD kChanges =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

// Set by the console control handler, on a thread of its own.
HANDLE stop_event = nullptr;
volatile LONG stop_signal = 0;

// Ctrl-C becomes SIGINT; Ctrl-Break, closing the console and shutdown become SIGTERM. Two stops
// before the next Wait leave only the later signal.
BOOL WINAPI OnStop(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      InterlockedExchange(&stop_signal, SIGINT);
      break;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      InterlockedExchange(&stop_signal, SIGTERM);
      break;
    default:
      return FALSE;
  }
  // The signal is stored before the event is set, so a Wait woken by this event finds it there.
  SetEvent(stop_event);
  return TRUE;
}

std::string Reason(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // Without a system text the number stands in: error 5 would read "error 5". Otherwise the
  // sentence end goes, so "Access is denied.\r\n" becomes "Access is denied".
  std::wstring words = n > 0 ? std::wstring(text, n) : L"error " + std::to_wstring(error);
  if (text != nullptr) LocalFree(text);
  while (!words.empty() &&
         (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.')) {
    words.pop_back();
  }
  return CodePage437Of(words);
}

// Every change of a fixed or RAM disk goes through this machine; a network drive's may not.
bool IsLocal(const std::filesystem::path& folder) {
  wchar_t root[MAX_PATH];
  // A folder whose volume cannot be told counts as not local.
  if (!GetVolumePathNameW(folder.c_str(), root, MAX_PATH)) return false;
  const UINT type = GetDriveTypeW(root);
  return type == DRIVE_FIXED || type == DRIVE_RAMDISK;
}

// Joins the two halves into one count of 100-nanosecond steps since 1601, the FILETIME unit.
std::int64_t Ticks(FILETIME time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
}

}  // namespace

WindowsWatchSystem::WindowsWatchSystem() {
  // The stop event is manual-reset and stays set until Wait clears it; the output event resets
  // itself when a wait takes it. Both exist before the handler is installed, as the handler uses
  // the first.
  stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  output_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnStop, TRUE);
}

WindowsWatchSystem::~WindowsWatchSystem() {
  for (auto& folder : folders_) Unwatch(folder->id);
  // A std::thread destroyed while joinable would terminate the process. Each join returns only
  // once that reader's pipe has ended, so a program still writing holds the destructor here.
  for (std::thread& reader : readers_) reader.join();
  if (program_ != nullptr) CloseHandle(program_);
  SetConsoleCtrlHandler(OnStop, FALSE);
  CloseHandle(output_event_);
}

WatchSystem::Time WindowsWatchSystem::Now() {
  // Milliseconds since the system started, so setting the clock does not move a deadline.
  return Time(static_cast<std::int64_t>(GetTickCount64()));
}

WatchSystem::LocalTime WindowsWatchSystem::LocalNow() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

// Until the request completes, the system writes into the folder's buffer and OVERLAPPED, so
// neither may move or be freed while pending is true.
bool WindowsWatchSystem::Ask(Folder& folder) {
  ResetEvent(folder.overlapped.hEvent);
  folder.pending = ReadDirectoryChangesW(folder.handle, folder.buffer, sizeof folder.buffer, FALSE,
                                         kChanges, nullptr, &folder.overlapped, nullptr) != 0;
  return folder.pending;
}

WatchSystem::Watch WindowsWatchSystem::WatchFolder(const std::string& name) {
  const std::filesystem::path path = HostPath(name);
  auto folder = std::make_unique<Folder>();
  // Shared for deleting too, so that the folder can still be moved or removed while watched.
  folder->handle = CreateFileW(
      path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (folder->handle == INVALID_HANDLE_VALUE) return {-1, false, Reason(GetLastError())};
  folder->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!Ask(*folder)) {
    // Taken before the handles are closed, since those calls may replace the last error.
    const DWORD error = GetLastError();
    CloseHandle(folder->overlapped.hEvent);
    CloseHandle(folder->handle);
    return {-1, false, Reason(error)};
  }
  folder->id = next_id_++;
  const int id = folder->id;
  // Moves only the pointer: the Folder stays at its address, which the request already outstanding
  // depends on.
  folders_.push_back(std::move(folder));
  return {id, IsLocal(path), {}};
}

void WindowsWatchSystem::Unwatch(int watch) {
  const auto found = std::find_if(folders_.begin(), folders_.end(),
                                  [&](const auto& folder) { return folder->id == watch; });
  if (found == folders_.end()) return;
  Folder& folder = **found;
  if (folder.pending) {
    CancelIoEx(folder.handle, &folder.overlapped);
    DWORD ignored = 0;
    // Cancelling only asks. This waits until the system has finished with the buffer and
    // OVERLAPPED, which the erase below frees.
    GetOverlappedResult(folder.handle, &folder.overlapped, &ignored, TRUE);
  }
  CloseHandle(folder.overlapped.hEvent);
  CloseHandle(folder.handle);
  folders_.erase(found);
}

std::optional<std::vector<WatchSystem::Entry>> WindowsWatchSystem::ReadFolder(
    const std::string& name) {
  const std::wstring pattern = (HostPath(name) / L"*").wstring();
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty drive root has not even "." to find, so this error means no entries; other failures
    // give nullopt, which keeps an unreadable folder apart from an empty one.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<Entry>{};
    return std::nullopt;
  }
  std::vector<Entry> entries;
  do {
    const std::wstring_view file = found.cFileName;
    // In a do-while, continue goes to the condition, so the next entry is still fetched.
    if (file == L"." || file == L"..") continue;
    Entry entry;
    entry.name = CodePage437Of(file);
    // A high half of 1 and a low half of 5 make 4294967301 bytes.
    entry.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) |
                                           found.nFileSizeLow);
    entry.modified = Ticks(found.ftLastWriteTime);
    entry.status_changed = Ticks(found.ftCreationTime);
    entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return entries;
}

std::optional<std::string> WindowsWatchSystem::LinkTarget(const std::string& name) {
  std::error_code error;
  const std::filesystem::path path = HostPath(name);
  if (!std::filesystem::is_symlink(path, error)) return std::nullopt;
  // Follows a chain of links to its end; a link whose target is missing gives an error, and so no
  // name.
  const std::filesystem::path target = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return NameOfHostPath(target);
}

bool WindowsWatchSystem::FolderExists(const std::string& name) {
  const DWORD attributes = GetFileAttributesW(HostPath(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::string> WindowsWatchSystem::ProgramBeside(
    const std::vector<std::string>& names) {
  std::wstring own(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size()));
  // A result that fills the buffer was cut short, so it is refused as a failure is.
  if (n == 0 || n >= own.size()) return std::nullopt;
  own.resize(n);
  const std::filesystem::path folder = std::filesystem::path(own).parent_path();
  // The order of the names is their priority: the first that exists and is no folder wins.
  for (const std::string& name : names) {
    const std::filesystem::path program = folder / HostPath(name);
    const DWORD attributes = GetFileAttributesW(program.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return NameOfHostPath(program);
    }
  }
  return std::nullopt;
}

// Meant to be called once the previous program's end has been reported: program_ is overwritten
// here, and the old readers are joined.
WatchSystem::Start WindowsWatchSystem::StartProgram(const std::string& name) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE output_read = nullptr, output_write = nullptr;
  HANDLE errors_read = nullptr, errors_write = nullptr;
  if (!CreatePipe(&output_read, &output_write, &inherited, 0))
    return {false, Reason(GetLastError())};
  if (!CreatePipe(&errors_read, &errors_write, &inherited, 0)) {
    const DWORD error = GetLastError();
    CloseHandle(output_read);
    CloseHandle(output_write);
    return {false, Reason(error)};
  }
  // The watch's ends stay its own.
  SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errors_read, HANDLE_FLAG_INHERIT, 0);
  // No run ever waits for a key: its input has ended before it starts.
  const HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherited, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output_write;
  startup.hStdError = errors_write;
  const std::wstring program = HostPath(name).wstring();
  // CreateProcessW may write into its command line, hence a string of its own; the quotes keep a
  // path with spaces one argument.
  std::wstring command = L"\"" + program + L"\"";
  PROCESS_INFORMATION started{};
  // A process group of its own, so that the console's Ctrl-C reaches the watch alone, which
  // passes the stop on as a Ctrl-Break.
  const BOOL made = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                   CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &started);
  const DWORD error = GetLastError();
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  // The watch must drop its copies of the write ends, or the readers would never see the pipes
  // end.
  CloseHandle(output_write);
  CloseHandle(errors_write);
  if (!made) {
    CloseHandle(output_read);
    CloseHandle(errors_read);
    return {false, Reason(error)};
  }
  CloseHandle(started.hThread);
  program_ = started.hProcess;
  program_id_ = started.dwProcessId;
  for (std::thread& reader : readers_) reader.join();
  readers_.clear();
  // Set before either thread starts, as each counts itself down when it finishes.
  readers_running_ = 2;
  // Anonymous pipes cannot be waited on: a thread for each reads it as it comes, and sets
  // the event whenever it has read something or the pipe has ended.
  for (auto [pipe, into] : {std::pair{output_read, &output_}, std::pair{errors_read, &errors_}}) {
    readers_.emplace_back([this, pipe, into] {
      char buffer[16384];
      DWORD n = 0;
      while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        std::lock_guard<std::mutex> hold(output_lock_);
        into->append(buffer, n);
        SetEvent(output_event_);
      }
      CloseHandle(pipe);
      std::lock_guard<std::mutex> hold(output_lock_);
      --readers_running_;
      SetEvent(output_event_);
    });
  }
  return {true, {}};
}

void WindowsWatchSystem::PassStop(int signal) {
  (void)signal;
  // The process leads its own group, so its process id is also the group's id.
  if (program_ != nullptr) GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, program_id_);
}

void WindowsWatchSystem::TakeChanges(Folder& folder, Wakeup& wakeup) {
  DWORD n = 0;
  folder.pending = false;
  if (!GetOverlappedResult(folder.handle, &folder.overlapped, &n, FALSE)) {
    // The folder was removed, or its handle no longer tells: its watch has ended.
    wakeup.events.push_back({folder.id, {}, true});
    return;
  }
  if (n == 0) {
    wakeup.events_lost = true;  // more changes than the buffer held
  } else {
    for (DWORD at = 0;;) {
      FILE_NOTIFY_INFORMATION info;
      std::memcpy(&info, folder.buffer + at, sizeof info - sizeof info.FileName);
      // The name has no terminating null and its length is in bytes: 14 means 7 characters.
      const auto* name = reinterpret_cast<const wchar_t*>(
          folder.buffer + at + offsetof(FILE_NOTIFY_INFORMATION, FileName));
      wakeup.events.push_back(
          {folder.id, CodePage437Of(std::wstring_view(name, info.FileNameLength / sizeof(wchar_t))),
           false});
      if (info.NextEntryOffset == 0) break;
      // The offset counts from the current record, not from the start of the buffer.
      at += info.NextEntryOffset;
    }
  }
  // Only now, with the names copied out, may the buffer be filled again. Changes made between two
  // requests are kept by the system for the open handle.
  if (!Ask(folder)) wakeup.events.push_back({folder.id, {}, true});
}

void WindowsWatchSystem::TakeOutput(Wakeup& wakeup) {
  std::lock_guard<std::mutex> hold(output_lock_);
  wakeup.output += std::exchange(output_, {});
  wakeup.errors += std::exchange(errors_, {});
  // With both readers gone no text can follow, so the end is never reported ahead of output.
  // Waiting under the lock cannot block a reader for the same reason.
  if (program_ != nullptr && readers_running_ == 0) {
    WaitForSingleObject(program_, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(program_, &status);
    CloseHandle(program_);
    program_ = nullptr;
    wakeup.ended = static_cast<int>(status);
  }
}

WatchSystem::Wakeup WindowsWatchSystem::Wait(std::optional<Time> until, bool take_events) {
  Wakeup wakeup;
  while (true) {
    // The order matters: index 0 is the stop, 1 the output, and handle i from 2 on belongs to
    // waited[i - 2]. When several are set the lowest index is returned, so a stop comes first.
    std::vector<HANDLE> handles = {stop_event, output_event_};
    std::vector<Folder*> waited;
    // Without take_events, finished requests keep their events set, and a later Wait that takes
    // them finds the changes.
    if (take_events) {
      for (auto& folder : folders_) {
        if (!folder->pending || handles.size() == MAXIMUM_WAIT_OBJECTS) continue;
        handles.push_back(folder->overlapped.hEvent);
        waited.push_back(folder.get());
      }
    }
    DWORD timeout = INFINITE;
    // A deadline already past gives 0, which still picks up whatever is ready.
    if (until) timeout = static_cast<DWORD>(std::max<std::int64_t>(0, (*until - Now()).count()));
    const DWORD got =
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
    if (got == WAIT_TIMEOUT || got == WAIT_FAILED) return wakeup;
    const DWORD which = got - WAIT_OBJECT_0;
    if (which == 0) {
      // Cleared before the signal is taken: a stop arriving in between sets the event again and
      // costs at most an empty round, where the reverse order could lose it.
      ResetEvent(stop_event);
      wakeup.stop = static_cast<int>(InterlockedExchange(&stop_signal, 0));
    } else if (which == 1) {
      TakeOutput(wakeup);
    } else if (which < handles.size()) {
      TakeChanges(*waited[which - 2], wakeup);
    }
    // A wake may bring nothing, as when the output event was set for text an earlier round already
    // took; then the wait starts over with the time left.
    const bool something = !wakeup.events.empty() || wakeup.events_lost || wakeup.stop != 0 ||
                           !wakeup.output.empty() || !wakeup.errors.empty() || wakeup.ended;
    if (something) return wakeup;
  }
}

}  // namespace zul
