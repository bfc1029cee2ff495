/*
 * Carries names between code page 437 bytes, the program's form, and the wide characters Windows
 * takes. Paths, comparison and opening all go through the same two conversions, so a name means
 * the same file in each of them.
 */
#include "platform/host_names.h"

#include <windows.h>

#include <algorithm>
#include <climits>

#include "platform/windows/code_page.h"

namespace zul {
namespace {

constexpr UINT kNameCodePage = 437;

}  // namespace

std::wstring WideFromCodePage437(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  // Each byte of this code page becomes one wide character, so `size` is room enough; a failed
  // call gives 0 and so an empty string.
  const int n = MultiByteToWideChar(kNameCodePage, 0, bytes.data(), size, wide.data(), size);
  wide.resize(static_cast<std::size_t>(std::max(n, 0)));
  return wide;
}

std::string CodePage437FromWide(std::wstring_view wide, bool& lossless) {
  lossless = true;
  if (wide.empty()) return {};
  const int size = static_cast<int>(std::min<std::size_t>(wide.size(), INT_MAX));
  std::string bytes(static_cast<std::size_t>(size) * 2, '\0');
  BOOL lost = FALSE;
  // Without best fit, a character lacking its own byte becomes "?" and sets `lost`, rather than
  // passing silently as a lookalike.
  const int n = WideCharToMultiByte(kNameCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size,
                                    bytes.data(), static_cast<int>(bytes.size()), "?", &lost);
  bytes.resize(static_cast<std::size_t>(std::max(n, 0)));
  lossless = lost == FALSE && n > 0;
  return bytes;
}

std::filesystem::path HostPath(std::string_view name) {
  return std::filesystem::path(WideFromCodePage437(name));
}

std::string NameOfHostPath(const std::filesystem::path& path) {
  bool lossless = true;
  return CodePage437FromWide(path.native(), lossless);
}

int CompareHostNames(std::string_view a, std::string_view b) {
  const std::wstring wide_a = WideFromCodePage437(a);
  const std::wstring wide_b = WideFromCodePage437(b);
  const int order = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, wide_a.data(),
                                   static_cast<int>(wide_a.size()), wide_b.data(),
                                   static_cast<int>(wide_b.size()));
  // CSTR_EQUAL is 2, so results 1, 2, 3 become -1, 0, 1; a failed comparison (0) counts as equal.
  return order == 0 ? 0 : order - CSTR_EQUAL;
}

std::FILE* OpenHostFileForReading(std::string_view name) {
  return _wfopen(HostPath(name).c_str(), L"rb");
}

}  // namespace zul
