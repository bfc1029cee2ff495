#include "platform/posix/name_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "platform/posix/errors.h"

namespace zul {

// "C:\HOME\X" as a host path "/HOME/X", in place of what `path` held (its room is kept for
// the next name); false for a drive other than C:.
bool ToHostPath(std::string_view full_name, std::string& path) {
  if (full_name.size() < 2 || (full_name[0] != 'C' && full_name[0] != 'c') || full_name[1] != ':') {
    return false;
  }
  const std::string_view rest = full_name.substr(2);
  const bool rooted = !rest.empty() && (rest.front() == '\\' || rest.front() == '/');
  // Asked at every opening: one pass that copies and turns the separators, in room kept.
  path.resize(rest.size() + (rooted ? 0 : 1));
  char* to = path.data();
  if (!rooted) *to++ = '/';
  const char* from = rest.data();
  for (std::size_t k = 0; k < rest.size(); ++k) to[k] = from[k] == '\\' ? '/' : from[k];
  return true;
}

std::optional<std::string> HostPathOfFullName(std::string_view full_name) {
  std::string path;
  if (!ToHostPath(full_name, path)) return std::nullopt;
  return path;
}

namespace {

// A walk from folder to folder along a host path.
struct Walk {
  std::string folder;    // the host path of the folder reached, "" at the root
  std::size_t from = 0;  // where the rest of the host path begins
  // Set when the walk starts in the folder that holds the last component, as just looked at.
  std::optional<FolderNames::State> last_folder;
};

// The walk starts at the last component when the folder that holds it is there as written:
// walked from the root, it would find every component before it as written. One look at
// that folder; a path whose last component lies at the root walks from the root.
Walk StartWalk(const std::string& host, const OpenedFolders& folders) {
  const std::size_t last_end = host.find_last_not_of('/');
  const std::size_t last_start =
      last_end == std::string::npos ? std::string::npos : host.rfind('/', last_end);
  if (last_start == std::string::npos || last_start == 0) return {};
  // The folder's path, without the repeated and trailing separators of the host path.
  std::string folder;
  for (std::size_t k = 0; k < last_start; ++k) {
    if (host[k] != '/' || (k + 1 < last_start && host[k + 1] != '/')) folder.push_back(host[k]);
  }
  struct stat status {};
  if (folder.empty() || folder.front() != '/') return {};
  const Place place = folders.At(folder);
  if (fstatat(place.at, place.path, &status, 0) != 0 || !S_ISDIR(status.st_mode)) return {};
  return {std::move(folder), last_start + 1, FolderNames::StateOf(status)};
}

// The next component of the host path from `from` on, which moves past it; empty between
// two separators.
std::string_view NextComponent(const std::string& host, std::size_t& from, bool& last) {
  const std::size_t to = std::min(host.find('/', from), host.size());
  const std::string_view component(host.data() + from, to - from);
  from = to + 1;
  last = host.find_first_not_of('/', to) == std::string::npos;
  return component;
}

// The most symbolic links followed from one name, as the system follows them.
constexpr int kMostLinks = 40;

// A symbolic link, the last component of a name, through which the system finds nothing.
// When what it leads to, through any further links, would lie in a folder that is there,
// the file is missing, and writing makes it where the link leads, as the system's own
// create does. When that folder is not there, or the links never end, the path leads
// nowhere.
Resolution DanglingLink(const std::string& folder, std::string link, const OpenedFolders& folders) {
  std::string at = link;
  for (int links = 0; links < kMostLinks; ++links) {
    std::string target(PATH_MAX, '\0');
    const Place place = folders.At(at);
    const ssize_t n = readlinkat(place.at, place.path, target.data(), target.size());
    if (n < 0 && errno == EINVAL) return {std::move(link)};  // not a link: it came since
    if (n < 0 && errno == ENOENT) {
      // Nothing there: the folder it would be in decides.
      const std::string parent = at.substr(0, at.rfind('/'));
      const Place parent_place = folders.AtFolder(parent);
      struct stat status {};
      if (fstatat(parent_place.at, parent_place.path, &status, 0) == 0 && S_ISDIR(status.st_mode)) {
        return {.path = std::move(link),
                .error = OsError::kFileMissing,
                .system_error = ENOENT,
                .through_link = true};
      }
      return {folder, OsError::kPathMissing, ENOENT};
    }
    if (n < 0) return {folder, OsError::kPathMissing, errno};
    if (static_cast<std::size_t>(n) == target.size()) {
      return {folder, OsError::kPathMissing, ENAMETOOLONG};
    }
    target.resize(static_cast<std::size_t>(n));
    // A relative target is found from the folder of the link that names it.
    at = target.front() == '/' ? std::move(target) : at.substr(0, at.rfind('/') + 1) + target;
  }
  return {folder, OsError::kPathMissing, ELOOP};
}

// The entry for one component in the folder the walk has reached, with its status: the
// entry of the same bytes, else one equal to it ignoring case. `known_missing`: the system
// has just found nothing at the path as written.
Resolution FindComponent(const Walk& walk, std::string_view component, bool last,
                         bool known_missing, FolderNames& names, struct stat& status) {
  const OpenedFolders& folders = names.folders();
  std::string candidate = walk.folder + "/" + std::string(component);
  if (!known_missing) {
    const Place place = folders.At(candidate);
    if (fstatat(place.at, place.path, &status, 0) == 0) return {std::move(candidate)};
    if (errno != ENOENT) {
      return {walk.folder, errno == EACCES ? OsError::kAccessDenied : OsError::kPathMissing, errno};
    }
  }
  const auto other = names.FindIgnoringCase(walk.folder, component,
                                            walk.last_folder ? &*walk.last_folder : nullptr);
  if (!other) {
    // A folder removed while the run held it holds nothing: its path is gone.
    if (folders.Removed(walk.folder)) return {walk.folder, OsError::kPathMissing, ENOENT};
    // In a folder that may not be read, only the name as written was looked for.
    return {std::move(candidate), OsError::kFileMissing,
            names.FolderUnread() ? static_cast<int>(kUnreadFolder) : ENOENT};
  }
  candidate = walk.folder + "/" + *other;
  const Place place = folders.At(candidate);
  if (fstatat(place.at, place.path, &status, 0) != 0) {
    // An entry through which the system finds nothing is a link to nothing.
    if (errno == ENOENT && last) return DanglingLink(walk.folder, std::move(candidate), folders);
    const OsError error = FromErrno(errno);
    return {walk.folder, error == OsError::kFileMissing ? OsError::kPathMissing : error, errno};
  }
  return {std::move(candidate)};
}

}  // namespace

// Finds the host path of a name, each component as written or else in another case.
// `exact_missing`: the system has just found nothing at the host path as written.
Resolution Resolve(const std::string& host, FolderNames& names, bool exact_missing) {
  Walk walk = StartWalk(host, names.folders());
  while (walk.from < host.size()) {
    bool last = false;
    const std::string_view component = NextComponent(host, walk.from, last);
    if (component.empty()) continue;
    // Started at the last component, the walk is at the path as written.
    const bool known_missing = exact_missing && walk.last_folder;
    struct stat status {};
    Resolution found = FindComponent(walk, component, last, known_missing, names, status);
    if (found.error == OsError::kFileMissing && !last) {
      return {std::move(walk.folder), OsError::kPathMissing, ENOENT};
    }
    if (found.error != OsError::kNone) return found;
    if (last) {
      found.folder = S_ISDIR(status.st_mode);
      return found;
    }
    if (!S_ISDIR(status.st_mode)) return {std::move(walk.folder), OsError::kPathMissing, ENOTDIR};
    walk.folder = std::move(found.path);
  }
  return {"/", OsError::kNone, 0, true};  // the root itself
}

}  // namespace zul
