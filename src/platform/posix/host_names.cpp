/*
 * Passes names to and from host paths unchanged, orders them ignoring ASCII case, and opens them
 * for reading.
 */
#include "platform/host_names.h"

namespace zul {

std::filesystem::path HostPath(std::string_view name) { return std::filesystem::path(name); }

std::string NameOfHostPath(const std::filesystem::path& path) { return path.string(); }

int CompareHostNames(std::string_view a, std::string_view b) {
  // Folding to upper case puts "_" (5Fh) after "z" (5Ah); unsigned bytes put 80h and above last.
  const auto folded = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A')
                                : static_cast<unsigned char>(c);
  };
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) {
    if (folded(a[k]) != folded(b[k])) return folded(a[k]) < folded(b[k]) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::FILE* OpenHostFileForReading(std::string_view name) {
  // The view may lack a terminating null, which the copy adds.
  return std::fopen(std::string(name).c_str(), "rb");
}

}  // namespace zul
