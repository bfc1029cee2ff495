// Which refusal for permissions a file to be written met: told from the file's owner and
// mode, or for a new file its folder's, against the run's effective user.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/name_lookup.h"
#include "platform/posix/platform.h"

namespace zul {
namespace {

// A user's name, or its number where the system has no name for it.
std::string UserName(uid_t uid) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> room(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, room.data(), room.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

}  // namespace

WriteRefusal PosixPlatform::ExplainWriteRefusal(std::string_view full_name, SystemCode code) {
  if (code != EACCES && code != EPERM) return {};
  const uid_t user = geteuid();
  WriteRefusal refusal;
  refusal.user = UserName(user);
  struct stat status {};
  const NameResolution found = Locate(full_name);
  if (found.error == OsError::kNone) {
    if (stat(found.host_path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    refusal.path = found.host_path;
    refusal.owner = UserName(status.st_uid);
    // The read-only rule holds for every user, root included.
    if ((status.st_mode & 0222) == 0) {
      refusal.kind = WriteRefusal::Kind::kNobodyMayWrite;
    } else if (status.st_uid != user && user != 0) {
      refusal.kind = WriteRefusal::Kind::kOwnedByAnother;
    } else if ((status.st_mode & S_IWUSR) == 0) {
      refusal.kind = WriteRefusal::Kind::kOwnerMayNotWrite;
    } else {
      return {};
    }
    return refusal;
  }
  if (found.error != OsError::kFileMissing) return {};
  // A new file: its folder refuses it.
  const auto host = HostPathOfFullName(full_name);
  if (!host) return {};
  const std::string_view path = *host;
  const std::size_t slash = path.rfind('/');
  std::string folder(slash == std::string_view::npos ? std::string_view(".")
                     : slash == 0                    ? std::string_view("/")
                                                     : path.substr(0, slash));
  if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return {};
  char* resolved = realpath(folder.c_str(), nullptr);
  refusal.path = resolved != nullptr ? resolved : folder;
  std::free(resolved);
  refusal.owner = UserName(status.st_uid);
  refusal.kind = WriteRefusal::Kind::kFolderRefusesNewFile;
  return refusal;
}

}  // namespace zul
