#include "companion/watch_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "companion/change_settling.h"
#include "companion/standard_error.h"
#include "companion/watch_log.h"
#include "companion/watch_targets.h"
#include "conventions/file_name.h"
#include "conventions/run_time_condition.h"
#include "generator/configuration.h"
#include "platform/host_names.h"
#include "platform/standard_stream.h"

namespace zul {
namespace {

using Time = WatchSystem::Time;

std::string TwoDigits(int n) {
  return std::string(1, char('0' + n / 10 % 10)) + char('0' + n % 10);
}

std::string SecondsText(Time settle) {
  const auto ms = settle.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

// A folder the watch follows, and how.
struct Followed {
  WatchedFolder folder;
  int watch = -1;  // -1: looked at every settle time instead
  std::string untrusted_reason;
  std::vector<WatchSystem::Entry> seen;  // what matters of it as last looked at
};

// ZUL.CFG's full name in the working folder, as a run there names it; "" where the name rules
// refuse it, as a run there would too.
std::string ConfigurationFullName(FileSystem& platform) {
  try {
    return ExpandFileName(kConfigurationFileName, platform).full_name;
  } catch (const RunTimeCondition&) {
    return {};
  }
}

class WatchSession {
 public:
  WatchSession(const WatchRequest& request, Platform& platform, WatchSystem& system,
               std::string folder, std::string program, std::FILE* log)
      : request_(request),
        platform_(platform),
        system_(system),
        folder_(std::move(folder)),
        program_(std::move(program)),
        log_(log),
        journal_(system.OutputIsJournal()),
        settling_(request.settle) {}

  int Run(const WatchTargets& first);

 private:
  void Log(const std::string& line, const std::vector<std::string>& continued = {});
  void Follow(const WatchTargets& targets);
  std::vector<WatchSystem::Entry> Look(const WatchedFolder& folder);
  std::vector<WatchSystem::Entry> Rebase(const Followed& followed, const WatchedFolder& folder);
  void TakeEvents(const WatchSystem::Wakeup& wakeup);
  void LookAgain();
  void Refresh(std::string_view why);
  void StartRun();
  void EndRun(RunEnd end);
  std::optional<Time> NextDeadline() const;
  // Some folder is looked at every settle time: not trusted, or not there.
  bool Looking() const;

  const WatchRequest& request_;
  Platform& platform_;
  WatchSystem& system_;
  const std::string folder_;
  const std::string program_;
  std::FILE* log_;
  const bool journal_;
  bool log_failed_ = false;

  ChangeSettling settling_;
  std::vector<Followed> followed_;
  std::vector<std::string> missing_;  // listings whose folder is not there
  bool folder_missing_ = false;
  bool refresh_due_ = false;
  Time next_look_{};

  bool running_ = false;
  std::vector<std::string> run_changes_;
  std::string run_output_;
  std::string run_errors_;
  bool waiting_for_lock_ = false;  // told once in the log while another run holds the folder
  int stopping_ = 0;               // the stop signal, once one has come
};

void WatchSession::Log(const std::string& line, const std::vector<std::string>& continued) {
  std::string text;
  if (!journal_) {
    const WatchSystem::LocalTime t = system_.LocalNow();
    text = std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + " " +
           TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second) + " ";
  }
  text += ShownText(line) + "\n";
  for (const std::string& more : continued) text += "  " + ShownText(more) + "\n";
  if (log_failed_) return;
  if (!WriteStandardStream(log_, text) || std::fflush(log_) != 0) {
    log_failed_ = true;
    ReportProblem(std::string("watch: standard output: ") + std::strerror(errno));
  }
}

// A folder's entries in the order two looks at it are compared in.
void SortByName(std::vector<WatchSystem::Entry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
}

std::vector<WatchSystem::Entry> WatchSession::Look(const WatchedFolder& folder) {
  std::vector<WatchSystem::Entry> matter;
  if (const auto entries = system_.ReadFolder(folder.path)) {
    for (const WatchSystem::Entry& entry : *entries) {
      if (folder.names.count(MatchedName(entry.name)) != 0) {
        matter.push_back(entry);
      }
    }
  }
  SortByName(matter);
  return matter;
}

// What a looked-at folder is compared with once the names it matters for may have changed:
// the names followed before keep what was last seen of them, so that a change made during a
// run, or between its end and this, is still a change at the next look; only the names new
// to it are taken as they are now.
std::vector<WatchSystem::Entry> WatchSession::Rebase(const Followed& followed,
                                                     const WatchedFolder& folder) {
  std::vector<WatchSystem::Entry> seen;
  for (const WatchSystem::Entry& entry : followed.seen) {
    if (folder.names.count(MatchedName(entry.name)) != 0) seen.push_back(entry);
  }
  for (const WatchSystem::Entry& entry : Look(folder)) {
    if (followed.folder.names.count(MatchedName(entry.name)) == 0) seen.push_back(entry);
  }
  SortByName(seen);
  return seen;
}

// Watches every folder the targets name, keeping the watches and looks of those followed
// already; drops those no longer named.
void WatchSession::Follow(const WatchTargets& targets) {
  std::vector<Followed> now;
  for (const WatchedFolder& folder : targets.folders) {
    const auto known = std::find_if(followed_.begin(), followed_.end(), [&](const Followed& f) {
      return f.folder.path == folder.path;
    });
    Followed followed;
    if (known != followed_.end()) {
      followed = std::move(*known);
      followed_.erase(known);
      if (followed.watch < 0) followed.seen = Rebase(followed, folder);
      followed.folder = folder;
    } else {
      followed.folder = folder;
      const WatchSystem::Watch watch = system_.WatchFolder(folder.path);
      if (watch.id >= 0 && watch.trusted) {
        followed.watch = watch.id;
      } else {
        if (watch.id >= 0) system_.Unwatch(watch.id);
        followed.untrusted_reason = watch.id >= 0
                                        ? "its file system may change without this machine telling"
                                        : "it cannot be watched: " + watch.reason;
        followed.seen = Look(folder);
      }
    }
    now.push_back(std::move(followed));
  }
  for (const Followed& gone : followed_) {
    if (gone.watch >= 0 && std::none_of(now.begin(), now.end(),
                                        [&](const Followed& f) { return f.watch == gone.watch; })) {
      system_.Unwatch(gone.watch);
    }
  }
  followed_ = std::move(now);
  missing_ = targets.missing;
  folder_missing_ = !targets.folder_found;
}

void WatchSession::Refresh(std::string_view why) {
  refresh_due_ = false;
  const bool was_missing = folder_missing_;
  const std::vector<std::string> missing_before = missing_;
  const WatchTargets targets = FindWatchTargets(platform_, system_, folder_);
  if (!targets.folder_found) {
    if (!was_missing) {
      Log(folder_ + ": the folder is not there; looking for it every " +
          SecondsText(request_.settle));
    }
    for (Followed& followed : followed_) {
      if (followed.watch >= 0) system_.Unwatch(followed.watch);
    }
    followed_.clear();
    folder_missing_ = true;
    return;
  }
  Follow(targets);
  if (was_missing) {
    Log(folder_ + ": the folder is there again; watching it");
    settling_.Note(system_.Now(), "the folder made again");
  } else if (!why.empty()) {
    settling_.Note(system_.Now(), std::string(why));
  }
  // Told once for all the listings of a folder, however many they are.
  const std::set<std::string> before(missing_before.begin(), missing_before.end());
  const std::set<std::string> now(missing_.begin(), missing_.end());
  std::vector<std::string> back;
  std::vector<std::string> gone;
  for (const std::string& listing : missing_before) {
    if (now.count(listing) == 0) back.push_back(listing);
  }
  for (const std::string& listing : missing_) {
    if (before.count(listing) == 0) gone.push_back(listing);
  }
  if (!back.empty()) {
    Log(folder_ + ": the folder of " + ChangesText(back) + " is there again; watching it");
    settling_.Note(system_.Now(), "a listing's folder made again");
  }
  if (!gone.empty()) {
    Log(folder_ + ": the folder of " + ChangesText(gone) + " is not there; looking for it every " +
        SecondsText(request_.settle));
  }
}

void WatchSession::TakeEvents(const WatchSystem::Wakeup& wakeup) {
  const Time now = system_.Now();
  if (wakeup.events_lost) settling_.Note(now, "changes lost in an overflow");
  for (const WatchSystem::Event& event : wakeup.events) {
    for (Followed& followed : followed_) {
      if (followed.watch != event.watch) continue;
      if (event.folder_gone) {
        Log(followed.folder.path +
            ": the folder was moved or removed; watching it again by its name");
        followed.watch = -1;  // its watch has ended with it
        system_.Unwatch(event.watch);
        followed.folder.path.clear();  // made anew by the refresh
        settling_.Note(now, "a folder moved or removed");
        refresh_due_ = true;
        continue;
      }
      const std::string name = MatchedName(event.name);
      if (followed.folder.names.count(name) == 0) {
        continue;  // a header, COUNT, anything but a listing or ZUL.CFG
      }
      settling_.Note(now, event.name + " changed");
      // Another set of names to watch, perhaps.
      if (name == "ZUL.CFG" && followed.folder.path == folder_) refresh_due_ = true;
    }
  }
}

void WatchSession::LookAgain() {
  const Time now = system_.Now();
  next_look_ = now + request_.settle;
  if (folder_missing_ || !missing_.empty()) {
    Refresh({});
    if (folder_missing_) return;
  }
  for (Followed& followed : followed_) {
    if (followed.watch >= 0) continue;
    std::vector<WatchSystem::Entry> seen = Look(followed.folder);
    if (seen == followed.seen) continue;
    // Each name that came, went or changed.
    for (const auto* from : {&seen, &followed.seen}) {
      const auto* other = from == &seen ? &followed.seen : &seen;
      for (const WatchSystem::Entry& entry : *from) {
        if (std::find(other->begin(), other->end(), entry) == other->end()) {
          settling_.Note(now, entry.name + " changed");
          if (MatchedName(entry.name) == "ZUL.CFG") refresh_due_ = true;
        }
      }
    }
    followed.seen = std::move(seen);
  }
}

void WatchSession::StartRun() {
  run_changes_ = settling_.Take();
  run_output_.clear();
  run_errors_.clear();
  // By the folder's name: should it have been made again, the run is in the new one.
  if (!platform_.ChangeWorkingFolder(folder_).changed) {
    settling_.Again(system_.Now(), std::move(run_changes_));
    refresh_due_ = true;
    return;
  }
  const WatchSystem::Start start = system_.StartProgram(program_);
  if (!start.started) {
    Log(folder_ + ": " + ChangesText(run_changes_) + ": " + program_ +
        " could not be started: " + start.reason);
    return;
  }
  running_ = true;
}

void WatchSession::EndRun(RunEnd end) {
  running_ = false;
  const RunOutput output = ReadRunOutput(run_output_, run_errors_);
  // Another run (the nightly one, a sysop's) holds the folder: this run did nothing, and is
  // made once that one is done. A read-only disk's 70 is a failure like any other.
  if (stopping_ == 0 && end.signal == 0 && end.status == 70 &&
      (MetAnotherRun(output) || platform_.RunLockHeld(ConfigurationFullName(platform_)))) {
    if (!waiting_for_lock_) {
      Log(folder_ + ": " + ChangesText(run_changes_) +
          ": another run is working in this folder; trying again every " +
          SecondsText(request_.settle));
    }
    waiting_for_lock_ = true;
    settling_.Again(system_.Now(), std::move(run_changes_));
    return;
  }
  waiting_for_lock_ = false;
  Log(RunLine(folder_, ChangesText(run_changes_), output, end), output.notices);
  if (stopping_ == 0) refresh_due_ = true;
}

std::optional<Time> WatchSession::NextDeadline() const {
  std::optional<Time> next;
  // No run while the folder is not there: only the next look for it is waited for.
  if (settling_.Pending() && !running_ && !folder_missing_) next = settling_.Due();
  if (Looking() && (!next || next_look_ < *next)) next = next_look_;
  return next;
}

bool WatchSession::Looking() const {
  return folder_missing_ || !missing_.empty() ||
         std::any_of(followed_.begin(), followed_.end(),
                     [](const Followed& f) { return f.watch < 0; });
}

int WatchSession::Run(const WatchTargets& first) {
  Follow(first);
  std::string start = "watching " + folder_ + ": ZUL.CFG and " + std::to_string(first.listings) +
                      (first.listings == 1 ? " listing" : " listings") + " in " +
                      std::to_string(followed_.size()) +
                      (followed_.size() == 1 ? " folder" : " folders") + ", settle time " +
                      SecondsText(request_.settle) + ", running " + program_;
  Log(start);
  for (const Followed& followed : followed_) {
    if (followed.watch < 0) {
      Log(followed.folder.path + ": looked at every " + SecondsText(request_.settle) + ", as " +
          followed.untrusted_reason);
    }
  }
  if (!missing_.empty()) {
    Log(folder_ + ": the folder of " + ChangesText(missing_) +
        " is not there; looking for it every " + SecondsText(request_.settle));
  }
  next_look_ = system_.Now() + request_.settle;
  settling_.Note(system_.Now(), "start");

  while (true) {
    if (log_failed_ && !running_) return kWatchLogUnwritable;
    if (!running_ && stopping_ == 0) {
      if (refresh_due_) Refresh({});
      if (settling_.Pending() && settling_.Due() <= system_.Now() && !folder_missing_) {
        StartRun();
        continue;
      }
    }
    if (!running_ && stopping_ != 0) {
      Log("stopped watching " + folder_ + " (" + SignalName(stopping_) + ")");
      return log_failed_ ? kWatchLogUnwritable : kWatchStopped;
    }
    const WatchSystem::Wakeup wakeup = system_.Wait(NextDeadline(), !running_);
    run_output_ += wakeup.output;
    run_errors_ += wakeup.errors;
    if (!wakeup.events.empty() || wakeup.events_lost) TakeEvents(wakeup);
    if (wakeup.stop != 0 && stopping_ == 0) {
      stopping_ = wakeup.stop;
      // The run finishes the file it is writing, held from its end by its own signals.
      if (running_) system_.PassStop(wakeup.stop);
    }
    if (wakeup.ended) EndRun(RunEnd{*wakeup.ended, wakeup.ended_by});
    if (!running_ && stopping_ == 0 && Looking() && system_.Now() >= next_look_) LookAgain();
  }
}

}  // namespace

int RunWatch(const WatchRequest& request, Platform& platform, WatchSystem& system,
             const std::vector<std::string>& programs, std::FILE* log) {
  if (request.folder) {
    const FolderChange change = platform.ChangeWorkingFolder(*request.folder);
    if (!change.changed) {
      ReportProblem("watch: -C " + *request.folder + ": " + change.refusal.message());
      return kWatchFolderUnusable;
    }
  }
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  if (error) {
    ReportProblem("watch: the working folder: " + error.message());
    return kWatchFolderUnusable;
  }
  const std::string folder = NameOfHostPath(here);

  const std::optional<std::string> program = system.ProgramBeside(programs);
  if (!program) {
    ReportProblem("watch: no " + std::string(request.zul70x ? "ZUL70X" : "ZUL70") +
                  " beside zul to run");
    return kWatchNoProgram;
  }

  const WatchTargets targets = FindWatchTargets(platform, system, folder);
  if (!targets.folder_found || !system.ReadFolder(folder)) {
    ReportProblem("watch: " + folder + ": the folder cannot be read");
    return kWatchFolderUnusable;
  }
  if (!targets.configuration_found) {
    ReportProblem("watch: " + folder + ": no " + std::string("ZUL.CFG") + " to read (" +
                  targets.configuration_problem + ")");
    return kWatchNoConfiguration;
  }
  WatchSession session(request, platform, system, folder, *program, log);
  return session.Run(targets);
}

}  // namespace zul
