#include "companion/written_outcome.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zul {
namespace {

// Whether the name leads to a file, there or still to be made.
bool LeadsToAFile(const NameLookup& lookup) {
  return !lookup.full_name.empty() &&
         (lookup.found.error == OsError::kNone || lookup.found.error == OsError::kFileMissing);
}

// Whether the bytes that differ, first to last, lie within a place where the new bytes
// hold the date of the run.
bool DifferOnlyInDate(std::string_view new_bytes, std::size_t first, std::size_t last,
                      std::string_view date) {
  if (date.empty() || last - first >= date.size()) return false;
  const std::size_t from = last + 1 >= date.size() ? last + 1 - date.size() : 0;
  for (std::size_t at = from; at <= first; ++at) {
    if (new_bytes.substr(at, date.size()) == date) return true;
  }
  return false;
}

// The file on disk against the bytes the run would leave in its place, read a block at a
// time so that a file of any size takes one block of memory: a file of another size is
// changed without a read.
WrittenOutcome CompareWithDisk(FileSystem& system, const std::string& full_name,
                               std::string_view new_bytes, std::string_view date) {
  const OpenResult opened = system.OpenExisting(full_name, Access::kRead);
  if (opened.error != OsError::kNone) return WrittenOutcome::kChanged;
  bool same_size = opened.size < 0 || static_cast<std::uint64_t>(opened.size) == new_bytes.size();
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t first = kNone;
  std::size_t last = kNone;
  std::size_t at = 0;
  std::array<std::byte, 64 * 1024> block;
  while (same_size) {
    const IoResult read = system.Read(opened.handle, block);
    if (read.error != OsError::kNone || read.count > new_bytes.size() - at) {
      same_size = false;
      break;
    }
    if (read.count == 0) break;
    for (std::size_t k = 0; k < read.count; ++k) {
      if (static_cast<char>(block[k]) != new_bytes[at + k]) {
        if (first == kNone) first = at + k;
        last = at + k;
      }
    }
    at += read.count;
  }
  (void)system.Close(opened.handle);
  if (!same_size || at != new_bytes.size()) return WrittenOutcome::kChanged;
  if (first == kNone) return WrittenOutcome::kUnchanged;
  return DifferOnlyInDate(new_bytes, first, last, date) ? WrittenOutcome::kUnchangedButDate
                                                        : WrittenOutcome::kChanged;
}

}  // namespace

WrittenFile WrittenFileOutcome(DryRunFileSystem& dry, FileSystem& system, NameLookup lookup,
                               std::string_view date) {
  WrittenFile file{std::move(lookup), WrittenOutcome::kNotWritten};
  if (!LeadsToAFile(file.lookup)) return file;
  const DryRunFileSystem::MemoryFile* kept = dry.Written(file.lookup.full_name);
  if (kept == nullptr) return file;
  if (kept->device) {
    file.outcome = WrittenOutcome::kWrittenToDevice;
  } else if (kept->made) {
    file.outcome = WrittenOutcome::kMadeNew;
  } else {
    file.outcome = CompareWithDisk(system, file.lookup.full_name, kept->bytes, date);
  }
  return file;
}

}  // namespace zul
