#include "platform/posix/watch_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

namespace zul {
namespace {

// A file written (each write, and its close after writing), made, moved in or out, removed;
// the folder itself moved or removed. Reads and openings are of no interest: the run reads
// every listing.
constexpr std::uint32_t kChanges = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                   IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// The file systems whose every change goes through this machine, by their statfs magic:
// ext2/3/4, xfs, btrfs, tmpfs, f2fs. Elsewhere (NFS, SMB, FUSE...) another machine's write
// is never told, so the folder is looked at instead.
constexpr std::uint32_t kLocalFileSystems[] = {0xEF53, 0x58465342, 0x9123683E, 0x01021994,
                                               0xF2F52010};

// The signals that stop the watch. They are let in only while it waits, so a handler never
// breaks into anything else.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void NoteStop(int signal) { stop_signal = signal; }

std::string Reason(int error) { return std::strerror(error); }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

PosixWatchSystem::PosixWatchSystem() {
  sigset_t stops;
  sigemptyset(&stops);
  struct sigaction action {};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  for (const int signal : kStopSignals) {
    sigaddset(&stops, signal);
    sigaddset(&action.sa_mask, signal);
  }
  sigprocmask(SIG_BLOCK, &stops, nullptr);
  for (const int signal : kStopSignals) sigaction(signal, &action, nullptr);
  // A log reader that went away is an error of the write, not the end of the watch.
  std::signal(SIGPIPE, SIG_IGN);

  instance_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (instance_ < 0) instance_reason_ = Reason(errno);
}

PosixWatchSystem::~PosixWatchSystem() {
  if (instance_ >= 0) close(instance_);
  if (output_ >= 0) close(output_);
  if (errors_ >= 0) close(errors_);
}

WatchSystem::Time PosixWatchSystem::Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Time(static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

WatchSystem::LocalTime PosixWatchSystem::LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

bool PosixWatchSystem::OutputIsJournal() {
  // The journal names the stream it gives a service as "device:inode"; a variable inherited
  // by a program whose output went elsewhere does not match it.
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  struct stat output {};
  if (fstat(STDOUT_FILENO, &output) != 0) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  return device == output.st_dev && inode == output.st_ino;
}

WatchSystem::Watch PosixWatchSystem::WatchFolder(const std::string& folder) {
  if (instance_ < 0) return {-1, false, instance_reason_};
  struct statfs system {};
  if (statfs(folder.c_str(), &system) != 0) return {-1, false, Reason(errno)};
  const auto type = static_cast<std::uint32_t>(system.f_type);
  const bool local = std::find(std::begin(kLocalFileSystems), std::end(kLocalFileSystems), type) !=
                     std::end(kLocalFileSystems);
  const int watch = inotify_add_watch(instance_, folder.c_str(), kChanges | IN_ONLYDIR);
  if (watch < 0) return {-1, false, Reason(errno)};
  return {watch, local, {}};
}

void PosixWatchSystem::Unwatch(int watch) {
  if (instance_ >= 0 && watch >= 0) (void)inotify_rm_watch(instance_, watch);
}

std::optional<std::vector<WatchSystem::Entry>> PosixWatchSystem::ReadFolder(
    const std::string& folder) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return std::nullopt;
  std::vector<Entry> entries;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    Entry seen;
    seen.name = name;
    struct stat file {};
    // Through a link to its file: a listing that is a link changes when its target does.
    if (fstatat(dirfd(listing), entry->d_name, &file, 0) == 0) {
      seen.file = file.st_ino;
      seen.size = file.st_size;
      seen.modified =
          static_cast<std::int64_t>(file.st_mtim.tv_sec) * 1000000000 + file.st_mtim.tv_nsec;
      seen.status_changed =
          static_cast<std::int64_t>(file.st_ctim.tv_sec) * 1000000000 + file.st_ctim.tv_nsec;
    }
    entries.push_back(std::move(seen));
  }
  closedir(listing);
  return entries;
}

std::optional<std::string> PosixWatchSystem::LinkTarget(const std::string& path) {
  struct stat link {};
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string target = resolved;
  std::free(resolved);
  return target;
}

bool PosixWatchSystem::FolderExists(const std::string& path) {
  struct stat folder {};
  return stat(path.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
}

std::optional<std::string> PosixWatchSystem::ProgramBeside(const std::vector<std::string>& names) {
  char own[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", own, sizeof own - 1);
  if (n <= 0) return std::nullopt;
  const std::string folder = FolderOf(std::string(own, static_cast<std::size_t>(n)));
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat program {};
    if (stat(path.c_str(), &program) == 0 && S_ISREG(program.st_mode) &&
        access(path.c_str(), X_OK) == 0) {
      return path;
    }
  }
  return std::nullopt;
}

WatchSystem::Start PosixWatchSystem::StartProgram(const std::string& path) {
  int output[2];
  int errors[2];
  if (pipe2(output, O_CLOEXEC) != 0) return {false, Reason(errno)};
  if (pipe2(errors, O_CLOEXEC) != 0) {
    const int error = errno;
    close(output[0]);
    close(output[1]);
    return {false, Reason(error)};
  }
  // The watch's ends never block it: a wait reads what has come, then waits again.
  fcntl(output[0], F_SETFL, O_NONBLOCK);
  fcntl(errors[0], F_SETFL, O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // No run ever waits for a key: its input has ended before it starts.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The run starts as from a shell: no signal held or ignored that the watch holds or
  // ignores. In a process group of its own, so that a terminal's Ctrl-C reaches the watch
  // alone, which passes it on once.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : kStopSignals) sigaddset(&defaults, signal);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(
      &attributes,
      static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t child = -1;
  const int error = posix_spawn(&child, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(output[1]);
  close(errors[1]);
  if (error != 0) {
    close(output[0]);
    close(errors[0]);
    return {false, Reason(error)};
  }
  program_ = child;
  output_ = output[0];
  errors_ = errors[0];
  return {true, {}};
}

void PosixWatchSystem::PassStop(int signal) {
  if (program_ > 0) (void)kill(program_, signal);
}

void PosixWatchSystem::TakeOutput(int& pipe, std::string& into) {
  char buffer[65536];
  while (true) {
    const ssize_t n = read(pipe, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      if (static_cast<std::size_t>(n) < sizeof buffer) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    close(pipe);  // its end, or a failure that leaves nothing more to read
    pipe = -1;
    return;
  }
}

void PosixWatchSystem::TakeEvents(Wakeup& wakeup) {
  alignas(inotify_event) char buffer[65536];
  while (true) {
    const ssize_t n = read(instance_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0 || errno != EAGAIN) wakeup.events_lost = true;
      return;
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* const name = buffer + at + sizeof event;
      at += sizeof event + event.len;
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        wakeup.events_lost = true;
        continue;
      }
      Event told;
      told.watch = event.wd;
      if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
        told.folder_gone = true;
      } else if (event.len > 0) {
        told.name = std::string(name, strnlen(name, event.len));
      }
      wakeup.events.push_back(std::move(told));
    }
  }
}

WatchSystem::Wakeup PosixWatchSystem::Wait(std::optional<Time> until, bool take_events) {
  Wakeup wakeup;
  sigset_t waiting;
  sigprocmask(SIG_SETMASK, nullptr, &waiting);
  for (const int signal : kStopSignals) sigdelset(&waiting, signal);
  while (true) {
    pollfd watched[3];
    nfds_t count = 0;
    if (take_events && instance_ >= 0) watched[count++] = {instance_, POLLIN, 0};
    if (output_ >= 0) watched[count++] = {output_, POLLIN, 0};
    if (errors_ >= 0) watched[count++] = {errors_, POLLIN, 0};
    timespec timeout{};
    timespec* limit = nullptr;
    if (until) {
      const std::int64_t left = std::max<std::int64_t>(0, (*until - Now()).count());
      timeout.tv_sec = static_cast<time_t>(left / 1000);
      timeout.tv_nsec = static_cast<long>(left % 1000) * 1000000;
      limit = &timeout;
    }
    const int ready = ppoll(watched, count, limit, &waiting);
    if (ready < 0 && errno != EINTR) return wakeup;
    if (stop_signal != 0) {
      wakeup.stop = stop_signal;
      stop_signal = 0;
    }
    for (nfds_t k = 0; ready > 0 && k < count; ++k) {
      if (watched[k].revents == 0) continue;
      if (watched[k].fd == instance_) {
        TakeEvents(wakeup);
      } else if (watched[k].fd == output_) {
        TakeOutput(output_, wakeup.output);
      } else if (watched[k].fd == errors_) {
        TakeOutput(errors_, wakeup.errors);
      }
    }
    if (program_ > 0 && output_ < 0 && errors_ < 0) {
      // Both outputs have ended: the program is ending, if it has not already.
      int status = 0;
      pid_t got = 0;
      do {
        got = waitpid(program_, &status, 0);
      } while (got < 0 && errno == EINTR);
      program_ = -1;
      wakeup.ended = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
      wakeup.ended_by = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    const bool something = !wakeup.events.empty() || wakeup.events_lost || wakeup.stop != 0 ||
                           !wakeup.output.empty() || !wakeup.errors.empty() || wakeup.ended;
    if (something || ready == 0) return wakeup;
  }
}

}  // namespace zul
