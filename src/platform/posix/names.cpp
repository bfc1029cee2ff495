// The POSIX platform's names: where a name leads, and the working folder that names in it
// are found from.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/host_names.h"
#include "platform/posix/name_lookup.h"
#include "platform/posix/platform.h"

namespace zul {

NameResolution PosixPlatform::Locate(std::string_view full_name) {
  auto host = HostPathOfFullName(full_name);
  if (!host) return {{}, OsError::kPathMissing, ENOENT};
  folders_.Respell(*host);
  Resolution found = Resolve(*host, names_, false);
  if (found.error == OsError::kNone && found.folder) {
    found.error = OsError::kIsDirectory;
    found.system_error = EISDIR;
  }
  const SystemCode code =
      found.error == OsError::kNone ? 0 : static_cast<SystemCode>(found.system_error);
  return {std::move(found.path), found.error, code};
}

FolderChange PosixPlatform::ChangeWorkingFolder(std::string_view folder) {
  std::error_code error;
  std::filesystem::current_path(HostPath(folder), error);
  if (error) return {false, error};
  // Asked of the system anew: names in the working folder are now relative to another one.
  current_directory_.reset();
  folders_.SetWorking({});
  names_.WorkingFolderChanged();
  return {true, {}};
}

std::optional<std::string_view> PosixPlatform::CurrentDirectory(char drive) {
  if (drive != 'C') return std::nullopt;
  // Asked for every relative name: known since the last change of folder, as a rule.
  if (current_directory_) [[likely]]
    return *current_directory_;
  return LearnCurrentDirectory();
}

std::optional<std::string_view> PosixPlatform::LearnCurrentDirectory() {
  current_directory_ = WorkingDirectory();
  if (!current_directory_) return std::nullopt;
  if (!current_directory_->empty()) {
    std::string working = "/" + *current_directory_;
    std::replace(working.begin(), working.end(), '\\', '/');
    folders_.SetWorking(std::move(working));
  }
  return *current_directory_;
}

// The process's working directory as the drive's current directory: without the leading
// "/", with "\" between the components.
std::optional<std::string> PosixPlatform::WorkingDirectory() {
  std::string path(256, '\0');
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    path.resize(path.size() * 2);
  }
  path.resize(std::strlen(path.c_str()));
  std::string reported = path.substr(
      path.find_first_not_of('/') == std::string::npos ? path.size() : path.find_first_not_of('/'));
  for (char& c : reported) {
    if (c == '/') c = '\\';
  }
  return reported;
}

}  // namespace zul
