#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/name_words.h"
#include "platform/posix/same_bytes.h"

namespace zul {

// Where the system is asked about a host path: a folder the run holds open, and the path
// from it. A folder renamed, or replaced by another at its old path, while the run is at work
// is still the one the run reaches, since it is found by what the run holds, not by its name.
// AT_FDCWD, without <fcntl.h> here.
inline constexpr int kWorkingFolder = -100;

struct Place {
  int at;            // a folder's descriptor, or the working folder (kWorkingFolder)
  const char* path;  // relative to `at`, or a whole host path where no folder held leads
};

// The folders the run's names are looked up through, on POSIX: the working folder (the
// process's own, which follows it wherever it is moved), and each other folder the run was
// told it will write in, opened once. A host path under one of them is reached through it,
// the one nearest the name first; any other is asked of the system as it stands.
class OpenedFolders {
 public:
  OpenedFolders() = default;
  OpenedFolders(const OpenedFolders&) = delete;
  OpenedFolders& operator=(const OpenedFolders&) = delete;
  ~OpenedFolders();

  // The working folder's host path as the names spell it; "" at the root or while unknown,
  // when a host path is asked of the system in full.
  void SetWorking(std::string host) {
    working_ = std::move(host);
    last_named_.known = false;
    ++changes_;
  }
  // How many times the folders held or the working folder have changed: where a host path is
  // reached stays as it was while this stays the same.
  [[nodiscard]] std::uint64_t changes() const { return changes_; }
  [[nodiscard]] const std::string& working() const { return working_; }

  // Keeps `descriptor` (a folder, open) as the folder at host path `host`, which names spell
  // `written` (the same, but for the case of its letters); it is closed with this object.
  void Keep(std::string written, std::string host, int descriptor);
  // The descriptor kept for the folder at host path `host`, or -1.
  [[nodiscard]] int DescriptorOf(std::string_view host) const;

  // Where the host path is reached. The place points into `host`, which must outlive it.
  [[nodiscard]] Place At(const std::string& host) const;
  // A full name's host path (ToHostPath), respelled (Respell), which PlacedHost then gives, and
  // where it is reached (At), as those give them in turn; false for a drive other than C:.
  // `folder_end` is where the host path's last separator stands, where the path has a folder
  // other than the root and a name after it, and no separators side by side; else npos. The
  // names of the folder last asked about are worked out once for the folder, as most of a
  // run's are.
  bool PlaceOfName(std::string_view full_name, Place& place, std::size_t& folder_end) {
    const NamedFolder& named = last_named_;
    if (named.known && full_name.size() > named.full.size() &&
        SameBytes(full_name.data(), named.full.data(), named.full.size())) {
      // The host path holds the folder and its "/" already: only the name is written after
      // them, where it holds no separator and the room kept holds it.
      const std::string_view name = full_name.substr(named.full.size());
      const std::size_t size = named.folder_size + 1 + name.size();
      if (placed_.size() > size && !HoldsSeparator(name)) {
        PlaceInNamedFolder(name, size, place, folder_end);
        return true;
      }
    }
    return PlaceOfNameAnyWay(full_name, place, folder_end);
  }
  // The host path of the name PlaceOfName last placed, until it places another.
  [[nodiscard]] std::string_view PlacedHost() const { return {placed_.data(), placed_size_}; }
  // The same for a folder's host path, "" being the root.
  [[nodiscard]] Place AtFolder(const std::string& folder) const {
    return folder.empty() ? Place{kWorkingFolder, "/"} : At(folder);
  }
  // A host path whose folder names spell otherwise than it is found, spelled as it is
  // found, in place: the lookup then starts in the folder held.
  void Respell(std::string& host) const;
  // Whether the folder at host path `folder`, reached through a folder held, has been removed
  // since: what is not in it then is not missing from a folder that is there.
  [[nodiscard]] bool Removed(const std::string& folder) const;
  // A path the system takes in full for a folder's descriptor ("/proc/self/fd/N"), for the
  // calls that take only a path; "." for the working folder.
  [[nodiscard]] static std::string PathOf(int descriptor);

 private:
  // Writes `name` after the folder last named, in room that holds its `size` bytes and a NUL.
  [[gnu::always_inline]] void PlaceInNamedFolder(std::string_view name, std::size_t size,
                                                 Place& place, std::size_t& folder_end) {
    const NamedFolder& named = last_named_;
    CopyName(placed_.data() + named.folder_size + 1, name);
    placed_[size] = '\0';
    placed_size_ = size;
    place = {named.at, placed_.data() + named.offset};
    folder_end = named.folder_size;
  }
  // PlaceOfName for every other name, and where the room kept must grow: apart, so that an
  // opening in the folder last placed pays for none of its work.
  [[gnu::noinline]] bool PlaceOfNameAnyWay(std::string_view full_name, Place& place,
                                           std::size_t& folder_end);

  struct Folder {
    std::string written;
    std::string host;
    int descriptor = -1;
  };
  // Keeps what PlaceOfName found for a name as what it finds for every name of its folder,
  // where nothing held lies under that folder, so that no name there reaches another folder.
  // `name_start` is where the name begins after the last separator of the full name.
  void RememberFolderOf(std::string_view full_name, std::size_t name_start, const Place& place,
                        std::size_t folder_end);

  std::string working_;
  std::vector<Folder> folders_;
  std::uint64_t changes_ = 0;
  // The host path PlaceOfName gave last, `placed_size_` bytes and a NUL, its room kept from
  // name to name, and where the step-by-step way builds one.
  std::vector<char> placed_;
  std::size_t placed_size_ = 0;
  std::string step_host_;
  // The folder of the name PlaceOfName last worked out: every full name that is `full` and a
  // name without separators has the host path that the first `folder_size` bytes of
  // placed_ hold, "/" and that name, and is reached from `at`, `offset` bytes into its
  // host path. Forgotten whenever a folder is held or the working folder changes.
  struct NamedFolder {
    bool known = false;
    std::string full;  // up to and with the last separator
    std::size_t folder_size = 0;
    int at = kWorkingFolder;
    std::size_t offset = 0;
  };
  NamedFolder last_named_;
};

}  // namespace zul
