#include "conventions/file_conditions.h"

#include <optional>

namespace zul {
namespace {

// What a device failure means, or nothing for an error that is not one. A drive that is not
// ready has a condition of its own; a character device that is not ready has timed out.
std::optional<Condition> DeviceCondition(OsError error, bool character_device) {
  switch (error) {
    case OsError::kSharingViolation:
    case OsError::kWriteProtected:
      return Condition::kPermissionDenied;
    case OsError::kUnknownUnit:
      return Condition::kDeviceUnavailable;
    case OsError::kOutOfPaper:
      return Condition::kOutOfPaper;
    case OsError::kWriteFault:
      return Condition::kDeviceFault;
    case OsError::kNotReady:
      return character_device ? Condition::kDeviceTimeout : Condition::kDiskNotReady;
    case OsError::kUnknownMedia:
      return Condition::kDiskMediaError;
    case OsError::kIo:
      return Condition::kDeviceIoError;
    default:
      return std::nullopt;
  }
}

}  // namespace

Condition RefusedOpenCondition(OsError error, Condition otherwise) {
  if (const auto device = DeviceCondition(error, false)) return *device;
  switch (error) {
    case OsError::kNoMemory:
      return Condition::kOutOfMemory;
    case OsError::kPathMissing:
      return Condition::kPathNotFound;
    case OsError::kAccessDenied:
    case OsError::kIsDirectory:
      return Condition::kPathFileAccessError;
    case OsError::kBadName:
      return Condition::kBadFileName;
    default:
      return otherwise;
  }
}

Condition FailedTransferCondition(OsError error, bool character_device) {
  if (error == OsError::kNoSpace) return Condition::kDiskFull;
  // A view of the file that could not be mapped, or a buffer the system could not give.
  if (error == OsError::kNoMemory) return Condition::kOutOfMemory;
  if (const auto device = DeviceCondition(error, character_device)) return *device;
  return Condition::kPathFileAccessError;
}

}  // namespace zul
