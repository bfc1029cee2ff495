#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_set.h"
#include "platform/posix/folder_watch.h"
#include "platform/posix/opened_folders.h"
#include "platform/posix/same_bytes.h"

struct stat;  // <sys/stat.h>

namespace zul {

// Finding an entry of a folder by its name ignoring ASCII case, for the POSIX platform.
//
// A folder that is searched is read once, and what it holds is kept in brief: one 64-bit key
// per entry, its name in upper case hashed. While the folder stays as it was read, a name whose key
// it does not hold is known missing without reading it again, which is what a run meets for every
// header of the first night. The index is trusted only while the folder's watch says that nothing
// but this platform's own creates changed the folder since it was read; without a watch (a file
// system that may be changed from another machine, no watch left) the folder is read at every
// lookup. The watch is made at the second lookup in a folder, not the first: a run that looks
// for one name there has no watch to take down at its end. A name whose key is there is
// looked for in the folder itself, so that a shared key can never give a wrong answer. The
// names this platform creates are added as they are made.
class FolderNames {
 public:
  // `watched` false keeps no watch, as where none can be had. Every folder is reached
  // through `folders`, which outlives this object.
  explicit FolderNames(const OpenedFolders& folders, bool watched = true)
      : folders_(folders), watch_(watched) {}

  [[nodiscard]] const OpenedFolders& folders() const { return folders_; }

  // Which folder a path leads to. Its times are not kept: they tell nothing the watch does
  // not (see Current).
  struct State {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };
  static State StateOf(const struct stat& status);

  // The entry of `folder` (a host path, "" for the root) named `name`, else the one equal to
  // it ignoring ASCII case, the first in byte order when there are several; nothing when
  // there is none or the folder cannot be read. The entry of the same bytes is there for
  // this lookup only when the system finds nothing through it: a symbolic link to nothing.
  // `known` is the folder's state when the caller has just looked.
  std::optional<std::string> FindIgnoringCase(const std::string& folder, std::string_view name,
                                              const State* known = nullptr);

  // Whether `name` is in `folder` in no case at all, as the index kept of the folder says:
  // false when the index holds the name's key, or when no index of the folder is kept with a
  // watch (it could not say that the folder has not changed). Whether
  // the folder has changed since it was read is not asked here: Changed says that.
  bool KnownMissing(std::string_view folder, std::string_view name) {
    std::uint64_t key = 0;
    return KnownMissing(folder, name, key);
  }
  // The same, giving the name's key in `key` wherever the index was asked for it.
  bool KnownMissing(std::string_view folder, std::string_view name, std::uint64_t& key) {
    Index* index = IndexOf(folder);
    if (index == nullptr || index->watch < 0) return false;
    // A name asked for again, as a file written over at every run's step is, is in the index
    // still: no key leaves an index while it is kept.
    if (!index->last_held.empty() && name.size() == index->last_held.size() &&
        SameBytes(name.data(), index->last_held.data(), name.size())) {
      return false;
    }
    return KnownMissingByKey(*index, name, key);
  }
  // The key the index keeps for a name: the name in upper case, hashed.
  static std::uint64_t KeyOf(std::string_view name);
  // Whether the folder as indexed has changed since it was read, other than by this
  // platform's own creates, or its path leads elsewhere now; true where no index is kept.
  bool Changed(std::string_view folder);
  // The entry of `folder` equal to `name` ignoring ASCII case but for the one spelled
  // `own`, the first in byte order: what another program made beside the name this platform
  // has just made. Read from the folder itself.
  std::optional<std::string> OtherSpelling(const std::string& folder, std::string_view name,
                                           std::string_view own);

  // Whether the last FindIgnoringCase found the folder one that may not be read: it then
  // knows nothing of other spellings.
  [[nodiscard]] bool FolderUnread() const { return folder_unread_; }

  // Whether the folder's index is kept with a watch, which tells of every change of it.
  [[nodiscard]] bool Watched(std::string_view folder) const;

  // The process's working folder is another one now: "." leads somewhere new.
  void WorkingFolderChanged();

  // This platform has just made `name` in `folder`: a change of the folder that is its own.
  // Never fails: without memory to take the name in, the folder's index is given up.
  void Added(std::string_view folder, std::string_view name);
  // Added for the name whose key is `key`, and whether the folder, kept with a watch before the
  // name was made, has changed since it was read other than by this platform's own creates:
  // what Watched, Added and Changed tell in turn, with one look for the folder's index.
  bool AddedToChanged(std::string_view folder, std::string_view name, std::uint64_t key);

 private:
  struct Index {
    std::string folder;
    State state;
    KeySet keys;
    int watch = -1;  // the folder's watch; -1 where none could be had
    // "." was seen to lead to this folder, with the watch unchanged, since the working folder
    // last changed: the working folder cannot be replaced under the process, and a move or
    // removal of the folder is told by its watch, so "." needs no look again.
    bool working = false;
    // Read once without a watch, where one may be had: the next lookup reads it again, watched.
    bool watch_later = false;
    // Whether the folder is reached as "." of a folder the run holds, as found while the
    // folders held were as `held_changes` counts them.
    bool held = false;
    std::uint64_t held_changes = ~std::uint64_t{0};
    // The name KnownMissing last found the index to hold the key of; "" for none.
    std::string last_held = {};
  };
  // Whether the folder, seen in `state`, is as the index holds it but for the names made here.
  bool Current(const Index& index, const State& state);
  // Changed and Added for an index found: both in line where they are asked, as they are
  // once for every file the run makes.
  [[gnu::always_inline]] inline bool Changed(Index& index);
  // Takes the name in; false where there was no memory for it and the index was given up.
  [[gnu::always_inline]] inline bool Added(Index& index, std::string_view name, std::uint64_t key);

  std::optional<State> StateOf(const std::string& folder) const;
  // A path that the watch can be given for the folder.
  std::string WatchPath(const std::string& folder) const;
  // Reads the folder's entries, keeping its index, and gives the one equal to `name`.
  std::optional<std::string> ReadFolder(const std::string& folder, std::string_view name);
  // Asked at every opening for writing, where its call would cost as much as its look, and
  // nearly always of the first folder kept.
  [[gnu::always_inline]] Index* IndexOf(std::string_view folder) {
    for (Index& index : indexes_) {
      if (index.folder.size() == folder.size() &&
          SameBytes(index.folder.data(), folder.data(), folder.size())) {
        return &index;
      }
    }
    return nullptr;
  }
  // KnownMissing where the name is not the one last found held: by its key.
  bool KnownMissingByKey(Index& index, std::string_view name, std::uint64_t& key);
  [[nodiscard]] const Index* IndexOf(std::string_view folder) const;

  // The folders searched last, the latest first.
  static constexpr std::size_t kFoldersKept = 4;
  std::vector<Index> indexes_;
  bool folder_unread_ = false;
  const OpenedFolders& folders_;
  FolderWatch watch_;
};

}  // namespace zul
