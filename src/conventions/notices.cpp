#include "conventions/notices.h"

#include "conventions/printable_text.h"

namespace zul {
namespace {

// The file a notice is about: its name, and where it is on disk.
std::string Place(std::string_view name, std::string_view disk_path) {
  // The names come from the configuration and the folder's path: shown, never obeyed.
  std::string head = Printable(name);
  if (!disk_path.empty()) {
    head += " (";
    head += Printable(disk_path);
    head += ')';
  }
  return head;
}

std::string Head(std::string_view program, std::string_view name, std::string_view disk_path) {
  return std::string(program) + ": " + Place(name, disk_path) + ": ";
}

}  // namespace

std::string LfLineEndsNotice(std::string_view program, std::string_view name,
                             std::string_view disk_path, std::uint64_t lines) {
  return Head(program, name, disk_path) +
         "LF line ends; only CR ends a line here, so it was read as " + std::to_string(lines) +
         (lines == 1 ? " line\n" : " lines\n");
}

std::string ByteOrderMarkNotice(std::string_view program, std::string_view name,
                                std::string_view disk_path, std::string_view effect) {
  return Head(program, name, disk_path) + "starts with a UTF-8 byte-order mark, so " +
         std::string(effect) + "; save it without one\n";
}

std::string FailureReason(FileSystem& platform, const FileFailure& failure) {
  if (failure.code != 0) return platform.Reason(failure.code);
  return failure.refusal;
}

std::string FailedFileNotice(std::string_view program, std::string_view name,
                             std::string_view disk_path, std::string_view reason) {
  return std::string(program) + ": " + FailedFilePlace(name, disk_path, reason) + "\n";
}

std::string FailedFilePlace(std::string_view name, std::string_view disk_path,
                            std::string_view reason) {
  return Place(name, disk_path) + ": " + Printable(reason);
}

}  // namespace zul
