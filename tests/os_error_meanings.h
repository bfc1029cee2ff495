#pragma once

#include <optional>

#include "platform/platform.h"

namespace zul::testing {

// What each refusal of the system means to a run, by the kind of call it refuses: the one
// table that the fault sweep and the tests of refused opens and transfers hold the file
// layer to. 0 is no condition: a missing file that is to be written is created instead.
struct OsErrorMeaning {
  OsError error;
  int reading;   // opening an existing file for reading
  int writing;   // opening an existing file for writing
  int creating;  // creating a missing file; told it is missing, the creation has lost it
  int transfer;  // a read, a write, a cut or the close of a file written
};

inline constexpr OsErrorMeaning kOsErrorMeanings[] = {
    {OsError::kFileMissing, 53, 0, 53, 75},
    {OsError::kPathMissing, 76, 76, 76, 75},
    {OsError::kAccessDenied, 75, 75, 75, 75},
    {OsError::kIsDirectory, 75, 75, 75, 75},
    {OsError::kSharingViolation, 70, 70, 70, 70},
    {OsError::kWriteProtected, 70, 70, 70, 70},
    {OsError::kNoHandle, 53, 67, 67, 75},
    {OsError::kNoDirectoryEntry, 53, 67, 67, 75},
    {OsError::kNoMemory, 7, 7, 7, 7},  // a mapping or a folder's reading refused for memory
    {OsError::kNoSpace, 53, 67, 67, 61},
    {OsError::kIo, 57, 57, 57, 57},
    {OsError::kBadName, 64, 64, 64, 75},
    {OsError::kUnknownUnit, 68, 68, 68, 68},
    {OsError::kNotReady, 71, 71, 71, 71},  // a disk file's drive; a character device times out
    {OsError::kUnknownMedia, 72, 72, 72, 72},
    {OsError::kWriteFault, 25, 25, 25, 25},
    {OsError::kOutOfPaper, 27, 27, 27, 27},
};

inline std::optional<OsErrorMeaning> MeaningOf(OsError error) {
  for (const auto& meaning : kOsErrorMeanings) {
    if (meaning.error == error) return meaning;
  }
  return std::nullopt;
}

}  // namespace zul::testing
