#include "platform/dry_run_file_system.h"

#include <algorithm>
#include <cstring>

namespace zul {

std::string DryRunFileSystem::KeyOf(const FileProbe& probe) {
  if (!probe.identity.empty()) return "file " + probe.identity;
  return "path " + probe.found.host_path;
}

const DryRunFileSystem::MemoryFile* DryRunFileSystem::Written(std::string_view full_name) {
  const MemoryEntry* kept = Find(target().Probe(full_name));
  return kept == nullptr ? nullptr : &kept->file;
}

DryRunFileSystem::MemoryEntry* DryRunFileSystem::Find(const FileProbe& probe) {
  // Where a file can be: a file, or where writing would make one.
  if (probe.found.error != OsError::kNone && probe.found.error != OsError::kFileMissing) {
    return nullptr;
  }
  const auto kept = files_.find(KeyOf(probe));
  return kept == files_.end() ? nullptr : &kept->second;
}

Handle DryRunFileSystem::Give(OpenHandle handle) {
  const Handle given = next_handle_++;
  handles_.emplace(given, std::move(handle));
  return given;
}

OpenResult DryRunFileSystem::OpenKept(const std::string& key, Access access, bool made) {
  OpenHandle handle;
  handle.key = key;
  handle.access = access;
  OpenResult opened{Give(std::move(handle)), OsError::kNone, made};
  opened.device = files_.at(key).file.device;
  return opened;
}

OpenResult DryRunFileSystem::StopAt(const FileProbe& probe, std::string_view full_name,
                                    Access access) {
  halted_ = Halt{std::string(full_name), probe.found.host_path, probe.kind, access};
  return OpenResult::Refused({OsError::kIo, kNotADiskFile});
}

OpenResult DryRunFileSystem::OpenExisting(std::string_view full_name, Access access) {
  return OpenProbed(target().Probe(full_name), full_name, access);
}

OpenResult DryRunFileSystem::OpenProbed(const FileProbe& probe, std::string_view full_name,
                                        Access access) {
  if (Find(probe) != nullptr) return OpenKept(KeyOf(probe), access, false);
  if (probe.found.error != OsError::kNone) {
    return OpenResult::Refused({probe.found.error, probe.found.code});
  }
  if (access == Access::kRead) {
    if (probe.kind == FileKind::kCharacterDevice || probe.kind == FileKind::kOther) {
      return StopAt(probe, full_name, access);
    }
    const OpenResult opened = target().OpenExisting(full_name, Access::kRead);
    if (opened.error != OsError::kNone) return opened;
    OpenHandle handle;
    handle.system = opened.handle;
    OpenResult given{Give(std::move(handle)), OsError::kNone, false, opened.size};
    given.device = opened.device;
    return given;
  }
  // Whether a FIFO takes what the run writes is up to whoever reads it, if anyone does.
  if (probe.kind == FileKind::kOther) return StopAt(probe, full_name, access);
  if (probe.write_refusal != OsError::kNone) {
    return OpenResult::Refused({probe.write_refusal, probe.write_code});
  }
  // The system would let the run write the file: from here on it is written in memory,
  // starting from the bytes on disk.
  const bool device = probe.kind == FileKind::kCharacterDevice;
  const std::string key = KeyOf(probe);
  MemoryEntry& kept = files_[key];
  kept.file = MemoryFile{{}, false, device};
  if (!device) kept.disk_name = std::string(full_name);
  OpenResult opened = OpenKept(key, access, false);
  opened.size = probe.size;
  return opened;
}

OpenResult DryRunFileSystem::OpenForWriting(std::string_view full_name) {
  // One probe for the whole opening: a name that leads nowhere yet is made in memory there.
  const FileProbe probe = target().Probe(full_name);
  const OpenResult opened = OpenProbed(probe, full_name, Access::kWrite);
  if (opened.error != OsError::kFileMissing) return opened;
  // A folder that refuses new files, as the system's rights for the run's user say.
  if (probe.write_refusal != OsError::kNone) {
    return OpenResult::Refused({probe.write_refusal, probe.write_code});
  }
  const std::string key = KeyOf(probe);
  files_[key].file = MemoryFile{{}, true, false};
  return OpenKept(key, Access::kWrite, true);
}

OsStatus DryRunFileSystem::Load(MemoryEntry& kept) {
  if (!kept.disk_name) return {};
  const OpenResult opened = target().OpenExisting(*kept.disk_name, Access::kRead);
  if (opened.error != OsError::kNone) return {opened.error, opened.code};
  std::string bytes;
  std::byte chunk[64 * 1024];
  while (true) {
    const IoResult read = target().Read(opened.handle, chunk);
    if (read.error != OsError::kNone) {
      (void)target().Close(opened.handle);
      return {read.error, read.code};
    }
    if (read.count == 0) break;
    bytes.append(reinterpret_cast<const char*>(chunk), read.count);
  }
  (void)target().Close(opened.handle);
  kept.file.bytes = std::move(bytes);
  kept.disk_name.reset();
  return {};
}

IoResult DryRunFileSystem::Read(Handle handle, std::span<std::byte> into) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return {0, OsError::kAccessDenied};
  OpenHandle& reading = open->second;
  if (reading.system) return target().Read(*reading.system, into);
  MemoryEntry& kept = files_.at(reading.key);
  if (const OsStatus loaded = Load(kept); loaded.error != OsError::kNone) {
    return IoResult::Refused(loaded);
  }
  const std::string& bytes = kept.file.bytes;
  const std::size_t count =
      reading.position >= bytes.size() ? 0 : std::min(into.size(), bytes.size() - reading.position);
  if (count > 0) std::memcpy(into.data(), bytes.data() + reading.position, count);
  reading.position += count;
  return {count, OsError::kNone};
}

IoResult DryRunFileSystem::Write(Handle handle, std::span<const std::byte> bytes) {
  const auto open = handles_.find(handle);
  // A file on disk is only ever open here for reading, which takes no writes.
  if (open == handles_.end() || open->second.system) return {0, OsError::kAccessDenied};
  OpenHandle& writing = open->second;
  MemoryEntry& kept = files_.at(writing.key);
  if (const OsStatus loaded = Load(kept); loaded.error != OsError::kNone) {
    return IoResult::Refused(loaded);
  }
  std::string& stored = kept.file.bytes;
  if (stored.size() < writing.position + bytes.size()) {
    stored.resize(writing.position + bytes.size());
  }
  std::memcpy(stored.data() + writing.position, bytes.data(), bytes.size());
  writing.position += bytes.size();
  return {bytes.size(), OsError::kNone};
}

OsStatus DryRunFileSystem::Truncate(Handle handle) {
  const auto open = handles_.find(handle);
  if (open == handles_.end() || open->second.system) return {OsError::kAccessDenied, {}};
  OpenHandle& cutting = open->second;
  MemoryEntry& kept = files_.at(cutting.key);
  if (kept.file.device) return {};
  // Cut at the start, the disk's bytes are gone before anyone read them.
  if (cutting.position == 0) kept.disk_name.reset();
  if (OsStatus loaded = Load(kept); loaded.error != OsError::kNone) return loaded;
  kept.file.bytes.resize(cutting.position);
  return {};
}

OsStatus DryRunFileSystem::Close(Handle handle) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return {OsError::kAccessDenied, {}};
  const OpenHandle closing = std::move(open->second);
  handles_.erase(open);
  if (closing.system) return target().Close(*closing.system);
  if (closing.access == Access::kWrite) {
    MemoryEntry& kept = files_.at(closing.key);
    // Written to or not, a file opened for writing keeps the disk's bytes it was not given
    // in place of; they are read now, while the file on disk is known to be the same.
    (void)Load(kept);
  }
  return {};
}

RunLockOutcome DryRunFileSystem::TakeFolderLock(std::string_view full_name) {
  if (!held_folder_ && target().FolderLockHeld(full_name)) {
    std::string path = target().Locate(full_name).host_path;
    path.resize(std::min(path.size(), path.find_last_of("/\\")));
    held_folder_ = path.empty() ? std::string("/") : std::move(path);
  }
  return RunLockOutcome::kWithoutLocks;
}

NameResolution DryRunFileSystem::Locate(std::string_view full_name) {
  // Where the name leads needs no probe: only a name the disk does not have can lead to a
  // file made in memory, which is kept by where the name leads.
  NameResolution found = target().Locate(full_name);
  if (found.error == OsError::kFileMissing) {
    FileProbe missing;
    missing.found = found;
    if (Find(missing) != nullptr) found.error = OsError::kNone;
  }
  return found;
}

std::string DryRunFileSystem::Reason(SystemCode code) {
  if (code == kNotADiskFile) return "not a disk file, which the check does not read or write";
  return target().Reason(code);
}

FileProbe DryRunFileSystem::Probe(std::string_view full_name) {
  FileProbe probe = target().Probe(full_name);
  const MemoryEntry* kept = Find(probe);
  if (kept == nullptr) return probe;
  if (probe.found.error != OsError::kNone) {
    // A file the run made in memory, as it now stands there.
    probe.found.error = OsError::kNone;
    probe.kind = FileKind::kDisk;
    probe.read_refusal = probe.write_refusal = OsError::kNone;
  }
  // Its size as the run left it, where the disk's bytes are not still to be read.
  if (!kept->file.device && !kept->disk_name) {
    probe.size = static_cast<std::int64_t>(kept->file.bytes.size());
  }
  return probe;
}

}  // namespace zul
