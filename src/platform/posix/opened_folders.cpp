#include "platform/posix/opened_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

OpenedFolders::~OpenedFolders() {
  for (const Folder& folder : folders_) close(folder.descriptor);
}

void OpenedFolders::Keep(std::string written, std::string host, int descriptor) {
  folders_.push_back({std::move(written), std::move(host), descriptor});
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
