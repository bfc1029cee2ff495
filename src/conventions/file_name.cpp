#include "conventions/file_name.h"

#include <array>
#include <optional>
#include <string>

#include "conventions/hex_digits.h"
#include "conventions/run_time_condition.h"

namespace zul {
namespace {

constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Device words that DOS reads as "KYBD:" and the like. Such names are refused rather than
// passed to the system, where they would name an ordinary file.
bool NamesDevice(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return false;
  constexpr std::array<std::string_view, 9> kDevices = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                        "LPT1", "LPT2", "LPT3", "PIPE"};
  std::array<char, 4> word{};
  for (std::size_t k = 0; k < 4; ++k) word[k] = Upper(name[k]);
  const std::string_view upper(word.data(), word.size());
  for (const auto device : kDevices) {
    if (upper == device) return true;
  }
  return false;
}

// 64 for a name the name rules refuse, with the rule that refused it.
[[noreturn]] void Refuse(std::string_view why) {
  std::string reason = "refused as a DOS file name (";
  reason += why;
  reason += ')';
  RaiseFileRefusal(Condition::kBadFileName, std::move(reason));
}

std::string Described(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string("the character \"") + c + "\"";
  return std::string("the byte ") + kHexDigits[byte >> 4] + kHexDigits[byte & 0xF] + "h";
}

// The characters no DOS name holds: the control bytes, those above the printable ones, and
// the punctuation the system reads as its own. A table, as every character of every name
// is judged.
constexpr std::array<bool, 256> kRefusedCharacters = [] {
  std::array<bool, 256> refused{};
  for (int byte = 0; byte < 256; ++byte) refused[byte] = byte < 0x20 || byte >= 0x7F;
  for (const char c : std::string_view("\"+,:;<=>[]|"))
    refused[static_cast<unsigned char>(c)] = true;
  return refused;
}();

bool IsRefused(char c) { return kRefusedCharacters[static_cast<unsigned char>(c)]; }

// Each character of a plain name in upper case, a dot as it is, or 0 where the rules judge it.
constexpr std::array<char, 256> kPlainUpper = [] {
  std::array<char, 256> upper{};
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    if (!kRefusedCharacters[byte]) upper[byte] = Upper(static_cast<char>(byte));
  }
  for (const char c : std::string_view("\\/*?")) upper[static_cast<unsigned char>(c)] = 0;
  return upper;
}();

// Writes in upper case at `out` the usual name, of one component with one to eight characters
// before its one dot (if any) and none the rules judge: the rules give it the same full name.
bool WritePlainComponent(std::string_view name, char* out) {
  if (name.empty() || name.front() == '.') return false;
  std::size_t name_part = name.size();
  for (std::size_t k = 0; k < name.size(); ++k) {
    const char upper = kPlainUpper[static_cast<unsigned char>(name[k])];
    out[k] = upper;
    // A character to judge (0), the dot and a few marks sort at or below the dot, the letters
    // and digits above it: one comparison passes these.
    if (static_cast<unsigned char>(upper) > '.') continue;
    if (upper == 0 || (upper == '.' && name_part != name.size())) return false;
    if (upper == '.') name_part = k;
  }
  return name_part <= 8;
}

// Builds the path one character at a time, judging each against the component it joins.
class NameBuilder {
 public:
  NameBuilder(std::string prefix, std::size_t limit)
      : full_(std::move(prefix)), limit_(limit), component_start_(full_.size()) {}

  void Take(char c) {
    if (IsSeparator(c)) {
      EndComponent(c);
    } else if (c == '.') {
      TakeDot();
    } else {
      TakeCharacter(c);
    }
  }

  ExpandedName Finish() {
    if (dots_ != Dots::kNone) {
      DropDotComponent();
      // A final "." or ".." takes its separator with it, but the root keeps its "\".
      if (component_start_ - 1 > kRootSeparator) full_.resize(component_start_ - 1);
    }
    return {std::move(full_), wildcard_};
  }

 private:
  enum class Dots { kNone, kOne, kTwo };            // a component of "." or ".." so far
  static constexpr std::size_t kRootSeparator = 2;  // "C:\": the separator at index 2

  void Append(char c) {
    if (full_.size() >= limit_) {
      Refuse("longer than " + std::to_string(limit_) + " characters in full");
    }
    full_.push_back(c);
  }

  void EndComponent(char separator) {
    if (dots_ != Dots::kNone) {
      DropDotComponent();  // the separator goes with it
    } else {
      Append(separator);
      component_start_ = full_.size();
    }
    ResetComponent();
  }

  // Removes a "." component, or a ".." component with the one before it.
  void DropDotComponent() {
    full_.resize(component_start_);
    if (dots_ == Dots::kTwo) {
      // The component before ends at the separator at component_start_ - 1; at the root
      // there is none to remove.
      if (component_start_ - 1 <= kRootSeparator) Refuse("\"..\" above the root");
      const auto before = full_.find_last_of("\\/", component_start_ - 2);
      component_start_ = before + 1;
      full_.resize(component_start_);
    }
  }

  void TakeDot() {
    if (dots_ == Dots::kTwo) Refuse("a dot after \"..\"");
    if (has_dot_ && dots_ == Dots::kNone) {
      if (!dot_added_) Refuse("two dots in one name");
      Refuse("the name part of " + std::to_string(typed_) +
             " characters gets a dot, which makes two");
    }
    if (dots_ == Dots::kOne) {
      dots_ = Dots::kTwo;
    } else if (length_ == 0) {
      dots_ = Dots::kOne;
    } else {
      has_dot_ = true;
    }
    Append('.');
    ++length_;
  }

  void TakeCharacter(char c) {
    if (IsRefused(c)) Refuse(Described(c) + " is refused");
    if (dots_ == Dots::kTwo) Refuse("\"..\" followed by more");
    if (c == '*' || c == '?') wildcard_ = true;
    if (dots_ == Dots::kOne) {
      dots_ = Dots::kNone;  // ".X": an extension whose name part is empty
      has_dot_ = true;
    } else if (!has_dot_ && name_length_ == 8) {
      Append('.');  // a ninth character starts the extension
      has_dot_ = true;
      dot_added_ = true;
    }
    Append(Upper(c));
    ++length_;
    ++typed_;
    if (!has_dot_) ++name_length_;
  }

  void ResetComponent() {
    dots_ = Dots::kNone;
    has_dot_ = false;
    length_ = 0;
    name_length_ = 0;
    typed_ = 0;
    dot_added_ = false;
  }

  std::string full_;
  std::size_t limit_;
  std::size_t component_start_;
  Dots dots_ = Dots::kNone;
  bool has_dot_ = false;
  std::size_t length_ = 0;
  std::size_t name_length_ = 0;
  std::size_t typed_ = 0;   // the component's characters other than dots
  bool dot_added_ = false;  // the component's dot is the one a ninth character brought
  bool wildcard_ = false;
};

// The full name by the rules, the usual names formed the quick way where `quick` is set.
// Every condition is raised here, before any part of the name is formed.
void Expand(std::string_view name, FileSystem& platform, ExpandedName& into, bool quick) {
  if (name.empty()) RaiseCondition(Condition::kBadFileNameOrNumber);
  if (NamesDevice(name)) Refuse("it names the device " + std::string(name.substr(0, 5)));

  char drive = 0;
  if (name.size() >= 2 && name[1] == ':') {
    drive = Upper(name[0]);
    name.remove_prefix(2);
  } else {
    drive = platform.CurrentDrive();
  }

  std::optional<std::string_view> directory;
  if (name.empty() || !IsSeparator(name.front())) {
    directory = platform.CurrentDirectory(drive);
    if (!directory) {
      RaiseFileRefusal(Condition::kDeviceUnavailable,
                       std::string("no drive ") + drive + ": with a current directory");
    }
  }
  // The whole name in one piece of memory: the drive, the directory and two separators, the
  // name, and room for the dots that its ninth characters bring.
  std::string& full = into.full_name;
  const std::size_t directory_size = directory ? directory->size() : 0;
  const bool closing_separator = directory_size > 0 && directory->back() != '\\';
  const std::size_t prefix_size = directory ? 3 + directory_size + closing_separator : 2;
  std::size_t limit = kFullNameLimit;
  if (directory_size > kReportedDirectoryLimit) limit += directory_size - kReportedDirectoryLimit;
  const bool plain_size = quick && prefix_size + name.size() <= limit;
  full.reserve(prefix_size + name.size() + name.size() / 8);
  full.resize(plain_size ? prefix_size + name.size() : prefix_size);
  char* const out = full.data();
  out[0] = drive;
  out[1] = ':';
  if (directory) {
    out[2] = '\\';
    directory->copy(out + 3, directory_size);
    if (closing_separator) out[3 + directory_size] = '\\';
  }
  if (plain_size) {
    if (WritePlainComponent(name, out + prefix_size)) {
      into.wildcard = false;
      return;
    }
    full.resize(prefix_size);
  }
  NameBuilder builder(std::move(full), limit);
  for (const char c : name) builder.Take(c);
  into = builder.Finish();
}

}  // namespace

void ExpandFileName(std::string_view name, FileSystem& platform, ExpandedName& into) {
  Expand(name, platform, into, true);
}

ExpandedName ExpandFileName(std::string_view name, FileSystem& platform) {
  ExpandedName expanded;
  ExpandFileName(name, platform, expanded);
  return expanded;
}

void ExpandFileNameByRules(std::string_view name, FileSystem& platform, ExpandedName& into) {
  Expand(name, platform, into, false);
}

}  // namespace zul
