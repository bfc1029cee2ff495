#include "platform/posix/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conventions/run_time_condition.h"
#include "conventions/text_file.h"
#include "fake_platform.h"
#include "platform/forwarding_file_system.h"

namespace zul {
namespace {

// Runs the check in a child process, so that a hang, a signal or a process-wide setting such
// as a file size limit stays there. The child's report is what it returns; a child that does
// not finish within the time limit is reported as hung.
std::string InChild(const std::function<std::string()>& check) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    alarm(10);
    const std::string report = check();
    (void)!write(channel[1], report.data(), report.size());
    _exit(0);
  }
  close(channel[1]);
  std::string report;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(channel[0], buffer, sizeof buffer)) > 0) {
    report.append(buffer, static_cast<std::size_t>(n));
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) {
    return WTERMSIG(status) == SIGALRM ? "hung" : "signal " + std::to_string(WTERMSIG(status));
  }
  return report;
}

std::string Named(OsError error) { return "error " + std::to_string(static_cast<int>(error)); }

// A fresh folder as the working directory of each test, removed afterwards.
class PosixPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char* previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    previous_ = previous;
    std::free(previous);
    std::string pattern = (std::filesystem::temp_directory_path() / "zul-posix-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The folder as the system reports it, should the temporary folder lie behind a link.
    directory_ = std::filesystem::canonical(pattern).string();
    ASSERT_EQ(chdir(directory_.c_str()), 0);
  }

  void TearDown() override {
    ASSERT_EQ(chdir(previous_.c_str()), 0);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  // The full name of a path in the test's folder. The folder's own name is too long for the
  // name rules, so the files as lines are given names relative to it instead.
  std::string Full(std::string_view relative) const {
    std::string full = "C:" + directory_ + "/" + std::string(relative);
    std::replace(full.begin(), full.end(), '/', '\\');
    return full;
  }

  static void Put(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Every byte of an open handle, up to its end.
  std::string ReadAll(Handle handle) {
    std::string bytes;
    std::byte buffer[100];
    while (true) {
      const IoResult read = platform_.Read(handle, buffer);
      EXPECT_EQ(read.error, OsError::kNone);
      if (read.count == 0 || read.error != OsError::kNone) return bytes;
      bytes.append(reinterpret_cast<const char*>(buffer), read.count);
    }
  }

  // The bytes of the named file, or the error that opening it for reading gives.
  std::string Contents(std::string_view name) {
    const OpenResult opened = platform_.OpenExisting(Full(name), Access::kRead);
    if (opened.error != OsError::kNone) return Named(opened.error);
    std::string bytes = ReadAll(opened.handle);
    (void)platform_.Close(opened.handle);
    return bytes;
  }

  static std::span<const std::byte> Bytes(std::string_view text) {
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
  }

  std::vector<std::string> Entries(const std::string& folder = ".") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  PosixPlatform platform_;
  std::string previous_;
  std::string directory_;
};

TEST_F(PosixPlatformTest, FindsFilesAndFoldersInAnyCase) {
  ASSERT_EQ(mkdir("lists", 0755), 0);
  Put("lists/dir3", "three");
  Put("zul.cfg", "config");
  ASSERT_EQ(mkdir("LISTS2", 0755), 0);
  Put("LISTS2/Dir1", "one");

  struct Case {
    std::string_view name;
    std::string_view contents;
  };
  constexpr Case kCases[] = {
      {"ZUL.CFG", "config"},    {"zul.cfg", "config"},   {"LISTS\\DIR3", "three"},
      {"lists\\dir3", "three"}, {"LISTS2\\DIR1", "one"}, {"lists2\\DIR1", "one"},
  };
  for (const auto& c : kCases) {
    const OpenResult opened = platform_.OpenExisting(Full(c.name), Access::kRead);
    ASSERT_EQ(opened.error, OsError::kNone) << c.name;
    EXPECT_EQ(ReadAll(opened.handle), c.contents) << c.name;
    EXPECT_EQ(platform_.Close(opened.handle).error, OsError::kNone);
  }
}

TEST_F(PosixPlatformTest, OfSeveralCaseVariantsTheExactOneThenTheFirstInByteOrder) {
  Put("zul.cfg", "lower");
  Put("Zul.cfg", "capital");
  Put("zUL.CFG", "mixed");
  ASSERT_EQ(mkdir("lists", 0755), 0);
  ASSERT_EQ(mkdir("Lists", 0755), 0);
  Put("lists/DIR1", "from lists");
  Put("Lists/DIR1", "from Lists");

  EXPECT_EQ(Contents("ZUL.CFG"), "capital");  // "Z" comes before "z"
  EXPECT_EQ(Contents("LISTS\\DIR1"), "from Lists");
  Put("ZUL.CFG", "exact");
  EXPECT_EQ(Contents("ZUL.CFG"), "exact");
  EXPECT_EQ(Contents("zul.cfg"), "lower");
}

// A folder of thousands of entries is searched by looking up the name's case variants
// rather than by reading it: the same entry must be found either way.
TEST_F(PosixPlatformTest, ALargeFolderFindsTheSameCaseVariant) {
  ASSERT_EQ(mkdir("big", 0755), 0);
  for (int k = 0; k < 5000; ++k) Put("big/LISTING" + std::to_string(k), "");
  Put("big/dIR1.hed", "lower first letter");
  Put("big/Dir1.HED", "capital first letter");
  Put("big/dir2.hed", "only one");

  EXPECT_EQ(Contents("BIG\\DIR1.HED"), "capital first letter");  // "D" comes before "d"
  EXPECT_EQ(Contents("BIG\\DIR2.HED"), "only one");
  EXPECT_EQ(Contents("BIG\\DIR3.HED"), Named(OsError::kFileMissing));
}

// A folder searched for a name in another case is read once and kept in brief: what other
// programs change there later, and what the platform makes there itself, must still be
// found, in a small folder and in a large one alike.
TEST_F(PosixPlatformTest, AFolderReadOnceStillSeesLaterChanges) {
  // Older kernels step a folder's times by a clock tick: a change is made one tick later.
  const auto tick = [] { usleep(20'000); };
  for (const int entries : {3, 5000}) {
    SCOPED_TRACE(std::to_string(entries) + " entries");
    const std::string folder = "f" + std::to_string(entries);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (int k = 0; k < entries; ++k) Put(folder + "/LISTING" + std::to_string(k), "");
    const auto in = [&](std::string_view name) { return folder + "\\" + std::string(name); };

    EXPECT_EQ(Contents(in("DIR1.HED")), Named(OsError::kFileMissing));
    tick();
    Put(folder + "/dir1.hed", "theirs");
    EXPECT_EQ(Contents(in("DIR1.HED")), "theirs");

    const OpenResult made = platform_.OpenForWriting(Full(in("DIR2.HED")));
    ASSERT_EQ(made.error, OsError::kNone);
    EXPECT_EQ(platform_.Write(made.handle, Bytes("mine")).count, 4u);
    EXPECT_EQ(platform_.Close(made.handle).error, OsError::kNone);
    EXPECT_EQ(Contents(in("dir2.hed")), "mine");
    EXPECT_EQ(Contents(in("DIR3.HED")), Named(OsError::kFileMissing));

    tick();
    Put(folder + "/Dir3.Hed", "theirs too");
    EXPECT_EQ(Contents(in("DIR3.HED")), "theirs too");
    tick();
    std::filesystem::remove(folder + "/dir1.hed");
    EXPECT_EQ(Contents(in("DIR1.HED")), Named(OsError::kFileMissing));
    EXPECT_EQ(Contents(in("DIR4.HED")), Named(OsError::kFileMissing));
  }
}

// An opening for writing trusts nothing an earlier call found: a file that another program
// made since, in another case, where an earlier opening found the name missing, is the one
// opened.
TEST_F(PosixPlatformTest, AnOpeningForWritingTrustsNoEarlierLook) {
  Put("ZUL.CFG", "config");
  const OpenResult missing = platform_.OpenExisting(Full("DIR1.HED"), Access::kWrite);
  ASSERT_EQ(Named(missing.error), Named(OsError::kFileMissing));
  usleep(20'000);  // older kernels step a folder's times by a clock tick
  Put("dir1.hed", "theirs");
  const OpenResult between = platform_.OpenExisting(Full("ZUL.CFG"), Access::kRead);
  ASSERT_EQ(between.error, OsError::kNone);
  EXPECT_EQ(platform_.Close(between.handle).error, OsError::kNone);

  const OpenResult opened = platform_.OpenForWriting(Full("DIR1.HED"));
  ASSERT_EQ(opened.error, OsError::kNone);
  EXPECT_FALSE(opened.made);
  EXPECT_EQ(platform_.Close(opened.handle).error, OsError::kNone);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"ZUL.CFG", "dir1.hed"}));
  EXPECT_EQ(Get("dir1.hed"), "theirs");
}

TEST_F(PosixPlatformTest, CreateMakesTheNameAsFormed) {
  ASSERT_EQ(mkdir("lists", 0755), 0);
  const OpenResult made = platform_.OpenForWriting(Full("LISTS\\DIR1.HED"));
  ASSERT_EQ(made.error, OsError::kNone);
  EXPECT_TRUE(made.made);
  EXPECT_EQ(platform_.Write(made.handle, Bytes("header")).count, 6u);
  EXPECT_EQ(platform_.Close(made.handle).error, OsError::kNone);
  EXPECT_EQ(Entries(), std::vector<std::string>{"lists"}) << "the folder found, not a new one";
  EXPECT_EQ(Entries("lists"), std::vector<std::string>{"DIR1.HED"});
  EXPECT_EQ(Get("lists/DIR1.HED"), "header");
  EXPECT_FALSE(made.device);
}

TEST_F(PosixPlatformTest, MissingFilesAndPaths) {
  Put("ZUL.CFG", "x");
  Put("zul.low", "x");
  ASSERT_EQ(mkdir("LISTS", 0755), 0);
  struct Case {
    std::string_view name;
    OsError read;
    OsError create;
  };
  constexpr Case kCases[] = {
      {"NOSUCH", OsError::kFileMissing, OsError::kNone},
      {"LISTS\\NOSUCH", OsError::kFileMissing, OsError::kNone},
      {"NODIR\\X", OsError::kPathMissing, OsError::kPathMissing},
      {"NODIR\\DEEPER\\X", OsError::kPathMissing, OsError::kPathMissing},
      {"ZUL.CFG\\X", OsError::kPathMissing, OsError::kPathMissing},  // through a file
      {"ZUL.LOW\\X", OsError::kPathMissing, OsError::kPathMissing},  // ...found in another case
      {"LISTS", OsError::kIsDirectory, OsError::kIsDirectory},
  };
  for (const auto& c : kCases) {
    const OpenResult read = platform_.OpenExisting(Full(c.name), Access::kRead);
    EXPECT_EQ(Named(read.error), Named(c.read)) << c.name << " to read";
    if (read.error == OsError::kNone) (void)platform_.Close(read.handle);
    const OpenResult write = platform_.OpenExisting(Full(c.name), Access::kWrite);
    EXPECT_EQ(Named(write.error), Named(c.read)) << c.name << " to write";
    if (write.error == OsError::kNone) (void)platform_.Close(write.handle);
    const OpenResult made = platform_.OpenForWriting(Full(c.name));
    EXPECT_EQ(Named(made.error), Named(c.create)) << c.name << " to create";
    if (made.error == OsError::kNone) (void)platform_.Close(made.handle);
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"LISTS", "NOSUCH", "ZUL.CFG", "zul.low"}));
  // Another drive has no such path.
  EXPECT_EQ(Named(platform_.OpenExisting("D:\\X", Access::kRead).error),
            Named(OsError::kPathMissing));
}

// Which file a name leads to, without opening it: found as an opening finds it, with the
// same error, and the same errors from the in-memory machine for the same tree.
TEST_F(PosixPlatformTest, LocateFindsTheFileAnOpeningWould) {
  ASSERT_EQ(mkdir("lists", 0755), 0);
  Put("lists/dir3", "three");
  Put("ZUL.CFG", "config");
  FakePlatform fake;
  fake.AddFile(Full("LISTS\\DIR3"), "three");
  fake.AddFile(Full("ZUL.CFG"), "config");

  struct Case {
    std::string_view name;
    OsError error;
    std::string_view path;  // in the test's folder
  };
  constexpr Case kCases[] = {
      {"ZUL.CFG", OsError::kNone, "/ZUL.CFG"},
      {"zul.cfg", OsError::kNone, "/ZUL.CFG"},
      {"LISTS\\DIR3", OsError::kNone, "/lists/dir3"},             // each component in its own case
      {"LISTS\\NOSUCH", OsError::kFileMissing, "/lists/NOSUCH"},  // where it would be made
      {"NODIR\\DEEPER\\X", OsError::kPathMissing, ""},            // the folders that are there
      {"ZUL.CFG\\X", OsError::kPathMissing, ""},                  // a file is no folder
      {"LISTS", OsError::kIsDirectory, "/lists"},
  };
  for (const auto& c : kCases) {
    const NameResolution found = platform_.Locate(Full(c.name));
    EXPECT_EQ(Named(found.error), Named(c.error)) << c.name;
    EXPECT_EQ(found.host_path, directory_ + std::string(c.path)) << c.name;
    const OpenResult opened = platform_.OpenExisting(Full(c.name), Access::kRead);
    EXPECT_EQ(Named(opened.error), Named(c.error)) << c.name << " opened";
    if (opened.error == OsError::kNone) (void)platform_.Close(opened.handle);
    EXPECT_EQ(Named(fake.Locate(Full(c.name)).error), Named(c.error)) << c.name << " in memory";
  }
  EXPECT_EQ(Named(platform_.Locate("D:\\X").error), Named(OsError::kPathMissing));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"ZUL.CFG", "lists"})) << "nothing made";
}

// The words a notice shows: the system's, in the result of the call that failed; a call
// that did not fail has none.
TEST_F(PosixPlatformTest, AFailedCallsResultCarriesTheSystemsReason) {
  Put("ZUL.CFG", "config");
  Put("RO.HED", "keep");
  ASSERT_EQ(chmod("RO.HED", 0444), 0);
  ASSERT_EQ(mkdir("LISTS", 0755), 0);
  ASSERT_EQ(symlink("LOOPA", "LOOPA"), 0);

  struct Case {
    std::string_view name;
    Access access;
    std::string_view text;
  };
  constexpr Case kCases[] = {
      {"DIR3", Access::kRead, "No such file or directory"},
      {"NODIR\\DIR3", Access::kRead, "No such file or directory"},
      {"ZUL.CFG\\X", Access::kRead, "Not a directory"},
      {"LISTS", Access::kRead, "Is a directory"},
      {"RO.HED", Access::kWrite, "Permission denied"},  // the read-only rule, root or not
      {"LOOPA", Access::kRead, "Too many levels of symbolic links"},
  };
  for (const auto& c : kCases) {
    const OpenResult refused = platform_.OpenExisting(Full(c.name), c.access);
    ASSERT_NE(refused.error, OsError::kNone) << c.name;
    EXPECT_EQ(platform_.Reason(refused.code), c.text) << c.name;
    const OpenResult opened = platform_.OpenExisting(Full("ZUL.CFG"), Access::kRead);
    ASSERT_EQ(opened.error, OsError::kNone);
    EXPECT_EQ(opened.code, 0u) << c.name << ", a call that did not fail";
    const OsStatus closed = platform_.Close(opened.handle);
    EXPECT_EQ(closed.error, OsError::kNone);
    EXPECT_EQ(closed.code, 0u);
  }
  const NameResolution missing = platform_.Locate(Full("LISTS\\NOSUCH"));
  EXPECT_EQ(missing.error, OsError::kFileMissing);
  EXPECT_EQ(platform_.Reason(missing.code), "No such file or directory");
}

// A file that nobody may write is read-only, root or not: nothing may change it.
TEST_F(PosixPlatformTest, AFileWithoutWritePermissionIsRefusedForWriting) {
  Put("RO.HED", "keep me");
  ASSERT_EQ(chmod("RO.HED", 0444), 0);
  const OpenResult opened = platform_.OpenExisting(Full("RO.HED"), Access::kWrite);
  EXPECT_EQ(Named(opened.error), Named(OsError::kAccessDenied));
  const OpenResult made = platform_.OpenForWriting(Full("ro.hed"));
  EXPECT_EQ(Named(made.error), Named(OsError::kAccessDenied));
  struct stat status {};
  ASSERT_EQ(stat("RO.HED", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0444u);
  EXPECT_EQ(Get("RO.HED"), "keep me");
  const OpenResult read = platform_.OpenExisting(Full("RO.HED"), Access::kRead);
  ASSERT_EQ(read.error, OsError::kNone);
  EXPECT_EQ(ReadAll(read.handle), "keep me");
  (void)platform_.Close(read.handle);

  // Through the files as lines, the user sees 75.
  TextFiles files(platform_);
  int condition = 0;
  try {
    files.CreateForWriting(2, "ro.hed");
  } catch (const RunTimeCondition& raised) {
    condition = raised.number();
  }
  EXPECT_EQ(condition, 75);
  EXPECT_EQ(Get("RO.HED"), "keep me");
}

TEST_F(PosixPlatformTest, TruncateCutsTheFileAtThePointer) {
  Put("OLD", "0123456789");
  const OpenResult opened = platform_.OpenExisting(Full("OLD"), Access::kWrite);
  ASSERT_EQ(opened.error, OsError::kNone);
  EXPECT_EQ(Get("OLD"), "0123456789") << "opening changes nothing";
  EXPECT_EQ(platform_.Write(opened.handle, Bytes("ab")).count, 2u);
  EXPECT_EQ(Get("OLD"), "ab23456789");
  const IoResult nothing = platform_.Write(opened.handle, {});
  EXPECT_EQ(nothing.error, OsError::kNone);
  EXPECT_EQ(nothing.count, 0u);
  EXPECT_EQ(Get("OLD"), "ab23456789") << "a write of nothing cuts nothing";
  EXPECT_EQ(platform_.Truncate(opened.handle).error, OsError::kNone);
  EXPECT_EQ(Get("OLD"), "ab");
  EXPECT_EQ(platform_.Write(opened.handle, Bytes("c")).count, 1u);
  EXPECT_EQ(platform_.Close(opened.handle).error, OsError::kNone);
  EXPECT_EQ(Get("OLD"), "abc");
}

TEST_F(PosixPlatformTest, AFifoWithoutAWriterReadsAsEmpty) {
  ASSERT_EQ(mkfifo("PIPE1", 0644), 0);
  const std::string name = Full("PIPE1");
  const std::string report = InChild([&] {
    PosixPlatform platform;
    const OpenResult opened = platform.OpenExisting(name, Access::kRead);
    if (opened.error != OsError::kNone) return "open: " + Named(opened.error);
    std::byte buffer[16];
    const IoResult read = platform.Read(opened.handle, buffer);
    const bool device = opened.device;
    (void)platform.Close(opened.handle);
    // With no reader, opening to write is refused at once rather than waiting for one.
    const OpenResult write = platform.OpenExisting(name, Access::kWrite);
    return "read " + std::to_string(read.count) + " " + Named(read.error) +
           (device ? " device" : " not a device") +
           (write.error == OsError::kNone ? " write opened" : " write refused");
  });
  EXPECT_EQ(report, "read 0 " + Named(OsError::kNone) + " not a device write refused");
}

TEST_F(PosixPlatformTest, DevNullIsACharacterDevice) {
  const OpenResult read = platform_.OpenExisting("C:\\dev\\null", Access::kRead);
  ASSERT_EQ(read.error, OsError::kNone);
  EXPECT_TRUE(read.device);
  EXPECT_EQ(ReadAll(read.handle), "");
  const OpenResult write = platform_.OpenExisting("C:\\DEV\\NULL", Access::kWrite);
  ASSERT_EQ(write.error, OsError::kNone);
  EXPECT_TRUE(write.device);
  EXPECT_EQ(platform_.Write(write.handle, Bytes("gone")).count, 4u);
  EXPECT_EQ(platform_.Truncate(write.handle).error, OsError::kNone);
  EXPECT_EQ(platform_.Close(write.handle).error, OsError::kNone);
  EXPECT_EQ(platform_.Close(read.handle).error, OsError::kNone);
}

TEST_F(PosixPlatformTest, ASymlinkLoopIsAnErrorNotAHang) {
  ASSERT_EQ(symlink("LOOPB", "LOOPA"), 0);
  ASSERT_EQ(symlink("LOOPA", "LOOPB"), 0);
  ASSERT_EQ(symlink("self", "self"), 0);
  const std::vector<std::string> names = {Full("LOOPA"), Full("LOOPA\\X"), Full("SELF"),
                                          Full("SELF\\X")};
  const std::string report = InChild([&] {
    PosixPlatform platform;
    std::string report;
    for (const auto& name : names) {
      const OpenResult read = platform.OpenExisting(name, Access::kRead);
      const OpenResult write = platform.OpenExisting(name, Access::kWrite);
      const OpenResult made = platform.OpenForWriting(name);
      report += Named(read.error) + "/" + Named(write.error) + "/" + Named(made.error) + " ";
    }
    return report;
  });
  // A loop is a path that leads nowhere; it is not a missing file that could be created.
  const std::string path = Named(OsError::kPathMissing);
  const std::string each = path + "/" + path + "/" + path + " ";
  EXPECT_EQ(report, each + each + each + each);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"LOOPA", "LOOPB", "self"}));
}

// A symbolic link that leads to nothing, in a folder that is there, names a missing file:
// reading finds none, and writing makes the file where the link leads, as the system's own
// create does, whether the create follows the opening that found it missing or comes alone.
// A link that leads into a folder that is not there names a path that leads nowhere.
TEST_F(PosixPlatformTest, ALinkToNothingIsAMissingFileWhereItsFolderIsThere) {
  struct Case {
    std::string_view what;
    std::function<void()> arrange;   // in the case's own folder
    std::string_view name;           // in that folder
    OsError read;                    // what locating, reading and opening to write find
    std::string_view made;           // where Create makes the file, or "" for nowhere
    std::string_view link = "LINK";  // the link's name on the disk
  };
  const auto link = [](const char* target, const char* name) {
    return [=] { ASSERT_EQ(symlink(target, name), 0) << name; };
  };
  const std::string absolute = directory_ + "/case/ABS";
  const std::vector<Case> cases = {
      {"to a file beside it", link("TARGET", "LINK"), "LINK", OsError::kFileMissing, "TARGET"},
      {"into another folder",
       [&] {
         ASSERT_EQ(mkdir("sub", 0755), 0);
         link("sub/target", "LINK")();
       },
       "LINK", OsError::kFileMissing, "sub/target"},
      {"found in another case", link("target", "link"), "LINK", OsError::kFileMissing, "target",
       "link"},
      {"by an absolute path", link(absolute.c_str(), "LINK"), "LINK", OsError::kFileMissing, "ABS"},
      {"through a second link",
       [&] {
         ASSERT_EQ(mkdir("sub", 0755), 0);
         link("CHAIN", "LINK")();
         link("sub/end", "CHAIN")();
       },
       "LINK", OsError::kFileMissing, "sub/end"},
      {"into a missing folder", link("nodir/target", "LINK"), "LINK", OsError::kPathMissing, ""},
      {"through a second link into a missing folder",
       [&] {
         link("CHAIN", "LINK")();
         link("nodir/x", "CHAIN")();
       },
       "LINK", OsError::kPathMissing, ""},
      {"through a file",
       [&] {
         Put("FILE", "a file");
         link("FILE/x", "LINK")();
       },
       "LINK", OsError::kPathMissing, ""},
      {"as a folder of the name", link("nodir", "DIRLINK"), "DIRLINK\\X", OsError::kPathMissing,
       ""},
  };
  for (const auto& c : cases) {
    for (const bool after_opening : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (after_opening ? ", created after an opening" : ""));
      std::filesystem::remove_all("case");
      ASSERT_EQ(mkdir("case", 0755), 0);
      ASSERT_EQ(chdir("case"), 0);
      c.arrange();
      ASSERT_EQ(chdir(".."), 0);
      const std::string name = Full("CASE\\" + std::string(c.name));
      PosixPlatform platform;

      const NameResolution found = platform.Locate(name);
      EXPECT_EQ(Named(found.error), Named(c.read)) << "located";
      // The link itself, or the folder that holds it.
      EXPECT_EQ(found.host_path,
                directory_ + "/case" + (c.made.empty() ? "" : "/" + std::string(c.link)));
      EXPECT_EQ(Named(platform.OpenExisting(name, Access::kRead).error), Named(c.read));
      if (after_opening) {
        EXPECT_EQ(Named(platform.OpenExisting(name, Access::kWrite).error), Named(c.read));
      }
      const OpenResult made = platform.OpenForWriting(name);
      if (c.made.empty()) {
        EXPECT_EQ(Named(made.error), Named(c.read)) << "created";
        EXPECT_FALSE(std::filesystem::exists("case/nodir")) << "no folder is made";
        if (made.error == OsError::kNone) (void)platform.Close(made.handle);
        continue;
      }
      ASSERT_EQ(made.error, OsError::kNone);
      EXPECT_TRUE(made.made);
      EXPECT_EQ(platform.Write(made.handle, Bytes("new")).count, 3u);
      EXPECT_EQ(platform.Close(made.handle).error, OsError::kNone);
      EXPECT_EQ(Get("case/" + std::string(c.made)), "new") << "made where the link leads";
      EXPECT_TRUE(std::filesystem::is_symlink("case/" + std::string(c.link)))
          << "the link stays a link";
      const OpenResult read = platform.OpenExisting(name, Access::kRead);
      ASSERT_EQ(read.error, OsError::kNone);
      EXPECT_EQ(ReadAll(read.handle), "new") << "read through the link";
      EXPECT_EQ(platform.Close(read.handle).error, OsError::kNone);
    }
  }
}

// A create through a link cannot be exclusive: a file that came where the link leads since
// the opening found nothing there is opened as it is, and loses nothing before it is cut.
TEST_F(PosixPlatformTest, AFileThatCameWhereALinkLeadsIsOpenedAsItIs) {
  ASSERT_EQ(symlink("TARGET", "LINK"), 0);
  EXPECT_EQ(Named(platform_.OpenExisting(Full("LINK"), Access::kWrite).error),
            Named(OsError::kFileMissing));
  Put("TARGET", "theirs");
  const OpenResult opened = platform_.OpenForWriting(Full("LINK"));
  ASSERT_EQ(opened.error, OsError::kNone);
  EXPECT_FALSE(opened.made) << "it has contents to cut before the first block";
  EXPECT_EQ(platform_.Close(opened.handle).error, OsError::kNone);
  EXPECT_EQ(Get("TARGET"), "theirs");

  ASSERT_EQ(unlink("TARGET"), 0);
  EXPECT_EQ(Named(platform_.OpenExisting(Full("LINK"), Access::kWrite).error),
            Named(OsError::kFileMissing));
  Put("TARGET", "");
  ASSERT_EQ(chmod("TARGET", 0444), 0);
  EXPECT_EQ(Named(platform_.OpenForWriting(Full("LINK")).error), Named(OsError::kAccessDenied))
      << "an empty file that came since is read-only all the same";
}

TEST_F(PosixPlatformTest, TheCurrentDirectoryIsTheWorkingDirectory) {
  std::string expected = directory_.substr(1);
  std::replace(expected.begin(), expected.end(), '/', '\\');
  EXPECT_EQ(platform_.CurrentDrive(), 'C');
  EXPECT_EQ(platform_.CurrentDirectory('C'), expected);
  EXPECT_EQ(platform_.CurrentDirectory('D'), std::nullopt);

  // Deeper than any first guess at its length.
  std::string deep;
  for (int k = 0; k < 30; ++k) deep += "/folder" + std::to_string(k);
  ASSERT_TRUE(std::filesystem::create_directories("." + deep));
  ASSERT_EQ(chdir(("." + deep).c_str()), 0);
  std::string deep_expected = expected + deep;
  std::replace(deep_expected.begin(), deep_expected.end(), '/', '\\');
  EXPECT_GT(deep_expected.size(), 256u);
  PosixPlatform deep_platform;
  EXPECT_EQ(deep_platform.CurrentDirectory('C'), deep_expected);
  // A run never changes its working folder: a platform asks for it once.
  EXPECT_EQ(platform_.CurrentDirectory('C'), expected);

  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(PosixPlatform().CurrentDirectory('C'), "");
}

// A change of the working folder made through the platform is followed at once, whatever
// was asked before it: full names still lead where they did, relative to no stale folder.
TEST_F(PosixPlatformTest, AChangeOfTheWorkingFolderIsFollowedWheneverItIsMade) {
  std::string expected = directory_.substr(1);
  std::replace(expected.begin(), expected.end(), '/', '\\');
  ASSERT_TRUE(std::filesystem::create_directory("SUB"));
  Put("X", "old folder");
  Put("SUB/X", "new folder");
  EXPECT_EQ(platform_.CurrentDirectory('C'), expected);
  EXPECT_EQ(Contents("X"), "old folder");

  const FolderChange refused = platform_.ChangeWorkingFolder("NOFOLDER");
  EXPECT_FALSE(refused.changed);
  EXPECT_EQ(refused.refusal.message(), "No such file or directory");
  EXPECT_EQ(platform_.CurrentDirectory('C'), expected) << "a refused change changes nothing";

  const FolderChange changed = platform_.ChangeWorkingFolder("SUB");
  EXPECT_TRUE(changed.changed);
  EXPECT_FALSE(changed.refusal);
  EXPECT_EQ(platform_.CurrentDirectory('C'), expected + "\\SUB");
  EXPECT_EQ(Contents("X"), "old folder") << "the full name of the old folder's file";
  EXPECT_EQ(Contents("SUB/X"), "new folder");
}

// What a child writes to standard output when a signal ends it after the setup, and the
// signal that ended it (0 when none did).
struct Ending {
  std::string output;
  int signal = 0;
};

Ending EndBySignal(const std::function<void(PosixPlatform&)>& setup) {
  int channel[2];
  if (pipe(channel) != 0) return {"no pipe", 0};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    dup2(channel[1], STDOUT_FILENO);
    alarm(10);
    PosixPlatform platform;
    setup(platform);
    raise(SIGTERM);
    _exit(0);
  }
  close(channel[1]);
  Ending ending;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(channel[0], buffer, sizeof buffer)) > 0) {
    ending.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return ending;
}

// A run stopped by a signal while it holds the terminal's scroll region gives it back.
TEST_F(PosixPlatformTest, ASignalWritesTheRestoreBytesOnlyWhileTheyAreSet) {
  const Ending set = EndBySignal([](PosixPlatform& p) {
    p.SetSignalRestore(
        "\x1b"
        "7\x1b[r\x1b"
        "8");
  });
  EXPECT_EQ(set.output,
            "\x1b"
            "7\x1b[r\x1b"
            "8");
  EXPECT_EQ(set.signal, SIGTERM) << "the signal still ends the program";

  const Ending cleared = EndBySignal([](PosixPlatform& p) {
    p.SetSignalRestore("\x1b[r");
    p.SetSignalRestore({});
  });
  EXPECT_EQ(cleared.output, "");
  EXPECT_EQ(cleared.signal, SIGTERM);

  const Ending never = EndBySignal([](PosixPlatform&) {});
  EXPECT_EQ(never.output, "");
  EXPECT_EQ(never.signal, SIGTERM);
}

// A size limit stands in for a full disk: the write stores what fits and says so.
TEST_F(PosixPlatformTest, AFileSizeLimitGivesAShortWrite) {
  const std::string name = Full("BIG");
  const std::string report = InChild([&] {
    PosixPlatform platform;  // ignores the signal a size limit would otherwise send
    const rlimit limit{1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
    const OpenResult made = platform.OpenForWriting(name);
    if (made.error != OsError::kNone) return "create: " + Named(made.error);
    const std::string bytes(1500, 'b');
    const IoResult first = platform.Write(made.handle, Bytes(bytes));
    const IoResult second = platform.Write(made.handle, Bytes("more"));
    (void)platform.Close(made.handle);
    return std::to_string(first.count) + " " + Named(first.error) + ", " +
           std::to_string(second.count) + " " + Named(second.error);
  });
  const std::string full = Named(OsError::kNoSpace);
  EXPECT_EQ(report, "1000 " + full + ", 0 " + full);
  EXPECT_EQ(Get("BIG"), std::string(1000, 'b'));
}

// Through the files as lines: 61, and the blocks that reached the disk stay there.
TEST_F(PosixPlatformTest, AFileSizeLimitIsDiskFullAndKeepsWhatWasWritten) {
  Put("DIR1.HED", std::string(3000, 'o'));
  const std::string report = InChild([&] {
    PosixPlatform platform;
    const rlimit limit{1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
    TextFiles files(platform);
    try {
      files.CreateForWriting(2, "dir1.hed");
      files.WriteText(2, std::string(1500, 'n'));
      files.CloseFile(2);
    } catch (const RunTimeCondition& raised) {
      return std::to_string(raised.number()) + (files.FirstOpen() == 0 ? " closed" : " open");
    }
    return std::string("no condition");
  });
  EXPECT_EQ(report, "61 closed");
  EXPECT_EQ(Get("DIR1.HED"), std::string(1000, 'n'));
}

// Bytes of a file that tell one place of it from another.
std::string Patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>('A' + k % 23 + k / 4096 % 3);
  return bytes;
}

// A large file is seen where the system keeps it, in pieces of at most the size asked for,
// and a view at the end gives nothing; a small one is read, and a short read tells its end.
TEST_F(PosixPlatformTest, ALargeFileIsViewedAndASmallOneRead) {
  const std::string large = Patterned(3 * 1024 * 1024 + 1000);
  Put("LARGE", large);
  const OpenResult opened = platform_.OpenExisting(Full("LARGE"), Access::kRead);
  ASSERT_EQ(opened.error, OsError::kNone);
  std::string seen;
  while (true) {
    const ViewResult view = platform_.View(opened.handle, 100000);
    ASSERT_TRUE(view.viewed);
    ASSERT_EQ(view.error, OsError::kNone);
    ASSERT_LE(view.bytes.size(), 100000u);
    if (view.bytes.empty()) break;
    seen.append(reinterpret_cast<const char*>(view.bytes.data()), view.bytes.size());
  }
  EXPECT_TRUE(seen == large) << seen.size() << " bytes seen of " << large.size();
  EXPECT_EQ(platform_.View(opened.handle, 0).error, OsError::kNone);
  EXPECT_EQ(platform_.Close(opened.handle).error, OsError::kNone);

  Put("SMALL", "A\r\nB\r\n");
  const OpenResult small = platform_.OpenExisting(Full("SMALL"), Access::kRead);
  ASSERT_EQ(small.error, OsError::kNone);
  EXPECT_FALSE(platform_.View(small.handle, 100000).viewed);
  std::byte buffer[100];
  const IoResult read = platform_.Read(small.handle, buffer);
  EXPECT_EQ(read.count, 6u);
  EXPECT_TRUE(read.end);
  EXPECT_EQ(platform_.Close(small.handle).error, OsError::kNone);
}

// The kibibytes of the mapping that holds `address` that the system maps in pieces of 2 MiB,
// one page-table entry each, as /proc/self/smaps tells them; -1 where it does not tell.
long WholePiecesMappedAt(const void* address) {
  std::ifstream maps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(maps, line);) {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::istringstream fields(line);
    if (fields >> std::hex >> begin >> dash >> end && dash == '-') {
      inside = at >= begin && at < end;
    } else if (inside && line.rfind("FilePmdMapped:", 0) == 0) {
      return std::stol(line.substr(std::strlen("FilePmdMapped:")));
    }
  }
  return -1;
}

// Windows of 2 MiB at 2 MiB boundaries of the file: wherever the system maps a plain
// mapping of such a stretch of the file with one entry, it maps the view's window so too,
// which is what makes a large cached listing cheap to see.
TEST_F(PosixPlatformTest, AViewsWindowIsMappedInOnePieceWhereTheSystemAllowsIt) {
  constexpr std::size_t kMiB = 1024 * 1024;
  const std::string large = Patterned(6 * kMiB + 1000);
  Put("LARGE", large);  // written in one piece, which large-folio file systems cache so
  const int probe_file = open("LARGE", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probe_file, 0);
  void* const probe = mmap(nullptr, 2 * kMiB, PROT_READ, MAP_SHARED, probe_file, 2 * kMiB);
  ASSERT_NE(probe, MAP_FAILED);
  // The first byte read maps as much as the system maps at once.
  EXPECT_EQ(*static_cast<const volatile char*>(probe), large[2 * kMiB]);
  const long probe_whole = WholePiecesMappedAt(probe);
  munmap(probe, 2 * kMiB);
  close(probe_file);
  if (probe_whole <= 0) {
    GTEST_SKIP() << "this system maps the file's pages one by one (a file system without "
                    "large pieces in its cache, or no huge pages)";
  }

  const OpenResult opened = platform_.OpenExisting(Full("LARGE"), Access::kRead);
  ASSERT_EQ(opened.error, OsError::kNone);
  std::size_t at = 0;
  while (at < 4 * kMiB) {
    const ViewResult view = platform_.View(opened.handle, 128 * 1024);
    ASSERT_TRUE(view.viewed);
    ASSERT_EQ(view.error, OsError::kNone);
    ASSERT_FALSE(view.bytes.empty());
    // No piece handed out crosses a 2 MiB boundary of the file.
    EXPECT_EQ(at / (2 * kMiB), (at + view.bytes.size() - 1) / (2 * kMiB)) << "at " << at;
    if (at >= 2 * kMiB) {
      EXPECT_EQ(WholePiecesMappedAt(view.bytes.data()), 2048) << "at " << at;
    }
    at += view.bytes.size();
  }
  EXPECT_EQ(platform_.Close(opened.handle).error, OsError::kNone);
}

// A file cut shorter while its pages are mapped would end the program with SIGBUS at the
// first byte read past its new end. Wherever the cut falls (pages gone from the window being
// read, or only the end of its last page, which reads as zeros), the bytes read are the old
// ones or zeros, never a signal, and the view says kIo before the end is reached.
TEST_F(PosixPlatformTest, AFileThatShrinksUnderItsViewsGivesAnIoErrorNotABusError) {
#if defined(__arm__) && defined(ZUL_TEST_EMULATOR)
  // qemu-arm never returns from a SIGBUS handler that maps a page over the faulting one: a
  // plain C program doing only that hangs under it, and runs natively and under
  // qemu-aarch64. Only armhf hardware can show this case.
  GTEST_SKIP() << "qemu-arm hangs in a bus-error handler that maps a page";
#endif
  constexpr std::size_t kSize = 3 * 1024 * 1024 + 1000;
  const std::string large = Patterned(kSize);
  for (const std::size_t cut :
       {std::size_t{0}, std::size_t{4096}, std::size_t{200000}, std::size_t{kSize - 10}}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    Put("LARGE", large);
    const std::string name = Full("LARGE");
    const std::string report = InChild([&] {
      PosixPlatform platform;
      const OpenResult opened = platform.OpenExisting(name, Access::kRead);
      if (opened.error != OsError::kNone) return "open: " + Named(opened.error);
      std::size_t at = 0;
      std::size_t wrong = 0;
      for (bool cut_made = false;;) {
        const ViewResult view = platform.View(opened.handle, 128 * 1024);
        if (view.error != OsError::kNone) {
          return Named(view.error) + " after " + std::to_string(at) + " bytes, " +
                 std::to_string(wrong) + " neither old nor zero";
        }
        if (view.bytes.empty()) return std::string("the end without an error");
        if (!cut_made) {
          if (truncate("LARGE", static_cast<off_t>(cut)) != 0) return std::string("no cut");
          cut_made = true;
        }
        for (const std::byte byte : view.bytes) {
          if (byte != std::byte{0} && static_cast<char>(byte) != large[at]) ++wrong;
          ++at;
        }
      }
    });
    EXPECT_EQ(report.substr(0, report.find(' ')), Named(OsError::kIo).substr(0, 5)) << report;
    EXPECT_NE(report.find(Named(OsError::kIo)), std::string::npos) << report;
    EXPECT_NE(report.find(" 0 neither"), std::string::npos) << report;
  }
}

// A layer that cuts the listing short, or adds to it, just after the first view of it is
// handed out, as another program might while the run reads it.
class ChangedWhileViewed final : public ForwardingFileSystem {
 public:
  ChangedWhileViewed(Platform& below, std::string path, std::function<void()> change)
      : ForwardingFileSystem(below), path_(std::move(path)), change_(std::move(change)) {}
  ViewResult View(Handle handle, std::size_t most) override {
    ViewResult view = ForwardingFileSystem::View(handle, most);
    if (view.viewed && !view.bytes.empty() && change_) std::exchange(change_, nullptr)();
    return view;
  }

 private:
  std::string path_;
  std::function<void()> change_;
};

// LIST read to its end as lines through the platform: how many, or the condition it raised.
std::string LinesOrCondition(FileSystem& platform) {
  TextFiles files(platform);
  std::size_t lines = 0;
  try {
    files.OpenForReading(1, "LIST");
    files.ForEachLine(1, [&](std::string_view) { ++lines; });
    files.CloseFile(1);
  } catch (const RunTimeCondition& raised) {
    return std::to_string(raised.number());
  }
  return std::to_string(lines) + " lines";
}

// Through the files as lines: a listing that shrinks while its views are read gives 57
// "Device I/O error", and one that grows is read to its new end, as reads would read it.
TEST_F(PosixPlatformTest, AListingThatShrinksWhileReadGives57AndOneThatGrowsIsReadWhole) {
#if defined(__arm__) && defined(ZUL_TEST_EMULATOR)
  // qemu-arm never returns from a SIGBUS handler that maps a page over the faulting one: a
  // plain C program doing only that hangs under it, and runs natively and under
  // qemu-aarch64. Only armhf hardware can show this case.
  GTEST_SKIP() << "qemu-arm hangs in a bus-error handler that maps a page";
#endif
  std::string listing;
  for (int k = 0; listing.size() < 2 * 1024 * 1024; ++k) {
    listing += "FILE" + std::to_string(k) + ".ZIP      " + std::to_string(k % 9000000) + "\r\n";
  }
  const auto lines_in = [](const std::string& bytes) {
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\r'));
  };
  struct Case {
    std::string_view what;
    std::function<void()> change;
    std::string expected;
  };
  const Case kCases[] = {
      {"cut to nothing", [] { (void)truncate("LIST", 0); }, "57"},
      {"cut by a line", [&] { (void)truncate("LIST", static_cast<off_t>(listing.size() - 9)); },
       "57"},
      {"grown by a line",
       [] {
         std::ofstream out("LIST", std::ios::binary | std::ios::app);
         out << "LAST.ZIP      1\r\n";
       },
       std::to_string(lines_in(listing) + 1) + " lines"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Put("LIST", listing);
    const std::string report = InChild([&] {
      PosixPlatform posix;
      ChangedWhileViewed platform(posix, "LIST", c.change);
      return LinesOrCondition(platform);
    });
    EXPECT_EQ(report, c.expected);
  }
}

}  // namespace
}  // namespace zul

namespace zul {
namespace {

// A layer that cuts the listing to `keep` bytes just after its first bytes are handed out,
// whichever way they are: read into the run's block or viewed where the system keeps them.
class CutAfterFirstBytes final : public ForwardingFileSystem {
 public:
  CutAfterFirstBytes(Platform& below, std::string path, off_t keep)
      : ForwardingFileSystem(below), path_(std::move(path)), keep_(keep) {}
  IoResult Read(Handle handle, std::span<std::byte> into) override {
    IoResult read = ForwardingFileSystem::Read(handle, into);
    if (read.count > 0) Cut();
    return read;
  }
  ViewResult View(Handle handle, std::size_t most) override {
    ViewResult view = ForwardingFileSystem::View(handle, most);
    if (!view.bytes.empty()) Cut();
    return view;
  }

 private:
  void Cut() {
    if (!cut_) (void)truncate(path_.c_str(), keep_);
    cut_ = true;
  }
  std::string path_;
  off_t keep_;
  bool cut_ = false;
};

// A listing that ends before the size it had when it was opened is a device failure, 57,
// on either side of the size from which listings are viewed rather than read.
TEST_F(PosixPlatformTest, AListingThatEndsBeforeItsSizeAtTheOpenGives57EitherWay) {
  for (const std::size_t size : {std::size_t{510'000}, std::size_t{530'000}}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
#if defined(__arm__) && defined(ZUL_TEST_EMULATOR)
    // The larger listing is viewed, and its cut end meets the bus-error handler, which
    // qemu-arm never returns from (see the test above). Only armhf hardware can show it.
    if (size > 512 * 1024) continue;
#endif
    std::string listing;
    for (int k = 0; listing.size() < size; ++k) {
      listing += "FILE" + std::to_string(k) + ".ZIP      " + std::to_string(k) + "\r\n";
    }
    listing.resize(size);
    Put("LIST", listing);
    const std::string report = InChild([&] {
      PosixPlatform posix;
      CutAfterFirstBytes platform(posix, "LIST", static_cast<off_t>(size / 2));
      return LinesOrCondition(platform);
    });
    EXPECT_EQ(report, "57");
  }
}

}  // namespace
}  // namespace zul
