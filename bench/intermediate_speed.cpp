// How fast the two intermediate types do the arithmetic's two jobs: a running total of sizes
// that are not whole numbers, each sum stored to a double, and a total brought to thousands,
// Floor((total + 500) / 1000) stored. Prints nanoseconds per operation for each type; the
// checksums show that both computed the same doubles.
//
//   bench/intermediate_speed   (builds this file with the software type and runs it)
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "conventions/software_intermediate.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<double> Sizes(std::size_t n) {
  std::vector<double> sizes(n);
  std::uint64_t state = 1994;
  for (double& s : sizes) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    s = static_cast<double>(state >> 40) + 0.25;  // not whole: the rounding path
  }
  return sizes;
}

template <typename Sum, typename Thousands>
void Time(const char* name, const std::vector<double>& sizes, Sum sum, Thousands thousands) {
  const auto start = Clock::now();
  const double total = sum(sizes);
  const auto middle = Clock::now();
  std::uint64_t check = 0;
  for (const double s : sizes) check += std::bit_cast<std::uint64_t>(thousands(s * 4096));
  const auto end = Clock::now();
  const auto ns = [&](auto a, auto b) {
    return std::chrono::duration<double, std::nano>(b - a).count() /
           static_cast<double>(sizes.size());
  };
  std::printf("%-10s add and store %6.2f ns   thousands %6.2f ns   check %016llx %016llx\n", name,
              ns(start, middle), ns(middle, end),
              static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(total)),
              static_cast<unsigned long long>(check));
}

}  // namespace

int main() {
  using zul::SoftwareIntermediate;
  const std::vector<double> sizes = Sizes(20'000'000);
  for (int round = 0; round < 3; ++round) {
#if defined(__x86_64__) || defined(__i386__)
    Time(
        "hardware", sizes,
        [](const std::vector<double>& v) {
          double total = 0;
          for (const double s : v) total = static_cast<double>(static_cast<long double>(total) + s);
          return total;
        },
        [](double t) {
          return static_cast<double>(std::floor((static_cast<long double>(t) + 500) / 1000));
        });
#endif
    Time(
        "software", sizes,
        [](const std::vector<double>& v) {
          double total = 0;
          for (const double s : v) (void)(SoftwareIntermediate{total} + s).ToDouble(total);
          return total;
        },
        [](double t) {
          double stored = 0;
          (void)((SoftwareIntermediate{t} + 500) / 1000).Floor().ToDouble(stored);
          return stored;
        });
  }
}
