#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forwarding_file_system.h"

namespace zul {

// A layer over any platform, the in-memory one or the real one, that makes its calls fail
// on demand. The calls that can fail (open, open for writing, read, write, cut, close, current
// directory) are counted from 1; from the k-th on, one call or every call fails with the
// chosen error. A call that fails reaches nothing below it and changes no file, except a
// close, which gives its handle back first, as the system does whatever a close reports.
class FaultPlatform : public ForwardingFileSystem {
 public:
  enum class Persistence {
    kOnce,        // the k-th call fails, and the ones after it succeed again
    kFromThenOn,  // the k-th call and every one after it fail
  };

  explicit FaultPlatform(FileSystem& target) : ForwardingFileSystem(target) {}

  void FailFrom(int k, OsError error, Persistence persistence) {
    fail_at_ = k;
    error_ = error;
    persistence_ = persistence;
  }
  // How many calls that can fail were made so far.
  [[nodiscard]] int FailableCalls() const { return calls_; }
  // The calls that were made to fail, in order, each as "open-read C:\WORK\ZUL.CFG",
  // "open-write ..." (an opening for writing, of an existing file or one made), "read ...", "write
  // ...", "cut ...", "close-read ...", "close-write ..." or "directory C".
  [[nodiscard]] const std::vector<std::string>& FailedCalls() const { return failed_; }
  // Every call that can fail made through this layer, failed or not, in the same words.
  [[nodiscard]] const std::vector<std::string>& Calls() const { return calls_made_; }
  // Handles opened through this layer and not closed yet.
  [[nodiscard]] int OpenHandles() const { return static_cast<int>(handles_.size()); }

  OpenResult OpenExisting(std::string_view full_name, Access access) override {
    const std::string call =
        (access == Access::kRead ? "open-read " : "open-write ") + std::string(full_name);
    if (const auto error = Injected(call)) return OpenResult::Refused({*error, kInjectedCode});
    return Opened(ForwardingFileSystem::OpenExisting(full_name, access), full_name, access);
  }
  OpenResult OpenForWriting(std::string_view full_name) override {
    if (const auto error = Injected("open-write " + std::string(full_name))) {
      return OpenResult::Refused({*error, kInjectedCode});
    }
    return Opened(ForwardingFileSystem::OpenForWriting(full_name), full_name, Access::kWrite);
  }
  IoResult Read(Handle handle, std::span<std::byte> into) override {
    if (const auto error = Injected("read " + NameOf(handle))) {
      return IoResult::Refused({*error, kInjectedCode});
    }
    return ForwardingFileSystem::Read(handle, into);
  }
  IoResult Write(Handle handle, std::span<const std::byte> bytes) override {
    if (const auto error = Injected("write " + NameOf(handle))) {
      return IoResult::Refused({*error, kInjectedCode});
    }
    return ForwardingFileSystem::Write(handle, bytes);
  }
  OsStatus Truncate(Handle handle) override {
    if (const auto error = Injected("cut " + NameOf(handle))) return {*error, kInjectedCode};
    return ForwardingFileSystem::Truncate(handle);
  }
  OsStatus Close(Handle handle) override {
    const auto open = handles_.find(handle);
    const std::string call =
        open == handles_.end()
            ? std::string("close ?")
            : (open->second.access == Access::kRead ? "close-read " : "close-write ") +
                  open->second.name;
    if (open != handles_.end()) handles_.erase(open);
    OsStatus closed = ForwardingFileSystem::Close(handle);
    if (const auto error = Injected(call)) return {*error, kInjectedCode};
    return closed;
  }
  std::optional<std::string_view> CurrentDirectory(char drive) override {
    if (Injected(std::string("directory ") + drive)) return std::nullopt;
    return ForwardingFileSystem::CurrentDirectory(drive);
  }
  // An injected failure has no words of the system's: it says it was injected.
  static constexpr std::string_view kInjectedText = "Injected fault";
  static constexpr SystemCode kInjectedCode = kOwnCodes | 0xFA;
  std::string Reason(SystemCode code) override {
    if (code == kInjectedCode) return std::string(kInjectedText);
    return ForwardingFileSystem::Reason(code);
  }

 private:
  struct OpenHandle {
    std::string name;
    Access access = Access::kRead;
  };

  // The error this call is to fail with, counting it.
  std::optional<OsError> Injected(const std::string& call) {
    ++calls_;
    calls_made_.push_back(call);
    const bool failing = persistence_ == Persistence::kOnce ? calls_ == fail_at_
                                                            : fail_at_ > 0 && calls_ >= fail_at_;
    if (!failing) return std::nullopt;
    failed_.push_back(call);
    return error_;
  }

  OpenResult Opened(OpenResult opened, std::string_view full_name, Access access) {
    if (opened.error == OsError::kNone) handles_[opened.handle] = {std::string(full_name), access};
    return opened;
  }

  std::string NameOf(Handle handle) const {
    const auto open = handles_.find(handle);
    return open == handles_.end() ? "?" : open->second.name;
  }

  int fail_at_ = 0;
  OsError error_ = OsError::kNone;
  Persistence persistence_ = Persistence::kOnce;
  int calls_ = 0;
  std::vector<std::string> calls_made_;
  std::vector<std::string> failed_;
  std::map<Handle, OpenHandle> handles_;
};

}  // namespace zul
