// SPDX-License-Identifier: MIT
// The files of the page (HTML, style sheet, script), built into the program.
#pragma once

#include <span>
#include <string_view>

namespace sm::web {

/// One file of the page: the path it is served at, its content type and its bytes.
struct PageAsset {
  std::string_view path;
  std::string_view contentType;
  std::string_view bytes;
};

/// Every file of the page; "/" is the page itself.
[[nodiscard]] std::span<const PageAsset> PageAssets();

}  // namespace sm::web
