#include "generator/configuration.h"

#include <new>
#include <optional>
#include <string>

#include "conventions/file_name.h"
#include "conventions/number_conversion.h"
#include "conventions/run_time_condition.h"
#include "conventions/utf8_text.h"

namespace zul {
namespace {

constexpr int kConfigFile = 1;

// The full name of a file the run is about to open, as its opening would expand it: a name
// that the name rules refuse raises here what the opening would raise, on the same file.
std::string FullNameOf(Runtime& run, std::string_view name) {
  try {
    return ExpandFileName(name, run.system).full_name;
  } catch (RunTimeCondition& condition) {
    if (FileFailure* failure = condition.file(); failure != nullptr && failure->name.empty()) {
      failure->name = name;
    }
    throw;
  }
}

// What a try at a folder's lock leaves to the run: a run that finds the folder taken stops,
// having written nothing; one that can have no lock goes on without, and says so at its end.
void Locked(Runtime& run, RunLockOutcome outcome, FileFailure file) {
  if (outcome == RunLockOutcome::kHeldByAnother) {
    RaiseFileCondition(Condition::kPermissionDenied, std::move(file));
  }
  if (outcome == RunLockOutcome::kUnavailable) {
    file.refusal.clear();
    run.unlocked_folders.push_back(std::move(file));
  }
}

// One run at a time in the working folder, from before ZUL.CFG is read to the end: a second
// run would cut COUNT while this one reads it back.
// Gives ZUL.CFG's full name.
std::string LockWorkingFolder(Runtime& run) {
  std::string full_name = FullNameOf(run, kConfigurationFileName);
  const RunLockOutcome outcome = run.system.TakeRunLock(full_name);
  Locked(
      run, outcome,
      {std::string(kConfigurationFileName), full_name, 0, "another run is working in this folder"});
  return full_name;
}

// The first bytes of a line, for a notice: a line may be of any length.
std::string Quoted(const Text& line) {
  constexpr std::size_t kMostShown = 40;
  const std::string_view bytes = line.view();
  return "\"" + std::string(bytes.substr(0, kMostShown)) +
         (bytes.size() > kMostShown ? "...\"" : "\"");
}

// A condition that a line of ZUL.CFG caused, other than running out of memory, is named in
// the notice of the file, with the line it came from.
void NoteLine(RunTimeCondition& condition, const std::string& full_name, int line,
              std::string_view what) {
  if (condition.condition() == Condition::kOutOfMemory) return;
  try {
    if (condition.file() == nullptr) condition.set_file({});
    FileFailure& failure = *condition.file();
    failure.name = kConfigurationFileName;
    failure.full_name = full_name;
    const std::string at = " in line " + std::to_string(line);
    if (failure.refusal.empty() && failure.code == 0) {
      failure.refusal = std::string(condition.text()) + at + std::string(what);
    } else if (condition.condition() == Condition::kIllegalFunctionCall ||
               condition.condition() == Condition::kOutOfStringSpace) {
      failure.refusal += "," + at;  // a line too long: which one
    }
  } catch (const std::bad_alloc&) {
    // No memory for the notice: the report says what matters.
  }
}

}  // namespace

void TakeHeaderFolder(Runtime& run, const Configuration& configuration) {
  if (configuration.directory_count < 1) return;
  // Every listing and header lies in the folder of the first listing, whose name the run is
  // about to open: the header's own name may yet be refused when its turn comes.
  const std::string listing = FullNameOf(run, ListingFileName(configuration, 1).view());
  const RunLockOutcome outcome = run.system.TakeFolderLock(listing);
  if (outcome != RunLockOutcome::kHeldByAnother && outcome != RunLockOutcome::kUnavailable) return;
  const Text header = HeaderFileName(configuration, 1);
  std::string full_name = listing;
  try {
    full_name = ExpandFileName(header.view(), run.system).full_name;
  } catch (const RunTimeCondition&) {
    // A header name refused: the notice shows the listing's place instead.
  }
  Locked(run, outcome,
         {std::string(header.view()), std::move(full_name), 0,
          "another run is writing headers in this folder"});
}

// What Line gives for a line the file did not have: no text, taking no room.
const Text& Configuration::EmptyLine() {
  static const Text kEmpty;
  return kEmpty;
}

Configuration LoadConfiguration(Runtime& run, RunObserver& observer) {
  Configuration configuration;
  const std::string full_name = LockWorkingFolder(run);
  run.files.OpenForReading(kConfigFile, kConfigurationFileName);
  configuration.lines = CreateTextTable(0);
  try {
    // Every line is kept as it is read, with no text of its own in between.
    run.files.ForEachLine(kConfigFile,
                          [&](std::string_view line) { configuration.lines.Append(Text(line)); });
  } catch (RunTimeCondition& condition) {
    NoteLine(condition, full_name, configuration.lines.last_slot() + 1, "");
    throw;
  }
  const TextFiles::FileNotes notes = run.files.CloseFile(kConfigFile);
  run.files.CloseAll();
  observer.ConfigurationLinesRead(configuration.lines, notes);

  int n = 0;
  try {
    n = RoundToInteger(NumericValue(configuration.Line(1)));
    if (n < 0) RaiseCondition(Condition::kSubscriptOutOfRange);
    configuration.directory_count = n;
    configuration.listing_path = configuration.Line(n + kListingPathLine);
    configuration.title = configuration.Line(n + kTitleLine);
    configuration.subtitle = configuration.Line(n + kSubtitleLine);
    configuration.directory_number_text = CreateTextTable(n);
    configuration.directory_title = CreateTextTable(n);
  } catch (RunTimeCondition& condition) {
    NoteLine(condition, full_name, 1,
             ", " + Quoted(configuration.Line(1)) + ", the number of directories");
    throw;
  }
  FillDirectoryNumbers(configuration.directory_number_text, n);
  for (int i = 1; i <= n; ++i) configuration.directory_title[i] = configuration.Line(i + 1);
  return configuration;
}

std::optional<Utf8TextLine> FirstUtf8TextLine(const Configuration& configuration) {
  const int n = configuration.directory_count;
  for (int i = 1; i <= n; ++i) {
    if (LooksLikeUtf8(configuration.directory_title[i].view())) {
      return Utf8TextLine{i + 1, "directory " + std::to_string(i) + "'s description"};
    }
  }
  if (LooksLikeUtf8(configuration.title.view())) return Utf8TextLine{n + kTitleLine, "the title"};
  if (LooksLikeUtf8(configuration.subtitle.view())) {
    return Utf8TextLine{n + kSubtitleLine, "the subtitle"};
  }
  return std::nullopt;
}

namespace {

// The longest name made in one piece; a longer one is joined text by text.
constexpr std::size_t kShortName = 64;

// Whether the path prefix, "DIR", the number and a suffix, `size` bytes in all, may be made in
// one piece: where joining them text by text could raise nothing and would leave the text
// space as the one piece does. Each join's result fits within the longest text, and the text
// space has room for the largest two texts that live at once, `most_held` bytes.
bool FitsInOnePiece(std::size_t size, std::size_t most_held) {
  return size <= kShortName && ActiveTextSpace().Fits(most_held);
}

// The name in one piece, where FitsInOnePiece allows it. The number has a few digits, put
// byte by byte rather than through a copy of its own.
Text NameInOnePiece(std::string_view prefix, std::string_view number, std::string_view suffix) {
  char name[kShortName];
  char* at = name;
  at += prefix.copy(at, prefix.size());
  *at++ = 'D';
  *at++ = 'I';
  *at++ = 'R';
  for (const char digit : number) *at++ = digit;
  for (const char c : suffix) *at++ = c;
  return Text(std::string_view(name, static_cast<std::size_t>(at - name)));
}

}  // namespace

Text ListingFileName(const Configuration& configuration, int i) {
  const std::string_view number = configuration.directory_number_text[i].view();
  const std::string_view prefix = configuration.listing_path.view();
  // The prefix and "DIR" live beside the whole name while it is made.
  const std::size_t with_dir = prefix.size() + 3;
  if (FitsInOnePiece(with_dir + number.size(), with_dir + with_dir + number.size())) {
    return NameInOnePiece(prefix, number, {});
  }
  return Join(Join(prefix, "DIR"), number);
}

Text HeaderFileName(const Configuration& configuration, int i) {
  const std::string_view number = configuration.directory_number_text[i].view();
  const std::string_view prefix = configuration.listing_path.view();
  // The listing's name lives beside the header's while it is made, which is more than the
  // listing's name needs while it is made.
  const std::size_t listing = prefix.size() + 3 + number.size();
  if (FitsInOnePiece(listing + 4, listing + listing + 4)) {
    return NameInOnePiece(prefix, number, ".HED");
  }
  return Join(ListingFileName(configuration, i), ".HED");
}

namespace {

// Whether a directory's number of `digits` digits is made at once: where the text space has
// room for both texts that IntegerText and MiddlePart make, the one beside the other.
bool NumberFitsAtOnce(std::size_t digits) { return ActiveTextSpace().Fits(digits + 1 + digits); }

// The digits of 1, 2, 3 and on, each worked out from the one before.
class CountingDigits {
 public:
  void Next() {
    char* digit = std::end(digits_) - 1;
    for (; digit >= first_ && *digit == '9'; --digit) *digit = '0';
    if (digit < first_) {
      *--first_ = '1';
    } else {
      ++*digit;
    }
  }
  [[nodiscard]] std::string_view view() const {
    return {first_, static_cast<std::size_t>(std::end(digits_) - first_)};
  }

 private:
  char digits_[12];  // more than the digits of any int
  char* first_ = std::end(digits_);
};

}  // namespace

Text DirectoryNumberText(int i) {
  char digits[12];
  char* first = std::end(digits);
  for (int rest = i; rest > 0; rest /= 10) *--first = static_cast<char>('0' + rest % 10);
  const std::string_view text(first, static_cast<std::size_t>(std::end(digits) - first));
  if (i >= 1 && NumberFitsAtOnce(text.size())) return Text(text);
  const Text number = IntegerText(i);
  return MiddlePart(number, 2, TextLength(number) - 1);
}

void FillDirectoryNumbers(TextTable& table, int n) {
  CountingDigits digits;
  for (int i = 1; i <= n; ++i) {
    digits.Next();
    if (NumberFitsAtOnce(digits.view().size())) {
      table[i].Assign(digits.view());
    } else {
      table[i] = DirectoryNumberText(i);
    }
  }
}

}  // namespace zul
