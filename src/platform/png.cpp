// SPDX-License-Identifier: MIT
// PNG files through libpng, written beside the target and renamed when complete.
#include "platform/png.hpp"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/files.hpp"
#include "platform/screen.hpp"

namespace sm::platform {

bool WriteRgbPng(const unsigned char* rgb, int width, int height, std::string_view name, std::string& error,
                 NameLookup lookup) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // One pass into a buffer of the largest size the picture can take: asking for the exact
  // size first would compress the whole picture twice.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  const auto bytes = std::make_unique_for_overwrite<unsigned char[]>(size);
  if (png_image_write_to_memory(&image, bytes.get(), &size, 0, rgb, 0, nullptr) == 0) {
    error = image.message;
    return false;
  }
  return ReplaceFileContents(name, std::string_view(reinterpret_cast<const char*>(bytes.get()), size), error, lookup);
}

bool WriteScreenPng(const Screen& screen, std::string_view name, std::string& error, NameLookup lookup) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight * 3);
  screen.DisplayedRgb(rgb.data());
  return WriteRgbPng(rgb.data(), Screen::kWidth, Screen::kHeight, name, error, lookup);
}

}  // namespace sm::platform
