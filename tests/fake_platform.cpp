/*
 * Keeps a small file system in memory, with switches that make chosen operations fail, so that
 * code above the platform layer can be tested without a disk. Key turns a name into an upper-case
 * path, and files, folders, read-only marks and set failures are all looked up under that form. An
 * open hands out a handle whose record holds the key, the access and a position; Read, View, Write
 * and Truncate work through it on the stored bytes. A handle must come from an open and not yet be
 * closed, since its record is fetched with at(). File operations also append to a log, so tests
 * can check their order.
 */
#include "fake_platform.h"

#include <algorithm>
#include <cstring>

#include "platform/terminal_vt.h"

namespace zul {
namespace {

const VtTerminalControls kVtControls;

// The words of a refused change of folder, as of every failure here.
class FailureWords final : public std::error_category {
 public:
  const char* name() const noexcept override { return "fake platform"; }
  std::string message(int) const override { return std::string(FakePlatform::kErrorText); }
};
// An std::error_code keeps only a pointer to its category, so this object has to live as long as
// any code made from it.
const FailureWords kFailureWords;

}  // namespace

// These two folders go in directly, so they are spelled as Key would spell them. The root must be
// present: Locate climbs towards it and stops at a folder that exists.
FakePlatform::FakePlatform() : terminal_screen_(&kVtControls) {
  directories_.insert("C:\\");
  directories_.insert("C:\\WORK");
}

// With WORK as the working folder, "a/b.txt" becomes "C:\WORK\A\B.TXT", "/a" becomes "C:\A", and
// the empty name ends up as "C:\WORK" itself. A name with a drive is not joined to the working
// folder, and "." and ".." stay as they are. Trailing backslashes go, except the one in "C:\".
std::string FakePlatform::Key(std::string_view name) const {
  std::string key;
  if (name.size() >= 2 && name[1] == ':') {
    key = std::string(name);
  } else if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
    key = "C:" + std::string(name);
  } else {
    key =
        "C:\\" + working_directory_ + (working_directory_.empty() ? "" : "\\") + std::string(name);
  }
  for (char& c : key) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  while (key.size() > 3 && key.back() == '\\') key.pop_back();
  return key;
}

// "C:\WORK\A.TXT" gives "C:\WORK", but "C:\WORK" gives "C:\" with its backslash, the form the root
// is stored in. The root is its own parent, so a loop that climbs needs its own stopping test.
std::string FakePlatform::Parent(const std::string& key) const {
  const auto slash = key.find_last_of('\\');
  if (slash == std::string::npos || slash < 2) return "C:\\";
  return slash == 2 ? key.substr(0, 3) : key.substr(0, slash);
}

// Adds the missing folders above as well: "C:\A\B" stores itself and then "C:\A", and the climb
// ends at the three characters of the root.
void FakePlatform::AddDirectory(std::string_view name) {
  std::string key = Key(name);
  while (key.size() > 3) {
    directories_.insert(key);
    key = Parent(key);
  }
}

void FakePlatform::AddFile(std::string_view name, std::string_view bytes) {
  const std::string key = Key(name);
  AddDirectory(Parent(key));
  files_[key] = std::string(bytes);
}

// The name is resolved against the working folder of this moment; a later change of folder does
// not move the mark.
void FakePlatform::SetReadOnly(std::string_view name) { read_only_.insert(Key(name)); }

bool FakePlatform::Exists(std::string_view name) const { return files_.count(Key(name)) != 0; }

// A missing file reads as empty text here, so only Exists tells it from an empty file.
std::string FakePlatform::Contents(std::string_view name) const {
  const auto found = files_.find(Key(name));
  return found == files_.end() ? std::string() : found->second;
}

void FakePlatform::SetTerminal(bool input, bool output, TerminalSize size) {
  input_terminal_ = input;
  output_terminal_ = output;
  terminal_size_ = size;
}

void FakePlatform::FailOpen(std::string_view name, OsError error) {
  failing_opens_[Key(name)] = error;
}

void FakePlatform::FailWritesTo(std::string_view name, OsError error) {
  failing_writes_[Key(name)] = error;
}

void FakePlatform::FailClosesOf(std::string_view name, OsError error) {
  failing_closes_[Key(name)] = error;
}

std::size_t FakePlatform::DiskUsed() const {
  std::size_t used = 0;
  for (const auto& [name, bytes] : files_) used += bytes.size();
  return used;
}

// Numbers only count up, so a closed handle's number is not given to a later open.
OpenResult FakePlatform::NewHandle(const std::string& key, Access access) {
  const Handle handle = next_handle_++;
  handles_[handle] = {key, access, 0, nullptr};
  OpenResult opened{handle, OsError::kNone};
  opened.device = devices_.count(key) != 0;
  return opened;
}

OpenResult FakePlatform::OpenExisting(std::string_view full_name, Access access) {
  const std::string key = Key(full_name);
  log_.push_back(std::string(access == Access::kRead ? "open-read " : "open-write ") + key);
  // A failure set by the test comes before every other check, so it is reported even for a file
  // that does not exist.
  if (const auto failing = failing_opens_.find(key); failing != failing_opens_.end()) {
    return OpenResult::Refused({failing->second, kFailureCode});
  }
  if (key.size() < 2 || key[0] != 'C')
    return OpenResult::Refused({OsError::kPathMissing, kFailureCode});
  if (directories_.count(Parent(key)) == 0)
    return OpenResult::Refused({OsError::kPathMissing, kFailureCode});
  if (directories_.count(key) != 0)
    return OpenResult::Refused({OsError::kIsDirectory, kFailureCode});
  if (files_.count(key) == 0) return OpenResult::Refused({OsError::kFileMissing, kFailureCode});
  if (access == Access::kWrite && read_only_.count(key) != 0)
    return OpenResult::Refused({OsError::kAccessDenied, kFailureCode});
  OpenResult opened = NewHandle(key, access);
  opened.size = static_cast<std::int64_t>(files_.at(key).size());
  return opened;
}

OpenResult FakePlatform::OpenForWriting(std::string_view full_name) {
  const std::string key = Key(full_name);
  log_.push_back("open-write " + key);
  if (const auto failing = failing_opens_.find(key); failing != failing_opens_.end()) {
    return OpenResult::Refused({failing->second, kFailureCode});
  }
  if (key.size() < 2 || key[0] != 'C' || directories_.count(Parent(key)) == 0) {
    return OpenResult::Refused({OsError::kPathMissing, kFailureCode});
  }
  if (directories_.count(key) != 0)
    return OpenResult::Refused({OsError::kIsDirectory, kFailureCode});
  // An existing file keeps its bytes and is written from position 0, so a shorter new content
  // needs Truncate to drop the old tail. The read-only mark counts only here, not for a name about
  // to be created.
  if (const auto file = files_.find(key); file != files_.end()) {
    if (read_only_.count(key) != 0)
      return OpenResult::Refused({OsError::kAccessDenied, kFailureCode});
    OpenResult opened = NewHandle(key, Access::kWrite);
    opened.size = static_cast<std::int64_t>(file->second.size());
    return opened;
  }
  files_.emplace(key, std::string());
  OpenResult opened = NewHandle(key, Access::kWrite);
  opened.made = true;
  return opened;
}

IoResult FakePlatform::Read(Handle handle, std::span<std::byte> into) {
  OpenHandle& open = handles_.at(handle);
  log_.push_back("read " + open.key);
  const std::string& bytes = files_.at(open.key);
  const std::size_t wanted = read_limit_ ? std::min(into.size(), *read_limit_) : into.size();
  // The position can lie past the end once another handle has cut the file; the test keeps the
  // unsigned subtraction from wrapping.
  const std::size_t n =
      open.position >= bytes.size() ? 0 : std::min(wanted, bytes.size() - open.position);
  std::memcpy(into.data(), bytes.data() + open.position, n);
  open.position += n;
  // With ends hidden, a caller learns of the end only by a read that returns nothing.
  return {n, OsError::kNone, !hide_ends_ && open.position >= bytes.size()};
}

ViewResult FakePlatform::View(Handle handle, std::size_t most) {
  OpenHandle& open = handles_.at(handle);
  // The empty result leaves the position alone, so the caller can go on with Read.
  if (!view_files_ || open.access != Access::kRead) return {};
  log_.push_back("view " + open.key);
  const std::string& bytes = files_.at(open.key);
  if (bytes.size() < open.position) return {{}, OsError::kIo, true, kFailureCode};
  if (most == 0) return {{}, OsError::kNone, true};
  const std::size_t wanted = read_limit_ ? std::min(most, *read_limit_) : most;
  const std::size_t n = std::min(wanted, bytes.size() - open.position);
  // The handle's record owns the copy, so the returned bytes last only until the next copy made
  // here or until Close.
  open.viewed.reset(new std::byte[n]);
  std::memcpy(open.viewed.get(), bytes.data() + open.position, n);
  open.position += n;
  return {{open.viewed.get(), n}, OsError::kNone, true};
}

IoResult FakePlatform::Write(Handle handle, std::span<const std::byte> bytes) {
  OpenHandle& open = handles_.at(handle);
  log_.push_back("write " + open.key);
  if (const auto failing = failing_writes_.find(open.key); failing != failing_writes_.end()) {
    return IoResult::Refused({failing->second, kFailureCode});
  }
  std::string& file = files_.at(open.key);
  std::size_t n = bytes.size();
  OsError result = OsError::kNone;
  if (disk_limit_) {
    const std::size_t end = open.position + bytes.size();
    // Only bytes past the present end need room. With a limit of 100, 95 used and 12 bytes written
    // at position 15 of a 20-byte file, growth is 7 and room 5, so 10 bytes are written and
    // kNoSpace is returned.
    const std::size_t growth = end > file.size() ? end - file.size() : 0;
    const std::size_t used = DiskUsed();
    const std::size_t room = *disk_limit_ > used ? *disk_limit_ - used : 0;
    if (growth > room) {
      n = bytes.size() - (growth - room);
      result = OsError::kNoSpace;
    }
  }
  if (file.size() < open.position + n) file.resize(open.position + n);
  std::memcpy(file.data() + open.position, bytes.data(), n);
  open.position += n;
  return {n, result, false, result == OsError::kNone ? 0 : kFailureCode};
}

OsStatus FakePlatform::Truncate(Handle handle) {
  const OpenHandle& open = handles_.at(handle);
  log_.push_back("cut " + open.key);
  // A cut changes the file as a write does, and fails where writes fail.
  if (const auto failing = failing_writes_.find(open.key); failing != failing_writes_.end()) {
    return {failing->second, kFailureCode};
  }
  std::string& file = files_.at(open.key);
  // The smaller of the two lengths is taken, so a cut never lengthens the file.
  file.resize(std::min(file.size(), open.position));
  return {};
}

OsStatus FakePlatform::Close(Handle handle) {
  const auto found = handles_.find(handle);
  log_.push_back(found == handles_.end()
                     ? std::string("close ?")
                     : (found->second.access == Access::kRead ? "close-read " : "close-write ") +
                           found->second.key);
  // The key is copied before the erase destroys the record it sits in. The handle is gone even
  // when the close then reports a failure.
  std::string key = found == handles_.end() ? std::string() : found->second.key;
  if (found != handles_.end()) handles_.erase(found);
  if (const auto failing = failing_closes_.find(key); failing != failing_closes_.end()) {
    return {failing->second, kFailureCode};
  }
  return {};
}

NameResolution FakePlatform::Locate(std::string_view full_name) {
  const std::string key = Key(full_name);
  if (key.size() < 2 || key[0] != 'C') return {{}, OsError::kPathMissing, kFailureCode};
  if (directories_.count(key) != 0) return {key, OsError::kIsDirectory, kFailureCode};
  if (files_.count(key) != 0) return {key, OsError::kNone};
  // For a missing folder the answer names the nearest one that exists: with only the root present,
  // "C:\A\B\C.TXT" gives "C:\".
  std::string folder = Parent(key);
  if (directories_.count(folder) != 0) return {key, OsError::kFileMissing, kFailureCode};
  while (directories_.count(folder) == 0) folder = Parent(folder);
  return {folder, OsError::kPathMissing, kFailureCode};
}

FileProbe FakePlatform::Probe(std::string_view full_name) {
  FileProbe probe;
  probe.found = Locate(full_name);
  const std::string key = Key(full_name);
  if (probe.found.error == OsError::kIsDirectory) {
    probe.kind = FileKind::kDirectory;
    probe.read_refusal = probe.write_refusal = OsError::kIsDirectory;
  } else if (probe.found.error != OsError::kNone) {
    probe.kind = FileKind::kMissing;
    // Returning here means a failure set with FailOpen shows in a probe only for names that exist.
    return probe;
  } else {
    probe.kind = devices_.count(key) != 0 ? FileKind::kCharacterDevice : FileKind::kDisk;
    probe.identity = key;
    if (probe.kind == FileKind::kDisk)
      probe.size = static_cast<std::int64_t>(files_.at(key).size());
    if (read_only_.count(key) != 0) probe.write_refusal = OsError::kAccessDenied;
  }
  if (const auto failing = failing_opens_.find(key); failing != failing_opens_.end()) {
    probe.read_refusal = probe.write_refusal = failing->second;
  }
  // The codes are filled in last, once the refusals above are final.
  if (probe.read_refusal != OsError::kNone) probe.read_code = kFailureCode;
  if (probe.write_refusal != OsError::kNone) probe.write_code = kFailureCode;
  return probe;
}

std::string FakePlatform::Reason(SystemCode code) {
  return code == 0 ? std::string() : std::string(kErrorText);
}

FolderChange FakePlatform::ChangeWorkingFolder(std::string_view folder) {
  const std::string key = Key(folder);
  // Drive C is the fake's only one.
  if (!key.starts_with("C:\\") || (!directories_.contains(key) && key != "C:\\")) {
    return {false, std::error_code(static_cast<int>(kFailureCode), kFailureWords)};
  }
  // Dropping "C:\" leaves the root as empty text, which Key joins without a second backslash. A
  // refused change leaves the old folder in force.
  working_directory_ = key.substr(3);
  return {true, {}};
}

std::optional<std::string_view> FakePlatform::CurrentDirectory(char drive) {
  log_.push_back(std::string("directory ") + drive);
  if (drive != 'C') return std::nullopt;
  // The view points into the member itself, so it holds only until the working folder changes.
  return working_directory_;
}

}  // namespace zul
