#include "platform/windows/run_lock.h"

#include <windows.h>

namespace zul {
namespace {

// The byte locked: far past the end of any configuration, so that no read meets it.
constexpr DWORD kLockedHigh = 0x7FFFFFFF;
constexpr DWORD kLockedLow = 0xFFFFFFFE;

HANDLE OpenForLock(const wchar_t* name) {
  // Every other opening of the file stays possible: the lock is all this handle is for.
  HANDLE file =
      CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

HANDLE OpenConfiguration() { return OpenForLock(L"ZUL.CFG"); }

// The lock's byte taken without waiting: whether it was, and whether another held it.
bool Lock(HANDLE file, DWORD flags, bool& held_by_another) {
  OVERLAPPED at{};
  at.Offset = kLockedLow;
  at.OffsetHigh = kLockedHigh;
  if (LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0) return true;
  held_by_another = GetLastError() == ERROR_LOCK_VIOLATION;
  return false;
}

void Unlock(HANDLE file) {
  OVERLAPPED at{};
  at.Offset = kLockedLow;
  at.OffsetHigh = kLockedHigh;
  UnlockFileEx(file, 0, 1, 0, &at);
}

}  // namespace

RunLock::~RunLock() { Release(); }

RunLockOutcome RunLock::Take() {
  if (file_ != nullptr) return RunLockOutcome::kTaken;
  HANDLE file = OpenConfiguration();
  // Without ZUL.CFG the run stops at reading it, having written nothing.
  if (file == nullptr) return RunLockOutcome::kNotThere;
  bool held = false;
  if (!Lock(file, LOCKFILE_EXCLUSIVE_LOCK, held)) {
    CloseHandle(file);
    return held ? RunLockOutcome::kHeldByAnother : RunLockOutcome::kUnavailable;
  }
  file_ = file;
  return RunLockOutcome::kTaken;
}

void RunLock::Release() {
  if (listing_ != nullptr) {
    Unlock(listing_);
    CloseHandle(listing_);
    listing_ = nullptr;
  }
  if (file_ == nullptr) return;
  Unlock(file_);
  CloseHandle(file_);
  file_ = nullptr;
}

RunLockOutcome RunLock::TakeListing(const std::wstring& name) {
  if (listing_ != nullptr) return RunLockOutcome::kTaken;
  HANDLE file = OpenForLock(name.c_str());
  // No listing there: the run stops at opening it, having written nothing.
  if (file == nullptr) return RunLockOutcome::kNotThere;
  bool held = false;
  if (!Lock(file, LOCKFILE_EXCLUSIVE_LOCK, held)) {
    CloseHandle(file);
    return held ? RunLockOutcome::kHeldByAnother : RunLockOutcome::kUnavailable;
  }
  listing_ = file;
  return RunLockOutcome::kTaken;
}

bool RunLock::HeldOnListing(const std::wstring& name) {
  HANDLE file = OpenForLock(name.c_str());
  if (file == nullptr) return false;
  bool held = false;
  if (Lock(file, 0, held)) Unlock(file);
  CloseHandle(file);
  return held;
}

bool RunLock::HeldByARun() {
  HANDLE file = OpenConfiguration();
  if (file == nullptr) return false;
  bool held = false;
  if (Lock(file, 0, held)) Unlock(file);
  CloseHandle(file);
  return held;
}

}  // namespace zul
