// The kernel every processor runs: a window is 64 bytes compared one at a time.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/kernel_tables.h"
#include "kernels/listing_line.h"
#include "kernels/scan_kernel.h"

namespace zul::kernels::portable {
namespace {

class Window {
 public:
  static Window Load(const unsigned char* bytes) {
    Window window;
    std::memcpy(window.bytes_, bytes, sizeof window.bytes_);
    return window;
  }
  static Window LoadTail(const unsigned char* bytes, std::size_t count) {
    Window window;
    std::memcpy(window.bytes_, bytes, count);
    return window;
  }
  [[nodiscard]] std::uint64_t Equal(unsigned char byte) const {
    std::uint64_t bits = 0;
    for (int k = 0; k < 64; ++k) bits |= std::uint64_t{bytes_[k] == byte} << k;
    return bits;
  }

 private:
  unsigned char bytes_[64] = {};
};

#include "kernels/generic/usual_lines.h"

bool RunsHere() { return true; }

}  // namespace
}  // namespace zul::kernels::portable

namespace zul::kernels {

const ScanKernel kPortableKernel = {"portable", portable::RunsHere,
                                    portable::FindLines<portable::Window>,
                                    portable::CountEntries<portable::Window>};

}  // namespace zul::kernels
