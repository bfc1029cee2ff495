#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix/folder_names.h"

namespace zul {

// Names as the POSIX platform finds them: a full name "C:\\HOME\\X" is the host path
// "/HOME/X", and each of its components is the entry of the same bytes, else one equal to it
// ignoring ASCII case (the first in byte order).

// The host path of a full name, in place of what `path` held (its room is kept for the next
// name); false for a drive other than C:.
bool ToHostPath(std::string_view full_name, std::string& path);
std::optional<std::string> HostPathOfFullName(std::string_view full_name);

// What a walk of a name's folders found.
struct Resolution {
  // kNone: the entry found. kFileMissing: every folder is there and the last component is
  // in none of them in any case: where it would be made. Any other error: the folders found.
  std::string path;
  OsError error = OsError::kNone;
  int system_error = 0;       // the system's reason for the error
  bool folder = false;        // kNone: the entry is a folder
  bool through_link = false;  // kFileMissing: the path is a symbolic link to nothing
};

// Finds the host path of a name, each component as written or else in another case.
// `exact_missing`: the system has just found nothing at the host path as written.
Resolution Resolve(const std::string& host, FolderNames& names, bool exact_missing);

}  // namespace zul
