#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zul::kernels {

// 64 bytes of a block compared one at a time: the window every processor has.
class PortableWindow {
 public:
  static PortableWindow Load(const unsigned char* bytes) {
    PortableWindow window;
    std::memcpy(window.bytes_, bytes, sizeof window.bytes_);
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

}  // namespace zul::kernels
