#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zul {

// A file system that passes every call on to another one, unchanged. A layer over a file
// system (faults for a test, a dry run, a trace of the calls) derives from it and overrides
// only the calls it changes; every other call reaches the file system below as it was made.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& target) : target_(target) {}

  OpenResult OpenExisting(std::string_view full_name, Access access) override {
    return target_.OpenExisting(full_name, access);
  }
  OpenResult OpenForWriting(std::string_view full_name) override {
    return target_.OpenForWriting(full_name);
  }
  IoResult Read(Handle handle, std::span<std::byte> into) override {
    return target_.Read(handle, into);
  }
  ViewResult View(Handle handle, std::size_t most) override { return target_.View(handle, most); }
  // The handle given is viewed on a thread of its own, through this layer's View: a layer
  // that keeps state in View must not give one.
  OpenResult ViewFrom(Handle handle, std::int64_t at) override {
    return target_.ViewFrom(handle, at);
  }
  IoResult ReadAt(Handle handle, std::int64_t offset, std::span<std::byte> into) override {
    return target_.ReadAt(handle, offset, into);
  }
  unsigned Processors() override { return target_.Processors(); }
  IoResult Write(Handle handle, std::span<const std::byte> bytes) override {
    return target_.Write(handle, bytes);
  }
  OsStatus Truncate(Handle handle) override { return target_.Truncate(handle); }
  OsStatus Close(Handle handle) override { return target_.Close(handle); }
  NameResolution Locate(std::string_view full_name) override { return target_.Locate(full_name); }
  FileProbe Probe(std::string_view full_name) override { return target_.Probe(full_name); }
  std::string Reason(SystemCode code) override { return target_.Reason(code); }
  WriteRefusal ExplainWriteRefusal(std::string_view full_name, SystemCode code) override {
    return target_.ExplainWriteRefusal(full_name, code);
  }

  char CurrentDrive() override { return target_.CurrentDrive(); }
  FolderChange ChangeWorkingFolder(std::string_view folder) override {
    return target_.ChangeWorkingFolder(folder);
  }
  std::optional<std::string_view> CurrentDirectory(char drive) override {
    return target_.CurrentDirectory(drive);
  }

  RunLockOutcome TakeRunLock(std::string_view configuration) override {
    return target_.TakeRunLock(configuration);
  }
  RunLockOutcome TakeFolderLock(std::string_view full_name) override {
    return target_.TakeFolderLock(full_name);
  }
  void ReleaseRunLock() override { target_.ReleaseRunLock(); }
  bool RunLockHeld(std::string_view configuration) override {
    return target_.RunLockHeld(configuration);
  }
  bool FolderLockHeld(std::string_view full_name) override {
    return target_.FolderLockHeld(full_name);
  }
  CalendarDate Today() override { return target_.Today(); }

 protected:
  // The file system below, for an override that passes its call on after all.
  [[nodiscard]] FileSystem& target() const { return target_; }

 private:
  FileSystem& target_;
};

}  // namespace zul
