#include "platform/posix/folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/posix/same_bytes.h"

namespace zul {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (Upper(a[k]) != Upper(b[k])) return false;
  }
  return true;
}

// A folder open for reading its entries, closed however the reading ends. The entries are
// read from the system as the C library's own reading would, in room of the same size (the
// folder's block size, from 32 KiB to 1 MiB), so that the system is asked as often, and,
// like it, skipping entries without an inode; but without the library's stream around
// them, which asks the system twice more before the first read and copies nothing less.
class OpenFolder {
 public:
  explicit OpenFolder(int descriptor) : descriptor_(descriptor) {}
  ~OpenFolder() {
    std::free(room_);
    if (descriptor_ >= 0) close(descriptor_);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  [[nodiscard]] int descriptor() const { return descriptor_; }
  // Takes the room to read the entries into, `status` being the folder's; false (errno set)
  // where there is no folder or no memory for it.
  bool StartReading(const struct stat& status) {
    if (descriptor_ < 0) return false;
    constexpr std::size_t kLeastRoom = 32 * 1024;
    constexpr std::size_t kMostRoom = 1024 * 1024;
    room_size_ =
        std::min(std::max(static_cast<std::size_t>(status.st_blksize), kLeastRoom), kMostRoom);
    room_ = static_cast<char*>(std::malloc(room_size_));
    return room_ != nullptr;
  }
  // The next entry's name, NUL-terminated; null at the end, or where the system will not
  // read on.
  const char* Next() {
    while (true) {
      if (at_ >= filled_) {
        const ssize_t got = getdents64(descriptor_, room_, room_size_);
        if (got <= 0) return nullptr;
        filled_ = static_cast<std::size_t>(got);
        at_ = 0;
      }
      const auto* entry = reinterpret_cast<const struct dirent64*>(room_ + at_);
      at_ += entry->d_reclen;
      if (entry->d_ino != 0) return entry->d_name;
    }
  }

 private:
  int descriptor_;
  char* room_ = nullptr;
  std::size_t room_size_ = 0;
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
};

// Names with more letters than this are always looked for by reading the folder.
constexpr std::size_t kMostLettersToVary = 12;
// Looking up one name costs about as much as reading this many entries of a folder.
constexpr std::size_t kEntriesPerLookup = 16;

// Every way of writing the name's letters that names an entry of the folder: the same
// entries that reading it would find equal ignoring ASCII case. The name as written if it is
// one of them, else the first in byte order.
std::optional<std::string> FindCaseVariant(const Place& folder, std::string_view name) {
  std::vector<std::size_t> letters;
  for (std::size_t k = 0; k < name.size(); ++k) {
    if (IsAsciiLetter(name[k])) letters.push_back(k);
  }
  std::optional<std::string> best;
  std::string variant(name);
  const OpenFolder open_folder(
      openat(folder.at, folder.path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  const int directory = open_folder.descriptor();
  if (directory < 0) return std::nullopt;
  for (std::uint32_t cases = 0; cases < (std::uint32_t{1} << letters.size()); ++cases) {
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      char& c = variant[letters[bit]];
      const char upper = Upper(c);
      c = (cases >> bit & 1) != 0 ? upper : static_cast<char>(upper | 0x20);
    }
    struct stat status {};
    if (fstatat(directory, variant.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (variant == name) {
      best = variant;
      break;
    }
    if (!best || variant < *best) best = variant;
  }
  return best;
}

// The last one to eight bytes of a name as one word, the first of them lowest, without
// reading outside the name: `bytes` is where they begin, `count` how many they are, and
// `before` how many bytes of the name stand before them. On a little-endian processor a name
// of eight bytes or more gives them by one load that ends at its end, shifted down past the
// bytes before; a shorter one by two loads that may overlap, the second moved up to where its
// bytes belong (the bytes both hold are the same, so or-ing them keeps them). Elsewhere, one
// byte at a time.
std::uint64_t LastPiece(const char* bytes, std::size_t count, std::size_t before) {
  if constexpr (std::endian::native == std::endian::little) {
    if (before + count >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + count - 8, 8);
      return word >> (8 * (8 - count));
    }
    if (count >= 4) {
      std::uint32_t first;
      std::uint32_t last;
      std::memcpy(&first, bytes, 4);
      std::memcpy(&last, bytes + count - 4, 4);
      return first | std::uint64_t{last} << (8 * (count - 4));
    }
    const auto byte = [&](std::size_t k) {
      return std::uint64_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
    };
    return byte(0) | byte(count / 2) | byte(count - 1);
  }
  std::uint64_t word = 0;
  for (std::size_t k = 0; k < count; ++k) {
    word |= std::uint64_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
  }
  return word;
}

// Eight bytes as one word, the first of them lowest.
std::uint64_t WholePiece(const char* bytes) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, bytes, 8);
  } else {
    for (std::size_t k = 0; k < 8; ++k) {
      word |= std::uint64_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
    }
  }
  return word;
}

// The piece with its letters a to z made upper case, mixed into the key by a multiplication
// and a rotation. A byte b of 0 to 7Fh is a to z where b + (80h - 'a') reaches 80h and
// b + (80h - 'z' - 1) does not; neither sum carries into the next byte, as both stay below
// 100h. Bytes of 80h and more are left out by ~piece. 'q' (71h) gives 90h and 76h, so it gets
// its 20h taken off.
std::uint64_t MixPiece(std::uint64_t key, std::uint64_t piece) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15;
  const std::uint64_t low = piece & ~kHigh;
  const std::uint64_t from_a = low + (0x80 - 'a') * kOnes;
  const std::uint64_t past_z = low + (0x80 - 'z' - 1) * kOnes;
  const std::uint64_t letters = from_a & ~past_z & ~piece & kHigh;
  piece -= letters >> 2;  // 80h >> 2 is 20h, the step from a lower-case letter to its capital
  return std::rotl((key ^ piece) * kMix, 29);
}

constexpr std::uint64_t kKeyStart = 0xCBF29CE484222325;
constexpr std::uint64_t kKeyMix = 0x9E3779B97F4A7C15;

// The key of a name of more than two pieces, a piece at a time: apart, so that the few
// pieces of most names are mixed without the loop's set-up.
[[gnu::noinline]] std::uint64_t KeyOfLongName(std::string_view name) {
  std::uint64_t key = kKeyStart;
  const char* bytes = name.data();
  std::size_t left = name.size();
  for (; left > 8; left -= 8, bytes += 8) key = MixPiece(key, WholePiece(bytes));
  if (left > 0) key = MixPiece(key, LastPiece(bytes, left, name.size() - left));
  return (key ^ name.size()) * kKeyMix;
}

}  // namespace

// The name in upper case, hashed eight bytes at a time: each piece, its letters a to z made
// upper case, is mixed into the key by a multiplication and a rotation, and the length last, so
// that a name and the same name with NUL bytes after it differ. Every entry of a folder is
// keyed when it is read, and every name written is keyed once.
std::uint64_t FolderNames::KeyOf(std::string_view name) {
  const char* bytes = name.data();
  const std::size_t size = name.size();
  if (size > 16) return KeyOfLongName(name);
  // A name of one or two pieces, as nearly every one is, without the loop.
  std::uint64_t key = kKeyStart;
  if (size > 8) {
    key = MixPiece(key, WholePiece(bytes));
    key = MixPiece(key, LastPiece(bytes + 8, size - 8, 8));
  } else if (size > 0) {
    key = MixPiece(key, LastPiece(bytes, size, 0));
  }
  return (key ^ size) * kKeyMix;
}

FolderNames::State FolderNames::StateOf(const struct stat& status) {
  return State{status.st_dev, status.st_ino};
}

std::optional<FolderNames::State> FolderNames::StateOf(const std::string& folder) const {
  const Place place = folders_.AtFolder(folder);
  struct stat status {};
  if (fstatat(place.at, place.path, &status, 0) != 0 || !S_ISDIR(status.st_mode)) {
    return std::nullopt;
  }
  return StateOf(status);
}

std::string FolderNames::WatchPath(const std::string& folder) const {
  const Place place = folders_.AtFolder(folder);
  if (place.at == AT_FDCWD) return place.path;
  std::string path = OpenedFolders::PathOf(place.at);
  if (std::string_view(place.path) != ".") path.append("/").append(place.path);
  return path;
}

const FolderNames::Index* FolderNames::IndexOf(std::string_view folder) const {
  return const_cast<FolderNames*>(this)->IndexOf(folder);
}

bool FolderNames::Watched(std::string_view folder) const {
  const Index* index = IndexOf(folder);
  return index != nullptr && index->watch >= 0;
}

std::optional<std::string> FolderNames::FindIgnoringCase(const std::string& folder,
                                                         std::string_view name,
                                                         const State* known) {
  folder_unread_ = false;
  const std::optional<State> state = known != nullptr ? *known : StateOf(folder);
  if (!state) return std::nullopt;
  if (Index* index = IndexOf(folder); index != nullptr) {
    const bool current = Current(*index, *state);
    if (current && !index->keys.Contains(KeyOf(name))) {
      return std::nullopt;
    }
    // Likely there, or, without a watch, not known either way: a large folder is searched by
    // looking up each way of writing the name's letters, which finds exactly the entries
    // that reading it would, a small one by reading it. A watched folder that changed is
    // read again, so that its index is of use to the next lookup, and so is one read without
    // a watch the first time.
    if (!current && (index->watch >= 0 || index->watch_later)) return ReadFolder(folder, name);
    const auto letters =
        static_cast<std::size_t>(std::count_if(name.begin(), name.end(), IsAsciiLetter));
    if (letters <= kMostLettersToVary &&
        index->keys.size() / kEntriesPerLookup > (std::size_t{1} << letters)) {
      return FindCaseVariant(folders_.AtFolder(folder), name);
    }
  }
  return ReadFolder(folder, name);
}

std::optional<std::string> FolderNames::ReadFolder(const std::string& folder,
                                                   std::string_view name) {
  const Place place = folders_.AtFolder(folder);
  // The first look at a folder answers from what it reads, which needs no watch; a watch
  // costs the run several milliseconds at its end, as the system takes it down. From the
  // second look on, the folder is watched from before its entries are read: a change while
  // they are read is told, and the index is not trusted again.
  const bool first_look = IndexOf(folder) == nullptr;
  const int watch = first_look ? -1 : watch_.Start(WatchPath(folder).c_str());
  OpenFolder open_folder(
      openat(place.at, place.path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (open_folder.descriptor() < 0 || fstat(open_folder.descriptor(), &status) != 0 ||
      !open_folder.StartReading(status)) {
    folder_unread_ = errno == EACCES;
    watch_.Stop(watch);
    return std::nullopt;
  }
  Index index{folder, StateOf(status), {}, watch};
  index.watch_later = first_look && watch_.Possible();
  std::optional<std::string> best;
  bool exact = false;
  // Read to be read again, watched, at the next lookup, the folder's keys would never be
  // asked for: they are not made.
  const bool keyed = !index.watch_later;
  while (const char* entry = open_folder.Next()) {
    const std::string_view entry_name = entry;
    if (keyed) index.keys.Insert(KeyOf(entry_name));
    if (entry_name == name) exact = true;
    if (EqualIgnoringCase(entry_name, name) && (!best || entry_name < *best)) {
      best = std::string(entry_name);
    }
  }
  if (exact) best = std::string(name);
  // A folder reached under another path shares this one's watch, which has just been taken
  // as unchanged: its index, read earlier, is given up.
  if (watch >= 0) {
    std::erase_if(indexes_, [&](Index& other) {
      if (other.watch != watch || other.folder == folder) return false;
      watch_.Stop(other.watch);
      return true;
    });
  }
  if (Index* kept = IndexOf(folder)) {
    watch_.Stop(kept->watch);
    *kept = std::move(index);
  } else {
    if (indexes_.size() == kFoldersKept) {
      watch_.Stop(indexes_.back().watch);
      indexes_.pop_back();
    }
    indexes_.insert(indexes_.begin(), std::move(index));
  }
  return best;
}

bool FolderNames::KnownMissingByKey(Index& index, std::string_view name, std::uint64_t& key) {
  key = KeyOf(name);
  if (!index.keys.Contains(key)) return true;
  try {
    index.last_held.assign(name);
  } catch (const std::bad_alloc&) {
    index.last_held.clear();  // only not kept: the next asking works the key out again
  }
  return false;
}

bool FolderNames::Changed(std::string_view folder) {
  Index* index = IndexOf(folder);
  return index == nullptr || Changed(*index);
}

bool FolderNames::Changed(Index& index) {
  // Reached as "." of a folder the run holds, the path cannot lead elsewhere once it was seen
  // to lead to this folder: a move or removal of the folder is told by its watch.
  if (index.held_changes != folders_.changes()) {
    index.held = std::string_view(folders_.AtFolder(index.folder).path) == ".";
    index.held_changes = folders_.changes();
  }
  const bool held = index.held;
  if (held && index.working) return !watch_.Unchanged(index.watch);
  const std::optional<State> state = StateOf(index.folder);
  const bool current = state && Current(index, *state);
  if (held) index.working = current;
  return !current;
}

std::optional<std::string> FolderNames::OtherSpelling(const std::string& folder,
                                                      std::string_view name, std::string_view own) {
  const Place place = folders_.AtFolder(folder);
  OpenFolder open_folder(
      openat(place.at, place.path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (open_folder.descriptor() < 0 || fstat(open_folder.descriptor(), &status) != 0 ||
      !open_folder.StartReading(status)) {
    return std::nullopt;
  }
  std::optional<std::string> best;
  while (const char* entry = open_folder.Next()) {
    const std::string_view entry_name = entry;
    if (entry_name != own && EqualIgnoringCase(entry_name, name) && (!best || entry_name < *best)) {
      best = std::string(entry_name);
    }
  }
  return best;
}

void FolderNames::WorkingFolderChanged() {
  for (Index& index : indexes_) index.working = false;
}

void FolderNames::Added(std::string_view folder, std::string_view name) {
  if (Index* index = IndexOf(folder); index != nullptr) (void)Added(*index, name, KeyOf(name));
}

bool FolderNames::AddedToChanged(std::string_view folder, std::string_view name,
                                 std::uint64_t key) {
  Index* index = IndexOf(folder);
  if (index == nullptr) return false;  // kept with no watch
  const bool watched = index->watch >= 0;
  // An index given up is no longer there to say the folder is unchanged.
  if (!Added(*index, name, key)) return watched;
  return watched && Changed(*index);
}

bool FolderNames::Added(Index& index, std::string_view name, std::uint64_t key) {
  try {
    index.keys.Insert(key);
    watch_.Made(index.watch, name);
    return true;
  } catch (const std::bad_alloc&) {
    // No memory to take the name in: the folder is read again when it is next searched.
    watch_.Stop(index.watch);
    indexes_.erase(indexes_.begin() + (&index - indexes_.data()));
    return false;
  }
}

bool FolderNames::Current(const Index& index, const State& state) {
  // The folder's times tell nothing here: a change is stamped with a coarse clock, and one
  // made by another program within the same tick as the run's own looks the same. Only the
  // watch tells, and the path must still lead to the folder it watches.
  return state.device == index.state.device && state.inode == index.state.inode &&
         watch_.Unchanged(index.watch);
}

}  // namespace zul
