#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace zul {

// How the program's names meet the system's. On Windows a name is code page 437 bytes, as
// ZUL.CFG gives it, and reaches the system through its wide-character calls, whatever the
// system's or the console's code page; no shell expands "*" and "?", so the program does.
// On POSIX systems a name is the bytes the system keeps, and the shell has expanded them.
// Both separators work in a name on either system; a user of each writes its own.
#ifdef _WIN32
inline constexpr bool kHostNamesInCodePage437 = true;
inline constexpr bool kProgramExpandsWildcards = true;
inline constexpr char kHostSeparator = '\\';
#else
inline constexpr bool kHostNamesInCodePage437 = false;
inline constexpr bool kProgramExpandsWildcards = false;
inline constexpr char kHostSeparator = '/';
#endif

// The system's path for a name of the program's.
[[nodiscard]] std::filesystem::path HostPath(std::string_view name);

// The program's name for a path of the system's; on Windows a character that code page 437
// lacks becomes "?", which names no file.
[[nodiscard]] std::string NameOfHostPath(const std::filesystem::path& path);

// Below 0, 0 or above 0 as `a` comes before, with or after `b` in a listing of the system's
// sorted by name: ignoring case, and on Windows as its own listings sort (an accented
// letter beside its plain one).
[[nodiscard]] int CompareHostNames(std::string_view a, std::string_view b);

// The file open for reading in binary, or nullptr with errno set.
[[nodiscard]] std::FILE* OpenHostFileForReading(std::string_view name);

#ifdef _WIN32
// The text in code page 437, and whether every character had a byte there (those that had
// none are "?").
[[nodiscard]] std::string CodePage437FromWide(std::wstring_view wide, bool& lossless);
#endif

}  // namespace zul
