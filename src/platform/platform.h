#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "platform/terminal_controls.h"

namespace zul {

// What the operating system said about a call, by meaning. The conventions layer decides
// which run-time condition each one becomes; the platform never raises one itself. Every
// call that returns one is nodiscard, in every implementation: no failure goes unread.
enum class OsError : std::uint8_t {
  kNone,
  kFileMissing,       // the last component of the name does not exist
  kPathMissing,       // a directory of the name does not exist, or is a file
  kAccessDenied,      // permissions, or a file that nobody may write (the read-only rule)
  kIsDirectory,       // the name is a directory
  kSharingViolation,  // another program holds the file locked
  kNoHandle,          // no file handle left
  kNoMemory,          // the system has no memory for the call (a mapping, a folder's reading)
  kNoDirectoryEntry,  // no room for a new directory entry
  kNoSpace,           // the disk is full
  kWriteProtected,    // the file system or the disk is read-only
  kBadName,           // the system cannot hold the name in its own form
  // The device failures, as a drive or its driver reports them.
  kUnknownUnit,   // the driver does not know the unit asked for
  kNotReady,      // the drive (or the device) is not ready: no medium in it
  kUnknownMedia,  // the medium is of a type the driver does not know
  kWriteFault,    // the device could not write
  kOutOfPaper,    // a printer is out of paper
  kIo,            // any other failure of the device
};

using Handle = int;

// The system's own number for a failure, kept beside its meaning so that its words can be
// made where a notice shows them (FileSystem::Reason), and nowhere else: errno on POSIX, the
// Windows error on Windows; 0 where nothing failed, or where the system gave no number.
using SystemCode = std::uint32_t;

// The numbers of refusals that no system call made, which a platform gives codes of its
// own: bit 29 set, which no system's number has (Windows leaves that bit to programs for
// their own codes, and errno values are small).
inline constexpr SystemCode kOwnCodes = SystemCode{1} << 29;
// A name found missing as written only, in a folder that may not be read: other spellings of
// it could not be looked for.
inline constexpr SystemCode kUnreadFolder = kOwnCodes | 0x10;

// Results are small and trivially copyable: a call that succeeds costs no text, and one that
// fails carries its meaning and the system's number only.

// What a call that hands back nothing else met.
struct [[nodiscard]] OsStatus {
  OsError error = OsError::kNone;
  SystemCode code = 0;
};

struct [[nodiscard]] OpenResult {
  Handle handle = -1;
  OsError error = OsError::kNone;
  bool made = false;  // OpenForWriting made the file new, so it is empty
  // A disk file's size as it was opened; -1 where the platform does not tell.
  std::int64_t size = -1;
  SystemCode code = 0;
  bool device = false;  // a character device (a terminal, /dev/null) rather than a disk file

  static OpenResult Refused(OsStatus why) { return {-1, why.error, false, -1, why.code}; }
};

struct [[nodiscard]] IoResult {
  std::size_t count = 0;
  OsError error = OsError::kNone;
  // Reading: the read reached the end of the file, so that a read now would give nothing.
  // Never set where the system cannot tell (a pipe, a device): the reader reads on to a count
  // of 0 there.
  bool end = false;
  SystemCode code = 0;

  // A failure after `count` bytes were moved.
  static IoResult Refused(OsStatus why, std::size_t count = 0) {
    return {count, why.error, false, why.code};
  }
};

// Bytes of a file open for reading, seen where the system keeps them rather than copied.
struct [[nodiscard]] ViewResult {
  std::span<const std::byte> bytes;  // empty at the end of the file
  OsError error = OsError::kNone;
  bool viewed = false;  // false: this file is not seen this way, and Read reads it
  SystemCode code = 0;
};

// Copied as bytes wherever they go: none may come to own memory again.
static_assert(std::is_trivially_copyable_v<OsStatus>);
static_assert(std::is_trivially_copyable_v<OpenResult>);
static_assert(std::is_trivially_copyable_v<IoResult>);
static_assert(std::is_trivially_copyable_v<ViewResult>);

enum class Access { kRead, kWrite };

// Where a name leads on this machine, as far as the lookup got.
struct [[nodiscard]] NameResolution {
  std::string host_path;
  OsError error = OsError::kNone;
  SystemCode code = 0;
};

// What a file is, as far as the system tells without opening it.
enum class FileKind {
  kUnknown,  // the platform cannot tell without opening the file
  kMissing,  // no file there (the lookup's error says why)
  kDisk,     // a disk file
  kDirectory,
  kCharacterDevice,  // a terminal, /dev/null, /dev/zero
  kOther,            // a FIFO, a socket, a block device: read until it ends, whenever that is
};

// A file looked at without being opened: what it is, which file it is whatever name leads to
// it, and what its permissions, the file system's read-only flag and the read-only rule (a
// file that nobody may write is read-only for every user, root included) say of opening it.
// For a file that is not there, the folder it would be made in says whether writing may make
// it (its write and search rights for the effective user, the file system's read-only flag).
// What only an opening can meet (a lock another program holds, a FIFO's missing reader, a
// full disk, a folder with no room for a new entry) is not foreseen.
struct [[nodiscard]] FileProbe {
  NameResolution found;  // where the name leads, as Locate finds it
  FileKind kind = FileKind::kUnknown;
  // The file itself, the same for every name that leads to it (a device and an inode); empty
  // where there is no file or the platform cannot tell.
  std::string identity;
  std::int64_t size = -1;  // a disk file's size; -1 otherwise
  // What opening the file for reading, and for writing, would meet: kNone where nothing that
  // can be seen without opening it refuses it; with the system's number for each, the
  // lookup's where the name leads nowhere.
  OsError read_refusal = OsError::kNone;
  SystemCode read_code = 0;
  OsError write_refusal = OsError::kNone;
  SystemCode write_code = 0;
};

// Which of the refusals for permissions a file to be written met, as the system tells it
// after the refusal: the file belongs to another user, nobody may write it (the read-only
// rule), its owner may not write it, or the folder refuses a new file.
struct [[nodiscard]] WriteRefusal {
  enum class Kind {
    kUnknown,  // not a refusal for permissions, or the system cannot tell
    kOwnedByAnother,
    kNobodyMayWrite,
    kOwnerMayNotWrite,
    kFolderRefusesNewFile,
  };
  Kind kind = Kind::kUnknown;
  std::string path;   // the file, or the folder a new file would be made in
  std::string owner;  // of that file or folder
  std::string user;   // the run's own
};

// The run's lock on a folder it writes in, as a try to take it found it.
enum class RunLockOutcome {
  kTaken,          // this run holds it (or it is the run's own, under another name)
  kHeldByAnother,  // another run holds it
  kUnavailable,    // no lock can be had here (no handle left, a folder that may not be read,
                   // a file system without locks): the run goes on without one, and says so
  kNotThere,       // nothing there to lock (no folder, no ZUL.CFG): the run meets it as it is
  kWithoutLocks,   // the platform has no locks at all: nothing to say
};

// A change of the working folder, as the system answered it. The refusal is the C library's
// error code, which words itself (`refusal.message()`): the change goes through the
// standard library on every system.
struct [[nodiscard]] FolderChange {
  bool changed = false;
  std::error_code refusal{};
};
static_assert(std::is_trivially_copyable_v<FolderChange>);

struct CalendarDate {
  int year = 1980;
  int month = 1;
  int day = 1;
};

struct TerminalSize {
  int columns = 80;
  int rows = 25;
};

// The file system the program's names lead into, and nothing more: opening, reading,
// viewing, writing, cutting and closing files, where a name leads and what its file is, the
// working folder and its drive, the locks that keep runs apart, and the machine's processors
// and date. Names are full names as the name rules form them: a drive letter, a colon and a
// path whose separators are "\" or "/". Abstract so that tests can put an in-memory machine,
// with faults on demand, in place of the real one, and the check a layer that keeps what a
// run writes in memory.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file without changing it: kFileMissing when it does not exist.
  virtual OpenResult OpenExisting(std::string_view full_name, Access access) = 0;
  // A handle open for writing: the file as it is where there is one (not `made`, and `size`
  // its old size where the platform tells it), else a new, empty one with normal attributes
  // (`made`). kFileMissing only where the file to be made was lost on its way.
  virtual OpenResult OpenForWriting(std::string_view full_name) = 0;
  // Reads up to into.size() bytes at the file pointer; a count of 0 is the end of the file.
  virtual IoResult Read(Handle handle, std::span<std::byte> into) = 0;
  // Reading without a copy, where the file allows it (a large disk file, say): the next bytes
  // at the file pointer, up to `most`, valid until the next call for the handle or its close.
  // A file is read this way from its first read to its end, or not at all (`viewed` false,
  // nothing changed). Bytes already handed out that the file no longer holds (it shrank
  // under them) give kIo, at the latest when the end is reached or when asked with a `most`
  // of 0, which hands out nothing; they never end the program.
  virtual ViewResult View(Handle handle, std::size_t most) {
    (void)handle;
    (void)most;
    return {};
  }
  // A second way into a file seen through views, for a scan of it in parts: a handle that
  // sees the same file from `at` on (at most its size at the open), with windows and a guard
  // of its own, so that one thread may view it while another views the first handle. Only
  // View and Close are asked of it. -1 with kNone where the file is not seen this way, or no
  // second handle can be had: the file is then read in one part.
  virtual OpenResult ViewFrom(Handle handle, std::int64_t at) {
    (void)handle;
    (void)at;
    return {};
  }
  // Reads up to into.size() bytes at `offset` of a disk file, moving nothing of the handle:
  // a look ahead that leaves the reading where it stands. kIo where it cannot be done.
  virtual IoResult ReadAt(Handle handle, std::int64_t offset, std::span<std::byte> into) {
    (void)handle;
    (void)offset;
    (void)into;
    return {0, OsError::kIo};
  }
  // How many processors the program may keep busy at once: those it may run on, within
  // the processor time it is allowed (a container's quota, say). At least 1.
  virtual unsigned Processors() { return 1; }
  // Writes the bytes at the file pointer; a write of no bytes changes nothing.
  virtual IoResult Write(Handle handle, std::span<const std::byte> bytes) = 0;
  // Cuts the file at the file pointer: the bytes from there on are gone. A character device
  // or a pipe has nothing to cut and is left as it is.
  virtual OsStatus Truncate(Handle handle) = 0;
  // Gives the handle back, whatever the result: a failed close is not tried again.
  virtual OsStatus Close(Handle handle) = 0;
  // Which file the name leads to, found as an opening finds it but without opening it: the
  // host path of the file (kNone); of a folder (kIsDirectory); of the file that writing
  // would make, every folder being there (kFileMissing); or of the folders that are there
  // when one of the path is not (kPathMissing, and the errors a lookup meets on its way).
  virtual NameResolution Locate(std::string_view full_name) = 0;
  // What the name's file is, looked at without opening it. A platform that cannot tell says
  // where the name leads and leaves the rest unknown.
  virtual FileProbe Probe(std::string_view full_name) {
    FileProbe probe;
    probe.found = Locate(full_name);
    return probe;
  }
  // The words for the number a failure came with, as a notice shows them: the system's own
  // ("No such file or directory"), without a line end; "" for 0. Asked only where a notice
  // is written, so that no result ever carries text.
  virtual std::string Reason(SystemCode code) = 0;
  // Which refusal for permissions opening the name's file for writing met, with the number
  // it came with; asked only where a notice is written. A platform that cannot tell says
  // kUnknown.
  virtual WriteRefusal ExplainWriteRefusal(std::string_view full_name, SystemCode code) {
    (void)full_name;
    (void)code;
    return {};
  }

  // The current drive letter, upper case.
  virtual char CurrentDrive() = 0;
  // Makes the folder the working one: named as the system names it (a command line's host
  // path, relative to the working folder or in full), in the program's bytes. Every name and
  // CurrentDirectory follow it from then on, whenever it is made.
  virtual FolderChange ChangeWorkingFolder(std::string_view folder) = 0;
  // The drive's current directory as DOS reports it: no drive, no leading separator,
  // "\" between components ("" at the root). Nothing for a drive that does not exist. What it
  // views is the platform's own, good until the next call: every relative name asks.
  virtual std::optional<std::string_view> CurrentDirectory(char drive) = 0;

  // One run at a time in each folder a run writes in: its lock taken without waiting, and
  // held until ReleaseRunLock. Every run that writes in a folder takes the same lock for it,
  // whatever its rights there. The working folder's, by the full name of the configuration
  // the run is about to read there. A platform without locks has none to take.
  virtual RunLockOutcome TakeRunLock(std::string_view configuration) {
    (void)configuration;
    return RunLockOutcome::kWithoutLocks;
  }
  // The folder that holds the file named, where the run will write beyond its working folder
  // (its headers): opened once, now that the configuration is read, so that every later name
  // in it is reached through what the run holds, and its lock taken. A folder that is the
  // working one under another name is the run's own.
  virtual RunLockOutcome TakeFolderLock(std::string_view full_name) {
    (void)full_name;
    return RunLockOutcome::kWithoutLocks;
  }
  // The run's files are all closed: every lock taken goes.
  virtual void ReleaseRunLock() {}
  // Whether a run holds the working folder's lock now, or that of the folder holding the file
  // named, asked without taking it from it.
  virtual bool RunLockHeld(std::string_view configuration) {
    (void)configuration;
    return false;
  }
  virtual bool FolderLockHeld(std::string_view full_name) {
    (void)full_name;
    return false;
  }

  // The day, by the machine's clock.
  virtual CalendarDate Today() = 0;
};

// The console a run is watched on, and nothing more: standard input and output and what
// they are, standard error, the terminal and its size, the key prompt, and what gives the
// terminal back should a signal end the program.
// Where standard output keeps the console's bytes, for a console that adds them there itself:
// the first `used` of the `size` bytes at `bytes` are kept. Bytes are added after them and
// then counted in `used`, which WriteOutKept sets back to 0.
struct KeptRoom {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::atomic<std::size_t>* used = nullptr;
};

class StandardStreams {
 public:
  virtual ~StandardStreams() = default;

  // Standard input and output: what they are, and the bytes of the console.
  virtual bool StandardInputIsTerminal() = 0;
  virtual bool StandardOutputIsTerminal() = 0;
  virtual void WriteStandardOutput(std::string_view bytes) = 0;
  // Console bytes for standard output that need not be seen at once: where standard output
  // is not a terminal, they may be kept and handed on together, before the next write to
  // either stream, before a wait, at the end of the run and as a signal ends it. By default
  // they go at once.
  virtual void KeepStandardOutput(std::string_view bytes) { WriteStandardOutput(bytes); }
  // What is kept for standard output is written out now.
  virtual void WriteOutKept() {}
  // The room of what KeepStandardOutput keeps, for the console to add to directly; none where
  // the bytes are not kept.
  virtual const KeptRoom* StandardOutputRoom() { return nullptr; }
  // The notices a run gives once it has ended, apart from its console.
  virtual void WriteStandardError(std::string_view bytes) = 0;
  virtual TerminalSize TerminalDimensions() = 0;
  // How to draw on the terminal on standard output, asked only when it is one: nothing when
  // it takes plain text alone (no TERM, "dumb", or a description without cursor addressing
  // or a scroll region). The controls live as long as the platform.
  virtual const TerminalControls* TerminalScreen() = 0;

  // The key prompt: a short pause, then every key typed so far is dropped and one key is
  // read without echo. Returns without waiting when standard input has ended.
  virtual void PauseBriefly() = 0;
  virtual void WaitForKey() = 0;

  // Bytes that give the terminal back (its whole screen to scroll, its default rendition):
  // written to standard output should a signal end the program before the run's own end does.
  virtual void SetSignalRestore(std::string_view bytes) = 0;
};

// Both seams as one machine gives them: the system's own platform, or a test's.
class Platform : public FileSystem, public StandardStreams {};

}  // namespace zul
