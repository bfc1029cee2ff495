// The dry-run layer over the in-memory machine: a run through it must leave every file of
// the machine as it was, ask it for no create, write or cut, and keep in memory exactly the
// files the same run makes when it runs on the machine itself.

#include "platform/dry_run_file_system.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "companion/kept_streams.h"
#include "fake_platform.h"
#include "generator/program.h"
#include "generator_fixture.h"
#include "test_support.h"

namespace zul {
namespace {

using testing::Entry;
using testing::Lines;
using testing::ShownWhole;

std::span<const std::byte> Bytes(std::string_view text) { return std::as_bytes(std::span(text)); }

std::string ReadAll(FileSystem& platform, Handle handle) {
  std::string text;
  std::byte chunk[4];  // small, so that reads resume where the last one stopped
  for (IoResult read = platform.Read(handle, chunk); read.count > 0;
       read = platform.Read(handle, chunk)) {
    text.append(reinterpret_cast<const char*>(chunk), read.count);
  }
  return text;
}

// The calls that change a file, which the machine below must never see.
std::vector<std::string> Changes(const std::vector<std::string>& log) {
  std::vector<std::string> changes;
  for (const auto& call : log) {
    if (call.starts_with("create ") || call.starts_with("write ") || call.starts_with("cut ")) {
      changes.push_back(call);
    }
  }
  return changes;
}

// Two runs, one on a machine with its output redirected and one through the layer over a
// copy of it that is a terminal, whose user would be asked for a key after a failure.
TEST(DryRunFileSystem, ARunThroughItKeepsInMemoryWhatTheRunMakesOnDisk) {
  const auto arrange = [](FakePlatform& fake, bool third_listing) {
    fake.AddFile("ZUL.CFG", testing::ThreeDirectoryConfig());
    fake.AddFile("DIR1", Lines({Entry("A.ZIP", "1000"), Entry("B.ZIP", "2500")}));
    fake.AddFile("DIR2", Lines({Entry("C.ZIP", "70000")}));
    if (third_listing) fake.AddFile("DIR3", "");
    // An older, longer header and COUNT: the run cuts them before it writes.
    fake.AddFile("DIR2.HED", std::string(2000, '~'));
    fake.AddFile("COUNT", "old\r\nlonger than what the run writes\r\n");
  };
  for (const bool third_listing : {true, false}) {
    SCOPED_TRACE(third_listing ? "the whole run" : "a run that stops at DIR3");
    FakePlatform direct;
    arrange(direct, third_listing);
    FakePlatform below;
    arrange(below, third_listing);
    below.SetTerminal(true, true, {80, 25});
    const std::map<std::string, std::string> before = below.Files();
    DryRunFileSystem dry(below);
    KeptStreams streams;

    const int status = RunProgram(direct, kZul70);
    ASSERT_EQ(status, third_listing ? 0 : 53);
    EXPECT_EQ(RunProgram(dry, streams, kZul70), status);

    EXPECT_EQ(below.Files(), before);
    EXPECT_EQ(Changes(below.Log()), std::vector<std::string>{});
    // Not even opened for writing to ask: the probe tells what an opening would meet.
    for (const auto& call : below.Log()) EXPECT_FALSE(call.starts_with("open-write")) << call;
    for (const auto& [name, bytes] : direct.Files()) {
      const DryRunFileSystem::MemoryFile* kept = dry.Written(name);
      if (before.contains(name) && before.at(name) == bytes) {
        EXPECT_EQ(kept, nullptr) << name << " was not the run's to write";
      } else {
        ASSERT_NE(kept, nullptr) << name;
        EXPECT_EQ(ShownWhole(kept->bytes), ShownWhole(bytes)) << name;
        EXPECT_EQ(kept->made, !before.contains(name)) << name;
      }
    }
    // The run's console and notices are kept as a redirected run writes them, and the
    // terminal below is not the run's: nothing was drawn on it and no key was awaited.
    EXPECT_EQ(ShownWhole(streams.standard_output()), ShownWhole(direct.Output()));
    std::string notices;
    for (const auto& notice : streams.notices()) notices += notice;
    EXPECT_EQ(notices, direct.Errors());
    EXPECT_EQ(below.Output(), "");
    EXPECT_EQ(below.Errors(), "");
    EXPECT_EQ(below.KeyWaits(), 0);
    EXPECT_EQ(dry.OpenHandles(), 0);
    EXPECT_EQ(below.OpenHandles(), 0);
  }
}

// The machine's probes, counted by name.
class ProbeCounter final : public ForwardingFileSystem {
 public:
  explicit ProbeCounter(FileSystem& below) : ForwardingFileSystem(below) {}
  FileProbe Probe(std::string_view full_name) override {
    ++probes[std::string(full_name)];
    return ForwardingFileSystem::Probe(full_name);
  }
  std::map<std::string, int> probes;
};

// A probe is several system calls, on every one of thousands of names: the layer probes a
// name once for each opening, a create of a new file included, and never to tell where a
// name leads.
TEST(DryRunFileSystem, ProbesEachNameOncePerOpening) {
  FakePlatform below;
  below.AddFile("ZUL.CFG", testing::ThreeDirectoryConfig());
  for (const char* listing : {"DIR1", "DIR2", "DIR3"}) {
    below.AddFile(listing, Lines({Entry("A.ZIP", "1000")}));
  }
  below.AddFile("DIR2.HED", "an older header");
  ProbeCounter counter(below);
  DryRunFileSystem dry(counter);
  ASSERT_EQ(RunProgram(dry, below, kZul70), 0);
  const std::map<std::string, int> expected = {
      {"C:\\WORK\\ZUL.CFG", 1},  {"C:\\WORK\\DIR1", 1},     {"C:\\WORK\\DIR2", 1},
      {"C:\\WORK\\DIR3", 1},     {"C:\\WORK\\COUNT", 6},    {"C:\\WORK\\DIR1.HED", 1},
      {"C:\\WORK\\DIR2.HED", 1}, {"C:\\WORK\\DIR3.HED", 1},
  };
  EXPECT_EQ(counter.probes, expected);

  counter.probes.clear();
  EXPECT_EQ(dry.Locate("C:\\WORK\\DIR1.HED").error, OsError::kNone);  // made in memory
  EXPECT_EQ(dry.Locate("C:\\WORK\\DIR2.HED").error, OsError::kNone);  // on disk
  EXPECT_EQ(dry.Locate("C:\\WORK\\DIR4.HED").error, OsError::kFileMissing);
  EXPECT_EQ(counter.probes, (std::map<std::string, int>{}));
}

TEST(DryRunFileSystem, WritesCutsAndCreatesAreKeptAndReadBack) {
  FakePlatform below;
  below.AddFile("OLD", "0123456789");
  below.AddFile("READ.ME", "as it is");
  below.AddDirectory("FOLDER");
  DryRunFileSystem dry(below);

  // A new file, written and read back, is found where the run made it.
  const OpenResult made = dry.OpenForWriting("C:\\WORK\\NEW");
  ASSERT_EQ(made.error, OsError::kNone);
  EXPECT_TRUE(made.made);
  ASSERT_EQ(dry.Write(made.handle, Bytes("abc")).count, 3u);
  ASSERT_EQ(dry.Close(made.handle).error, OsError::kNone);
  EXPECT_EQ(dry.Locate("C:\\WORK\\NEW").error, OsError::kNone);
  const OpenResult reread = dry.OpenExisting("C:\\WORK\\NEW", Access::kRead);
  ASSERT_EQ(reread.error, OsError::kNone);
  EXPECT_EQ(ReadAll(dry, reread.handle), "abc");
  ASSERT_EQ(dry.Close(reread.handle).error, OsError::kNone);
  // A create of it again opens it as it is.
  const OpenResult again = dry.OpenForWriting("C:\\WORK\\NEW");
  EXPECT_FALSE(again.made);
  ASSERT_EQ(dry.Close(again.handle).error, OsError::kNone);

  // An existing file written over its start keeps the disk's tail, and a cut ends it there.
  const OpenResult old = dry.OpenExisting("C:\\WORK\\OLD", Access::kWrite);
  ASSERT_EQ(old.error, OsError::kNone);
  EXPECT_FALSE(old.made);
  ASSERT_EQ(dry.Write(old.handle, Bytes("XY")).count, 2u);
  EXPECT_EQ(dry.Written("C:\\WORK\\OLD")->bytes, "XY23456789");
  ASSERT_EQ(dry.Truncate(old.handle).error, OsError::kNone);
  ASSERT_EQ(dry.Close(old.handle).error, OsError::kNone);
  EXPECT_EQ(dry.Written("C:\\WORK\\OLD")->bytes, "XY");
  const OpenResult cut = dry.OpenExisting("C:\\WORK\\OLD", Access::kRead);
  EXPECT_EQ(ReadAll(dry, cut.handle), "XY");
  ASSERT_EQ(dry.Close(cut.handle).error, OsError::kNone);

  // A file only read is read from the disk, and a write through its handle goes nowhere.
  const OpenResult read = dry.OpenExisting("C:\\WORK\\READ.ME", Access::kRead);
  ASSERT_EQ(read.error, OsError::kNone);
  EXPECT_NE(dry.Write(read.handle, Bytes("no")).error, OsError::kNone);
  EXPECT_NE(dry.Truncate(read.handle).error, OsError::kNone);
  EXPECT_EQ(ReadAll(dry, read.handle), "as it is");
  ASSERT_EQ(dry.Close(read.handle).error, OsError::kNone);
  EXPECT_EQ(dry.Written("C:\\WORK\\READ.ME"), nullptr);

  // The files in memory as the run left them: one made new, one over the disk's.
  ASSERT_NE(dry.Written("C:\\WORK\\NEW"), nullptr);
  EXPECT_TRUE(dry.Written("C:\\WORK\\NEW")->made);
  EXPECT_EQ(dry.Written("C:\\WORK\\NEW")->bytes, "abc");
  EXPECT_FALSE(dry.Written("C:\\WORK\\OLD")->made);

  // Nothing reached the machine below.
  EXPECT_EQ(Changes(below.Log()), std::vector<std::string>{});
  EXPECT_EQ(below.Contents("OLD"), "0123456789");
  EXPECT_FALSE(below.Exists("NEW"));
  EXPECT_EQ(below.OpenHandles(), 0);
}

// The refusals a run would meet on the machine are met through the layer too, before
// anything is kept.
TEST(DryRunFileSystem, RefusalsOfTheSystemComeThrough) {
  FakePlatform below;
  below.AddFile("LOCKED", "read-only");
  below.SetReadOnly("LOCKED");
  below.AddDirectory("FOLDER");
  DryRunFileSystem dry(below);

  const OpenResult locked = dry.OpenExisting("C:\\WORK\\LOCKED", Access::kWrite);
  EXPECT_EQ(locked.error, OsError::kAccessDenied);
  EXPECT_EQ(dry.Reason(locked.code), FakePlatform::kErrorText);
  EXPECT_EQ(dry.OpenExisting("C:\\WORK\\FOLDER", Access::kWrite).error, OsError::kIsDirectory);
  EXPECT_EQ(dry.OpenExisting("C:\\WORK\\NONE", Access::kRead).error, OsError::kFileMissing);
  EXPECT_EQ(dry.OpenForWriting("C:\\WORK\\NOFOLDER\\NEW").error, OsError::kPathMissing);
  const OpenResult folder = dry.OpenForWriting("C:\\WORK\\FOLDER");
  EXPECT_EQ(folder.error, OsError::kIsDirectory);
  EXPECT_EQ(dry.Reason(folder.code), FakePlatform::kErrorText) << "the system's words come through";
  EXPECT_EQ(dry.Written("C:\\WORK\\LOCKED"), nullptr);
  EXPECT_EQ(dry.Written("C:\\WORK\\FOLDER"), nullptr);
  EXPECT_EQ(dry.Written("C:\\WORK\\NOFOLDER\\NEW"), nullptr);
  EXPECT_EQ(dry.OpenHandles(), 0);
  EXPECT_EQ(below.OpenHandles(), 0);
}

// A listing that is a device is not read: the run is stopped there, and the layer says
// where. A header that is a device takes the bytes in memory and keeps none of the disk's.
TEST(DryRunFileSystem, ADeviceIsNotReadAndStopsTheRunThere) {
  FakePlatform below;
  below.AddFile("ZUL.CFG", testing::ThreeDirectoryConfig());
  below.AddFile("DIR1", Lines({Entry("A.ZIP", "1000")}));
  below.AddFile("DIR1.HED", "");
  below.MakeCharacterDevice("DIR1.HED");
  below.AddFile("DIR2", "endless");
  below.MakeCharacterDevice("DIR2");
  DryRunFileSystem dry(below);
  KeptStreams streams;
  EXPECT_NE(RunProgram(dry, streams, kZul70), 0);
  ASSERT_TRUE(dry.halted().has_value());
  EXPECT_EQ(dry.halted()->full_name, "C:\\WORK\\DIR2");
  EXPECT_EQ(dry.halted()->kind, FileKind::kCharacterDevice);
  EXPECT_EQ(dry.halted()->access, Access::kRead);
  for (const auto& call : below.Log()) {
    EXPECT_NE(call, "open-read C:\\WORK\\DIR2") << "the device was opened";
  }
  ASSERT_NE(dry.Written("C:\\WORK\\DIR1.HED"), nullptr);
  EXPECT_TRUE(dry.Written("C:\\WORK\\DIR1.HED")->device);
  EXPECT_EQ(dry.OpenHandles(), 0);
  EXPECT_EQ(below.OpenHandles(), 0);
}

}  // namespace
}  // namespace zul
