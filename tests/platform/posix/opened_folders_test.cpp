// Where a name is asked of the system: the names of one folder are worked out once for the
// folder, and every name must still get what the host path, its respelling and the folders
// held give it one step at a time, whatever came before it and whatever changed between.

#include "platform/posix/opened_folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/name_lookup.h"

namespace zul {
namespace {

// What a name is given, from the separate steps.
struct Placed {
  bool on_drive = false;
  std::string host;
  int at = 0;
  std::string path;
  std::size_t folder_end = std::string::npos;
};

Placed StepByStep(const OpenedFolders& folders, std::string_view full_name) {
  Placed placed;
  placed.on_drive = ToHostPath(full_name, placed.host);
  if (!placed.on_drive) return {};
  folders.Respell(placed.host);
  const Place place = folders.At(placed.host);
  placed.at = place.at;
  placed.path = place.path;
  const std::string_view path = placed.host;
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && slash + 1 < path.size() &&
      path.find("//") == std::string::npos) {
    placed.folder_end = slash;
  }
  return placed;
}

Placed AtOnce(OpenedFolders& folders, std::string_view full_name) {
  Placed placed;
  Place place{};
  placed.on_drive = folders.PlaceOfName(full_name, place, placed.folder_end);
  if (!placed.on_drive) return {};
  placed.host = folders.PlacedHost();
  placed.at = place.at;
  placed.path = place.path;
  return placed;
}

// A real folder's descriptor, for the folders held.
int FolderDescriptor() { return open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// Names of one folder, each followed by one that could be taken for a name of it, so that
// every such name comes when the folder's names are worked out already.
const std::vector<std::string_view> kNames = {
    "C:\\w\\run\\DIR1",
    "C:\\w\\run\\COUNT",
    "C:\\w\\run\\DIR1.HED",
    "C:\\w\\run\\sub",
    "C:\\w\\run\\DIR2",
    "C:\\w\\run\\sub\\X",
    "C:\\w\\run\\DIR3",
    "C:\\w\\run\\a/b",
    "C:\\w\\run\\DIR4",
    "C:/w/run/DIR5",
    "C:\\w\\run\\DIR6",
    "c:\\w\\run\\DIR7",
    "C:\\w\\run\\DIR8",
    "C:\\w\\run\\..",
    "C:\\w\\run\\DIR9",
    "C:\\w\\run\\.",
    "C:\\w\\run\\DIR10",
    "C:\\w\\run\\",
    "C:\\w\\run\\DIR11",
    "C:\\w\\run\\\\DIR12",
    "C:\\w\\run\\DIR13",
    "C:\\w\\run",
    "C:\\w\\run\\DIR14",
    "C:\\w\\runx\\DIR15",
    "C:\\w\\run\\DIR16",
    "D:\\w\\run\\DIR17",
    "C:\\w\\run\\DIR18",
    "C:\\X",
    "C:\\w\\run\\DIR19",
    "C:X",
    "C:\\w\\run\\DIR20",
    "C:\\w\\RUN\\DIR21",
    "C:\\w\\RUN\\DIR22",
    "C:\\w\\RUN\\SUB",
    "C:\\w\\run\\DIR23",
    "C:\\w\\run\\sub\\..",
    "C:\\w\\run\\DIR24",
    "C:\\w\\run\\sub",
    // Separators at every distance into a longer name.
    "C:\\w\\run\\DIR25",
    "C:\\w\\run\\abcdefg/hijk",
    "C:\\w\\run\\DIR26",
    "C:\\w\\run\\DIR1.HED\\X",
    "C:\\w\\run\\DIR27",
    "C:\\w\\run\\abcdefghijkl\\m",
    "C:\\w\\run\\DIR28",
    "C:\\w\\run\\abcdefghijklmnopq/",
    "C:\\w\\run\\DIR29",
    "C:\\w\\run\\ab\\c",
    "C:\\w\\run\\DIR30",
    "C:\\w\\run\\a/cdefghijklmnop",
    "C:\\w\\run\\DIR31",
    "C:\\w\\run\\abcdefgh\\jklmnopqrstuvwxyz",
    // Names of every length to 17 bytes, long after short and short after long, whose bytes
    // are copied after the folder's without a separator to send them the step-by-step way.
    "C:\\w\\run\\abcdefghijklmnopq",
    "C:\\w\\run\\a",
    "C:\\w\\run\\ab",
    "C:\\w\\run\\abc",
    "C:\\w\\run\\abcdefghijklmnop",
    "C:\\w\\run\\abcd",
    "C:\\w\\run\\abcdefghijklmno",
    "C:\\w\\run\\abcde",
    "C:\\w\\run\\abcdefghi",
    "C:\\w\\run\\abcdef",
    "C:\\w\\run\\abcdefgh",
    "C:\\w\\run\\abcdefg",
    "C:\\w\\run\\b",
    "C:\\w\\run\\xyzxyzxyzxyzxyzxy",
    "C:\\w\\run\\bcdefghijkl",
    "C:\\w\\run\\bcdefghijklm",
    "C:\\w\\run\\bcdefghijklmn",
    "C:\\w\\run\\bcdefghijk",
    "C:\\w\\run\\bcdefghij",
};

struct FolderSetup {
  const char* what;
  std::function<void(OpenedFolders&)> make;
};

TEST(OpenedFolders, EachNameIsPlacedAsTheStepsOneByOnePlaceIt) {
  const std::vector<FolderSetup> setups = {
      {"the working folder alone", [](OpenedFolders& f) { f.SetWorking("/w/run"); }},
      {"no working folder known", [](OpenedFolders&) {}},
      {"the working folder above the names' folder", [](OpenedFolders& f) { f.SetWorking("/w"); }},
      {"a folder held that names spell in another case",
       [](OpenedFolders& f) {
         f.SetWorking("/elsewhere");
         f.Keep("/w/RUN", "/w/run", FolderDescriptor());
       }},
      {"a folder held inside the names' folder, named as one of its files",
       [](OpenedFolders& f) {
         f.SetWorking("/w/run");
         f.Keep("/w/run/sub", "/w/run/sub", FolderDescriptor());
       }},
      {"a folder held inside, spelled otherwise by names",
       [](OpenedFolders& f) {
         f.SetWorking("/w");
         f.Keep("/w/run/SUB", "/w/run/sub", FolderDescriptor());
       }},
      {"a folder held inside one that names spell as it is not",
       [](OpenedFolders& f) {
         f.SetWorking("/w");
         f.Keep("/w/RUN/SUB", "/w/run/sub", FolderDescriptor());
       }},
      {"the working folder inside the names' folder",
       [](OpenedFolders& f) { f.SetWorking("/w/run/sub"); }},
      {"the names' folder held and the working folder beside it",
       [](OpenedFolders& f) {
         f.SetWorking("/w/run");
         f.Keep("/w/run", "/w/run", FolderDescriptor());
       }},
      {"the root held", [](OpenedFolders& f) { f.Keep("/", "/", FolderDescriptor()); }},
  };
  for (const FolderSetup& setup : setups) {
    OpenedFolders folders;
    setup.make(folders);
    for (int round = 0; round < 2; ++round) {
      for (const std::string_view name : kNames) {
        const Placed expected = StepByStep(folders, name);
        const Placed placed = AtOnce(folders, name);
        const auto where =
            std::string(setup.what) + ", round " + std::to_string(round) + ": " + std::string(name);
        EXPECT_EQ(placed.on_drive, expected.on_drive) << where;
        EXPECT_EQ(placed.host, expected.host) << where;
        EXPECT_EQ(placed.at, expected.at) << where;
        EXPECT_EQ(placed.path, expected.path) << where;
        EXPECT_EQ(placed.folder_end, expected.folder_end) << where;
      }
    }
  }
}

// The folders held and the working folder change between two names of one folder: the second
// is reached as they are now.
TEST(OpenedFolders, ANameAfterAChangeOfTheFoldersIsPlacedAsTheyAreNow) {
  OpenedFolders folders;
  folders.SetWorking("/w/run");
  const auto expect_as_steps = [&](std::string_view name, const char* after) {
    const Placed expected = StepByStep(folders, name);
    const Placed placed = AtOnce(folders, name);
    EXPECT_EQ(placed.host, expected.host) << after;
    EXPECT_EQ(placed.at, expected.at) << after;
    EXPECT_EQ(placed.path, expected.path) << after;
    EXPECT_EQ(placed.folder_end, expected.folder_end) << after;
  };
  expect_as_steps("C:\\w\\run\\DIR1", "first");
  expect_as_steps("C:\\w\\run\\DIR2", "second");
  folders.SetWorking("/w");
  expect_as_steps("C:\\w\\run\\DIR2", "the working folder above");
  folders.SetWorking("/w/run");
  expect_as_steps("C:\\w\\run\\DIR2", "the working folder back");
  const int held = FolderDescriptor();
  folders.Keep("/w/run", "/w/run", held);
  expect_as_steps("C:\\w\\run\\DIR3", "the folder held");
  EXPECT_EQ(AtOnce(folders, "C:\\w\\run\\DIR4").at, held);
  folders.Keep("/w/run/sub", "/w/run/sub", FolderDescriptor());
  expect_as_steps("C:\\w\\run\\sub", "a folder held inside");
  expect_as_steps("C:\\w\\run\\DIR5", "a folder held inside, then a file");
  folders.SetWorking("/w");
  expect_as_steps("C:\\w\\run\\DIR6", "the working folder moved up");
  folders.SetWorking({});
  expect_as_steps("C:\\w\\run\\DIR7", "the working folder unknown");
}

}  // namespace
}  // namespace zul
