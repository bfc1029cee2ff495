#include "conventions/file_conditions.h"

namespace zul {
namespace {

// What a refusal means whatever was asked: a file held by another program or on a disk
// that takes no writing, or a failed device. Nothing for the refusals that mean more than one
// thing.
std::optional<Condition> DeviceCondition(OsError error) {
  switch (error) {
    case OsError::kSharingViolation:
    case OsError::kWriteProtected:
      return Condition::kPermissionDenied;
    case OsError::kIo:
      return Condition::kDeviceIoError;
    default:
      return std::nullopt;
  }
}

}  // namespace

Condition RefusedOpenCondition(OsError error, Condition otherwise) {
  if (const auto device = DeviceCondition(error)) return *device;
  switch (error) {
    case OsError::kPathMissing:
      return Condition::kPathNotFound;
    case OsError::kAccessDenied:
    case OsError::kIsDirectory:
      return Condition::kPathFileAccessError;
    default:
      return otherwise;
  }
}

Condition FailedTransferCondition(OsError error) {
  if (const auto device = DeviceCondition(error)) return *device;
  return error == OsError::kNoSpace ? Condition::kDiskFull : Condition::kPathFileAccessError;
}

}  // namespace zul
