#include "platform/posix/opened_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/posix/name_lookup.h"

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

bool OpenedFolders::PlaceOfNameAnyWay(std::string_view full_name, Place& place,
                                      std::size_t& folder_end) {
  const NamedFolder& named = last_named_;
  if (named.known && full_name.size() > named.full.size() &&
      SameBytes(full_name.data(), named.full.data(), named.full.size())) {
    // As PlaceOfName, where the room for the host path must grow first.
    const std::string_view name = full_name.substr(named.full.size());
    if (!HoldsSeparator(name)) {
      const std::size_t size = named.folder_size + 1 + name.size();
      if (placed_.size() <= size) placed_.resize(size + 1);
      PlaceInNamedFolder(name, size, place, folder_end);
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
