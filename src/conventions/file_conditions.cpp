#include "conventions/file_conditions.h"

namespace zul {

Condition RefusedOpenCondition(OsError error, Condition otherwise) {
  switch (error) {
    case OsError::kPathMissing:
      return Condition::kPathNotFound;
    case OsError::kAccessDenied:
    case OsError::kIsDirectory:
      return Condition::kPathFileAccessError;
    case OsError::kSharingViolation:
    case OsError::kWriteProtected:
      return Condition::kPermissionDenied;
    case OsError::kIo:
      return Condition::kDeviceIoError;
    default:
      return otherwise;
  }
}

Condition FailedTransferCondition(OsError error) {
  switch (error) {
    case OsError::kNoSpace:
      return Condition::kDiskFull;
    case OsError::kSharingViolation:
    case OsError::kWriteProtected:
      return Condition::kPermissionDenied;
    case OsError::kIo:
      return Condition::kDeviceIoError;
    default:
      return Condition::kPathFileAccessError;
  }
}

}  // namespace zul
