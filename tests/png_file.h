#pragma once

// A PNG file as 8-bit RGB pixels, read with libpng's simplified interface where the build
// found libpng (ZUL_HAVE_PNG).

#if ZUL_HAVE_PNG
#include <png.h>
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companion/colour_codes.h"

namespace zul::png_file {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // row by row, three bytes a pixel

  [[nodiscard]] Rgb At(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x)) *
                           3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
  }
};

inline constexpr bool kCanReadPng = ZUL_HAVE_PNG != 0;

// Nothing when the file is missing or no PNG, or when there is no libpng.
inline std::optional<Image> ReadPng(const std::string& path) {
#if ZUL_HAVE_PNG
  png_image reader{};
  reader.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&reader, path.c_str()) == 0) return std::nullopt;
  reader.format = PNG_FORMAT_RGB;
  Image image;
  image.width = static_cast<int>(reader.width);
  image.height = static_cast<int>(reader.height);
  image.rgb.resize(PNG_IMAGE_SIZE(reader));
  if (png_image_finish_read(&reader, nullptr, image.rgb.data(), 0, nullptr) == 0) {
    png_image_free(&reader);
    return std::nullopt;
  }
  return image;
#else
  (void)path;
  return std::nullopt;
#endif
}

}  // namespace zul::png_file
