#include "platform/posix/opened_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/posix/name_lookup.h"
#include "platform/posix/same_bytes.h"

namespace zul {
namespace {

// The rest of `host` after the folder `folder`, without the separators between them; null
// where `host` is not in it. "." for the folder itself.
const char* Under(const std::string& host, std::string_view folder) {
  if (folder.empty() || host.size() < folder.size() ||
      host.compare(0, folder.size(), folder) != 0) {
    return nullptr;
  }
  std::size_t at = folder.size();
  if (at < host.size() && host[at] != '/') return nullptr;
  while (at < host.size() && host[at] == '/') ++at;
  return at == host.size() ? "." : host.c_str() + at;
}

static_assert(kWorkingFolder == AT_FDCWD);

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Whether any of the eight bytes of `word` is "\\" or "/", the byte b being the word's byte
// xor the separator's, 0 where they are equal ("A/" gives 2Fh xor 2Fh = 0). (v - 01h...) &
// ~v & 80h... sets a byte's top bit where that byte is 0, and otherwise only in a byte above
// a 0 one, from the borrow it passes up: it is not 0 exactly where some byte is.
bool SeparatorIn(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  const auto zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  return (zero_byte(word ^ ('\\' * kOnes)) | zero_byte(word ^ ('/' * kOnes))) != 0;
}

// Whether the name holds a separator, eight bytes at a time: the bytes of a name's last,
// shorter piece are read by loads that may overlap the bytes before, which are looked at
// twice, never by one past its end.
bool HoldsSeparator(std::string_view name) {
  const char* bytes = name.data();
  const std::size_t size = name.size();
  std::uint64_t word = 0;
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::memcpy(&word, bytes + at, 8);
    if (SeparatorIn(word)) return true;
  }
  if (at == size) return false;
  if (size >= 8) {
    std::memcpy(&word, bytes + size - 8, 8);
  } else if (size >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, bytes, 4);
    std::memcpy(&last, bytes + size - 4, 4);
    word = first | std::uint64_t{last} << 32;
  } else {
    for (std::size_t k = 0; k < size; ++k) {
      word |= std::uint64_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
    }
  }
  return SeparatorIn(word);
}

// Copies a name's bytes to `to`, as HoldsSeparator reads them: eight at a time, the last,
// shorter piece by loads and stores that may overlap the bytes before, which are then
// written twice with the same value. A name is a few bytes, too few to be worth a call.
void CopyName(char* to, std::string_view name) {
  const char* bytes = name.data();
  const std::size_t size = name.size();
  std::uint64_t word;
  if (size >= 8) {
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
      std::memcpy(&word, bytes + at, 8);
      std::memcpy(to + at, &word, 8);
    }
    if (at != size) {
      std::memcpy(&word, bytes + size - 8, 8);
      std::memcpy(to + size - 8, &word, 8);
    }
  } else if (size >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, bytes, 4);
    std::memcpy(&last, bytes + size - 4, 4);
    std::memcpy(to, &first, 4);
    std::memcpy(to + size - 4, &last, 4);
  } else {
    for (std::size_t k = 0; k < size; ++k) to[k] = bytes[k];
  }
}

// Whether `path` is a path inside the folder `folder`.
bool LiesUnder(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path[folder.size()] == '/' &&
         path.compare(0, folder.size(), folder) == 0;
}

}  // namespace

OpenedFolders::~OpenedFolders() {
  for (const Folder& folder : folders_) close(folder.descriptor);
}

void OpenedFolders::Keep(std::string written, std::string host, int descriptor) {
  folders_.push_back({std::move(written), std::move(host), descriptor});
  last_named_.known = false;
  ++changes_;
}

bool OpenedFolders::PlaceOfName(std::string_view full_name, Place& place, std::size_t& folder_end) {
  const NamedFolder& named = last_named_;
  if (named.known && full_name.size() > named.full.size() &&
      SameBytes(full_name.data(), named.full.data(), named.full.size())) {
    // The host path holds the folder and its "/" already: only the name is written after
    // them, where it holds no separator.
    const std::string_view name = full_name.substr(named.full.size());
    if (!HoldsSeparator(name)) {
      const std::size_t size = named.folder_size + 1 + name.size();
      if (placed_.size() <= size) placed_.resize(size + 1);
      CopyName(placed_.data() + named.folder_size + 1, name);
      placed_[size] = '\0';
      placed_size_ = size;
      place = {named.at, placed_.data() + named.offset};
      folder_end = named.folder_size;
      return true;
    }
  }
  last_named_.known = false;
  std::string& host = step_host_;
  if (!ToHostPath(full_name, host)) return false;
  Respell(host);
  const Place found = At(host);
  if (placed_.size() <= host.size()) placed_.resize(host.size() + 1);
  std::memcpy(placed_.data(), host.c_str(), host.size() + 1);
  placed_size_ = host.size();
  // Where the host path is reached, at the same bytes of the copy.
  const bool inside = found.path >= host.c_str() && found.path <= host.c_str() + host.size();
  place = {found.at, inside ? placed_.data() + (found.path - host.c_str()) : found.path};
  const std::string_view path = host;
  const std::size_t slash = path.rfind('/');
  folder_end = slash != std::string::npos && slash > 0 && slash + 1 < path.size() &&
                       path.find("//") == std::string::npos
                   ? slash
                   : std::string::npos;
  // Just after the last separator, 0 where there is none.
  std::size_t last = full_name.size();
  while (last > 0 && !IsSeparator(full_name[last - 1])) --last;
  RememberFolderOf(full_name, last, place, folder_end);
  return true;
}

void OpenedFolders::RememberFolderOf(std::string_view full_name, std::size_t name_start,
                                     const Place& place, std::size_t folder_end) {
  const std::string_view host = PlacedHost();
  if (name_start <= 2 || name_start == full_name.size()) return;
  const std::string_view name = full_name.substr(name_start);
  // The host path must be the folder's, "/" and the name, and the place must lie in it.
  if (folder_end == std::string::npos || host.size() - folder_end - 1 != name.size() ||
      host.substr(folder_end + 1) != name || place.path < host.data() ||
      place.path > host.data() + folder_end + 1) {
    return;
  }
  const std::string_view folder = host.substr(0, folder_end);
  std::string written;
  if (!ToHostPath(full_name.substr(0, name_start - 1), written)) return;
  // A folder held inside this one would be reached, or respelled, by some names of it and
  // not by others.
  if (LiesUnder(working_, folder)) return;
  for (const Folder& held : folders_) {
    if (LiesUnder(held.host, folder) || LiesUnder(held.written, written)) return;
  }
  last_named_.full.assign(full_name.substr(0, name_start));
  last_named_.folder_size = folder_end;
  last_named_.at = place.at;
  last_named_.offset = static_cast<std::size_t>(place.path - host.data());
  last_named_.known = true;
}

int OpenedFolders::DescriptorOf(std::string_view host) const {
  for (const Folder& folder : folders_) {
    if (folder.host == host) return folder.descriptor;
  }
  return -1;
}

Place OpenedFolders::At(const std::string& host) const {
  // The nearest folder held: the longest that holds the name.
  const Folder* nearest = nullptr;
  const char* rest = nullptr;
  for (const Folder& folder : folders_) {
    if (nearest != nullptr && folder.host.size() <= nearest->host.size()) continue;
    if (const char* under = Under(host, folder.host)) {
      nearest = &folder;
      rest = under;
    }
  }
  if (nearest != nullptr && nearest->host.size() >= working_.size()) {
    return {nearest->descriptor, rest};
  }
  if (const char* under = Under(host, working_)) return {AT_FDCWD, under};
  if (nearest != nullptr) return {nearest->descriptor, rest};
  return {AT_FDCWD, host.c_str()};
}

void OpenedFolders::Respell(std::string& host) const {
  for (const Folder& folder : folders_) {
    if (folder.written == folder.host) continue;
    const char* under = Under(host, folder.written);
    if (under == nullptr) continue;
    host.replace(0, folder.written.size(), folder.host);
    return;
  }
}

bool OpenedFolders::Removed(const std::string& folder) const {
  const Place place = AtFolder(folder);
  if (place.path[0] == '/') return false;
  struct stat status {};
  return fstatat(place.at, place.path, &status, 0) == 0 && status.st_nlink == 0;
}

std::string OpenedFolders::PathOf(int descriptor) {
  return descriptor == AT_FDCWD ? std::string(".") : "/proc/self/fd/" + std::to_string(descriptor);
}

}  // namespace zul
