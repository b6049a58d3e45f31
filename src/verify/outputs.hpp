// SPDX-License-Identifier: MIT
// The files a subcommand writes: the format of each from its name, and their writing beside
// their places, so that each is whole or absent and all are put in place together.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace sm::verify {

/// The formats of the outputs, by extension.
enum class Format { GeoTiff, Csv, Json, Png, Svg, Pdf };

/// The format of a name: .tif or .tiff, .csv, .json, .png, .svg, .pdf (any letter case);
/// nullopt for another.
[[nodiscard]] std::optional<Format> FormatOf(const std::filesystem::path& path) noexcept;
/// True for the figures (PNG, SVG, PDF).
[[nodiscard]] constexpr bool IsFigure(Format format) noexcept {
  return format == Format::Png || format == Format::Svg || format == Format::Pdf;
}
/// "GeoTIFF", "CSV", ...
[[nodiscard]] std::string_view FormatName(Format format) noexcept;

/// One output asked for: its path as given (relative to the directory the program was started
/// in) and its format.
struct OutputRequest {
  std::filesystem::path path;
  Format format = Format::Csv;
};

/// Outputs written into hidden directories beside their places and moved there together when
/// all are complete; on failure, or when the set is destroyed uncommitted, nothing is moved
/// and the hidden directories go.
class OutputSet {
 public:
  OutputSet();
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  /// Where the output of this place is written until the set is committed. Throws
  /// VerifyError when the hidden directory cannot be made.
  [[nodiscard]] std::filesystem::path Stage(const std::filesystem::path& target);
  /// Moves every staged file to its place and says where each went on summary, one line each
  /// ("stormap-verify: wrote FILE"). Throws VerifyError naming the file that could not be moved.
  void Commit(std::ostream& summary);

 private:
  struct Staged;
  std::vector<std::unique_ptr<Staged>> m_staged;
};

/// Writes text to path (a staged file); throws VerifyError naming shownName on failure.
void WriteTextFile(const std::filesystem::path& path, std::string_view text, const std::string& shownName);

}  // namespace sm::verify
