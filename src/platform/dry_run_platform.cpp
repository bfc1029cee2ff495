/*
 * Stands between a run and the real platform so that nothing the run does changes the disk:
 * reading handles are passed through to the system, and everything written lives in a map keyed by
 * host path. Opening or creating a file yields a handle from this layer's own numbering, which
 * refers either to a system handle or to a map entry, and the later calls look it up to decide
 * where to go. Disk bytes are fetched into an entry only when an operation needs them. Entries are
 * not removed, so a file keeps its contents after its handles are closed.
 */
#include "platform/dry_run_platform.h"

#include <algorithm>
#include <cstring>

namespace zul {
namespace {

// Where a name leads when a file can be there: to a file, or to where writing would make
// one.
bool LeadsToAFile(const NameResolution& found) {
  return found.error == OsError::kNone || found.error == OsError::kFileMissing;
}

}  // namespace

const DryRunPlatform::MemoryFile* DryRunPlatform::Written(std::string_view host_path) const {
  const auto kept = files_.find(host_path);
  return kept == files_.end() ? nullptr : &kept->second.file;
}

DryRunPlatform::Kept* DryRunPlatform::Find(const NameResolution& found) {
  if (!LeadsToAFile(found)) return nullptr;
  const auto kept = files_.find(found.host_path);
  return kept == files_.end() ? nullptr : &kept->second;
}

Handle DryRunPlatform::Give(OpenHandle handle) {
  const Handle given = next_handle_++;
  handles_.emplace(given, std::move(handle));
  return given;
}

// Each handle starts at position 0 and keeps its own position, while all handles for one path
// share the same bytes. The path must already be in the map, because the later calls look it up
// with at(), which throws otherwise.
OpenResult DryRunPlatform::OpenKept(const std::string& host_path, Access access, bool made) {
  OpenHandle handle;
  handle.host_path = host_path;
  handle.access = access;
  return {Give(std::move(handle)), OsError::kNone, made};
}

OpenResult DryRunPlatform::OpenExisting(std::string_view full_name, Access access) {
  const NameResolution found = target().Locate(full_name);
  // Memory is asked before the system, so a file the run has already written is not read from its
  // old bytes on disk.
  if (Find(found) != nullptr) return OpenKept(found.host_path, access, false);
  const OpenResult opened = target().OpenExisting(full_name, access);
  if (opened.error != OsError::kNone) return opened;
  if (access == Access::kRead) {
    OpenHandle handle;
    handle.system = opened.handle;
    return {Give(std::move(handle)), OsError::kNone};
  }
  // The system would let the run write the file: from here on it is written in memory,
  // starting from the bytes on disk. The handle was only for asking.
  const bool device = target().IsCharacterDevice(opened.handle);
  (void)target().Close(opened.handle);
  Kept& kept = files_[found.host_path];
  kept.file = MemoryFile{{}, false, device};
  if (!device) kept.disk_name = std::string(full_name);
  return OpenKept(found.host_path, access, false);
}

OpenResult DryRunPlatform::Create(std::string_view full_name) {
  const NameResolution found = target().Locate(full_name);
  if (Find(found) != nullptr) return OpenKept(found.host_path, Access::kWrite, false);
  if (found.error == OsError::kNone) return OpenExisting(full_name, Access::kWrite);
  // Only a missing file can be made; other errors go back to the run with -1 as the handle.
  if (found.error != OsError::kFileMissing) return {-1, found.error};
  ++creates_;
  files_[found.host_path].file = MemoryFile{{}, true, false};
  return OpenKept(found.host_path, Access::kWrite, true);
}

// Bytes are gathered in a local string, so a read that fails halfway leaves the entry as it was,
// with its disk name still set, and the next call tries again. Once loaded, the name is cleared
// and further calls return at once.
OsError DryRunPlatform::Load(Kept& kept) {
  if (!kept.disk_name) return OsError::kNone;
  const OpenResult opened = target().OpenExisting(*kept.disk_name, Access::kRead);
  if (opened.error != OsError::kNone) return opened.error;
  std::string bytes;
  std::byte chunk[64 * 1024];
  while (true) {
    const IoResult read = target().Read(opened.handle, chunk);
    if (read.error != OsError::kNone) {
      (void)target().Close(opened.handle);
      return read.error;
    }
    if (read.count == 0) break;
    bytes.append(reinterpret_cast<const char*>(chunk), read.count);
  }
  (void)target().Close(opened.handle);
  kept.file.bytes = std::move(bytes);
  kept.disk_name.reset();
  return OsError::kNone;
}

IoResult DryRunPlatform::Read(Handle handle, std::span<std::byte> into) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return {0, OsError::kAccessDenied};
  OpenHandle& reading = open->second;
  if (reading.system) return target().Read(*reading.system, into);
  Kept& kept = files_.at(reading.host_path);
  if (const OsError loaded = Load(kept); loaded != OsError::kNone) return {0, loaded};
  const std::string& bytes = kept.file.bytes;
  // With 10 bytes stored and the position at 8, a request for 4 gives 2; the next gives 0, which
  // means the end of the file.
  const std::size_t count =
      reading.position >= bytes.size() ? 0 : std::min(into.size(), bytes.size() - reading.position);
  if (count > 0) std::memcpy(into.data(), bytes.data() + reading.position, count);
  reading.position += count;
  return {count, OsError::kNone};
}

IoResult DryRunPlatform::Write(Handle handle, std::span<const std::byte> bytes) {
  const auto open = handles_.find(handle);
  // A file on disk is only ever open here for reading, which takes no writes.
  if (open == handles_.end() || open->second.system) return {0, OsError::kAccessDenied};
  OpenHandle& writing = open->second;
  Kept& kept = files_.at(writing.host_path);
  // Loading has to come before the bytes are stored: a later load would replace the whole content
  // and lose what was written.
  if (const OsError loaded = Load(kept); loaded != OsError::kNone) return {0, loaded};
  ++writes_;
  std::string& stored = kept.file.bytes;
  // With 10 bytes stored, writing 5 at position 8 grows the file to 13: two bytes are replaced and
  // three added.
  if (stored.size() < writing.position + bytes.size()) {
    stored.resize(writing.position + bytes.size());
  }
  std::memcpy(stored.data() + writing.position, bytes.data(), bytes.size());
  writing.position += bytes.size();
  return {bytes.size(), OsError::kNone};
}

OsError DryRunPlatform::Truncate(Handle handle) {
  const auto open = handles_.find(handle);
  if (open == handles_.end() || open->second.system) return OsError::kAccessDenied;
  OpenHandle& cutting = open->second;
  Kept& kept = files_.at(cutting.host_path);
  ++cuts_;
  if (kept.file.device) return OsError::kNone;
  // Cut at the start, the disk's bytes are gone before anyone read them.
  if (cutting.position == 0) kept.disk_name.reset();
  if (const OsError loaded = Load(kept); loaded != OsError::kNone) return loaded;
  // This can also lengthen: a position past the end fills the gap with zero bytes.
  kept.file.bytes.resize(cutting.position);
  return OsError::kNone;
}

OsError DryRunPlatform::Close(Handle handle) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return OsError::kAccessDenied;
  // Moved out first, since erasing the map entry destroys the handle that the rest of the method
  // still needs.
  const OpenHandle closing = std::move(open->second);
  handles_.erase(open);
  if (closing.system) return target().Close(*closing.system);
  if (closing.access == Access::kWrite) {
    Kept& kept = files_.at(closing.host_path);
    // Written to or not, a file opened for writing keeps the disk's bytes it was not given
    // in place of; they are read now, while the file on disk is known to be the same.
    (void)Load(kept);
    closed_.push_back({closing.host_path, kept.file.bytes});
  }
  return OsError::kNone;
}

bool DryRunPlatform::IsCharacterDevice(Handle handle) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return false;
  if (open->second.system) return target().IsCharacterDevice(*open->second.system);
  return files_.at(open->second.host_path).file.device;
}

NameResolution DryRunPlatform::Locate(std::string_view full_name) {
  NameResolution found = target().Locate(full_name);
  // A file that exists only in memory comes back from the system as missing, so the error is
  // cleared here.
  if (Find(found) != nullptr) found.error = OsError::kNone;
  return found;
}

void DryRunPlatform::WriteStandardError(std::string_view bytes) {
  errors_.append(bytes);
  notices_.emplace_back(bytes);
}

}  // namespace zul
