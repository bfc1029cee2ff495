#include "companion/standard_error.h"

#include <cstdio>

namespace zul {

void ReportProblem(std::string_view message) {
  const std::string line = "zul: " + Printable(message) + "\n";
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace zul
