// SPDX-License-Identifier: MIT
// Screen images as four bit-plane files N.BP0 to N.BP3.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sm::platform {
class Screen;
class Diagnostics;
}  // namespace sm::platform

namespace sm::common {

/// Size of a plane file: a 7-byte header (FD hex, segment A000 hex, offset 0, length 38400,
/// little-endian) followed by the 38400 bytes of one bit plane.
constexpr int kPlaneHeaderBytes = 7;
constexpr int kPlaneDataBytes = 38400;

/// A file written with an image, as part of it (its attributes).
struct FileWithImage {
  std::string name;
  std::string bytes;
};

/// Writes the colour numbers of the whole screen as N.BP0 to N.BP3 (N with its directory
/// prefix), and the files alongside, as one set: under the image's lock, so that two runs
/// saving the same image take turns, and replaced together, so that a reader or a run
/// killed at any moment leaves all of the old files or all of the new. Failures are
/// reported through diag; returns false when the image was not saved (the old one stays).
bool SaveImage(const platform::Screen& screen, std::string_view name, platform::Diagnostics& diag,
               const std::vector<FileWithImage>& alongside = {});

/// Result of loading the planes of an image.
struct LoadResult {
  bool complete = true;  ///< all four planes were loaded
  std::string failedFile;  ///< the first plane file that could not be loaded
  std::string reason;      ///< why
  /// Every plane file that could not be loaded, with its reason, in plane order.
  std::vector<std::pair<std::string, std::string>> failures;
};

/// Replaces the screen's bit planes with those of N.BP0 to N.BP3. A plane file that is
/// missing, unreadable, not a plane file (first byte not FD hex) or short leaves that plane
/// as it was; the other planes are still loaded. Does not blank text row 60. While a run
/// saves the image, waits for it (saying so through diag when one is given).
[[nodiscard]] LoadResult LoadPlanes(platform::Screen& screen, std::string_view name,
                                    platform::Diagnostics* diag = nullptr);

/// LoadPlanes, reporting each plane file that could not be loaded through diag, then 80
/// blanks on text row 60 (pixel rows 472-479 become colour 0).
void LoadImage(platform::Screen& screen, std::string_view name, platform::Diagnostics& diag);

}  // namespace sm::common
