#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/run_time_condition.h"
#include "conventions/runtime.h"
#include "fake_platform.h"
#include "generator/header_layout.h"
#include "generator/program_variant.h"
#include "generator/run_driver.h"

namespace zul {
namespace {

// What writing a header left behind: the file, the platform's calls, and the condition
// raised, if any.
struct Written {
  std::string contents;
  std::vector<std::string> log;
  std::optional<int> condition;
  bool operator==(const Written&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Written& w) {
  out << w.contents.size() << " bytes, " << w.log.size() << " calls, condition "
      << (w.condition ? std::to_string(*w.condition) : "none");
  return out;
}

// A header's rows for directory 1, as a run makes them.
struct Header {
  Header() {
    configuration.directory_count = 1;
    configuration.lines = CreateTextTable(10);
    configuration.directory_number_text = CreateTextTable(1);
    configuration.directory_title = CreateTextTable(1);
    configuration.title = Text("Title");
    configuration.subtitle = Text("Subtitle");
    configuration.directory_number_text[1] = Text("1");
    configuration.directory_title[1] = Text("First area");
    for (int k = 0; k < 5; ++k) configuration.lines[6 + k] = Text("@X1F");
    counts.files = Text("    12");
    counts.kilobytes = Text("    345");
    const HeaderLayout layout(configuration);
    layout.Build(1, counts, "03-07-1994", rows);
  }
  Configuration configuration;
  CountTexts counts;
  HeaderRows rows;
};

enum class Target { kDisk, kDevice };

// The header written out by the run's own step, or line by line from the rows as
// TextFiles::WriteLines writes them.
Written WriteHeader(bool by_run, const ProgramVariant& variant, Target target,
                    std::optional<std::size_t> disk) {
  FakePlatform fake;
  if (target == Target::kDevice) fake.MakeCharacterDevice("H.HED");
  if (disk) fake.LimitDisk(*disk);
  Written written;
  Runtime run(fake, "ZUL70   ", 1 << 20);
  const Header header;
  EXPECT_TRUE(header.rows.whole());
  try {
    if (by_run) {
      WriteHeaderFile(run, variant, "H.HED", header.rows);
    } else {
      run.files.CreateForWriting(2, "H.HED");
      const std::array<std::string_view, kHeaderRowCount> lines = header.rows.Lines();
      run.files.WriteLines(2, lines, variant.end_last_row);
      run.files.CloseFile(2);
    }
  } catch (const RunTimeCondition& condition) {
    written.condition = condition.number();
  }
  run.files.CloseAll();
  written.contents = fake.Contents("H.HED");
  written.log = fake.Log();
  return written;
}

// The run writes a whole header row by row with each row's length known beforehand: the file,
// the platform's calls and the failures are those of writing the rows line by line, on a
// disk and on a device (which gets each line at once), and on a disk that fills before the
// first block, at it, just after it, and in the last row.
TEST(HeaderFile, IsWrittenAsItsRowsLineByLine) {
  for (const ProgramVariant* variant : {&kZul70, &kZul70X}) {
    for (const Target target : {Target::kDisk, Target::kDevice}) {
      for (const std::optional<std::size_t> disk :
           {std::optional<std::size_t>{}, std::optional<std::size_t>{0},
            std::optional<std::size_t>{100}, std::optional<std::size_t>{512},
            std::optional<std::size_t>{513}, std::optional<std::size_t>{700}}) {
        SCOPED_TRACE(std::string(variant->module_name) +
                     (target == Target::kDevice ? ", device" : ", disk") + ", limit " +
                     (disk ? std::to_string(*disk) : "none"));
        const Written by_run = WriteHeader(true, *variant, target, disk);
        const Written line_by_line = WriteHeader(false, *variant, target, disk);
        EXPECT_EQ(by_run, line_by_line);
        if (!disk && target == Target::kDisk) {
          EXPECT_EQ(by_run.contents.size(), variant->end_last_row ? 704u : 702u);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zul
