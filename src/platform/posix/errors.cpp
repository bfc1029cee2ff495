/*
 * Sorts the errno of a failed call into the few conditions callers act on; several numbers share
 * one condition, so Refusal keeps the number beside it for ErrnoText to word.
 */
#include "platform/posix/errors.h"

#include <cerrno>
#include <cstring>

namespace zul {

OsError FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return OsError::kFileMissing;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return OsError::kPathMissing;
    case EISDIR:
      return OsError::kIsDirectory;
    case EMFILE:
    case ENFILE:
      return OsError::kNoHandle;
    case ENOMEM:
      return OsError::kNoMemory;
    // RefusedCreate catches ENOSPC and EDQUOT first, where they mean no directory entry.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return OsError::kNoSpace;
    case EROFS:
      return OsError::kWriteProtected;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
      return OsError::kSharingViolation;
    case ENOMEDIUM:  // a drive with no medium in it
      return OsError::kNotReady;
    case EMEDIUMTYPE:
      return OsError::kUnknownMedia;
    case EIO:
      return OsError::kIo;
    // Zero lands here too, so ask only after a failure.
    default:  // EACCES, EPERM, ENXIO and whatever else refuses the file
      return OsError::kAccessDenied;
  }
}

std::string ErrnoText(SystemCode code) {
  // strerror would give words even for 0.
  if (code == 0) return {};
  return std::strerror(static_cast<int>(code));
}

}  // namespace zul
