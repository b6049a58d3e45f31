// SPDX-License-Identifier: MIT
// Outputs staged beside their places, through the export's staged file sets.
#include "verify/outputs.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "export/gis/detail/staged_files.hpp"
#include "platform/diagnostics.hpp"
#include "platform/files.hpp"
#include "verify/installation.hpp"

namespace sm::verify {

namespace fs = std::filesystem;

namespace {

// Where a wait for another program writing the same outputs is said.
platform::Diagnostics& Messages() {
  // Built on the first call and shared by every Stage and Commit in the process.
  static platform::Diagnostics diag("stormap-verify");
  return diag;
}

}  // namespace

// Only the last extension counts, dot included: "map.csv.PNG" gives ".PNG", lowered to ".png", so
// Png. A name without an extension gives an empty string and falls through to nullopt.
std::optional<Format> FormatOf(const fs::path& path) noexcept {
  std::string extension = path.extension().string();
  // Folds A to Z by arithmetic, so the result does not depend on the locale.
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension == ".tif" || extension == ".tiff") return Format::GeoTiff;
  if (extension == ".csv") return Format::Csv;
  if (extension == ".json") return Format::Json;
  if (extension == ".png") return Format::Png;
  if (extension == ".svg") return Format::Svg;
  if (extension == ".pdf") return Format::Pdf;
  return std::nullopt;
}

std::string_view FormatName(Format format) noexcept {
  switch (format) {
    case Format::GeoTiff: return "GeoTIFF";
    case Format::Csv: return "CSV";
    case Format::Json: return "JSON";
    case Format::Png: return "PNG";
    case Format::Svg: return "SVG";
    case Format::Pdf: return "PDF";
  }
  // Reached only by a value outside the enumerators; the switch has no default.
  return "";
}

struct OutputSet::Staged {
  fs::path target;
  exports::detail::StagedFiles files;
};

OutputSet::OutputSet() = default;
// Defined here, where Staged is complete, because destroying the unique_ptr elements needs its
// full type.
OutputSet::~OutputSet() = default;

fs::path OutputSet::Stage(const fs::path& target) {
  auto staged = std::make_unique<Staged>();
  staged->target = target;
  std::string error;
  // Thrown before the push_back, so a target that failed to open never joins the set.
  if (!staged->files.Open(target, Messages(), error)) throw VerifyError(target.string() + ": cannot be written: " + error);
  fs::path path = staged->files.Stage(target.filename().string());
  m_staged.push_back(std::move(staged));
  return path;
}

void OutputSet::Commit(std::ostream& summary) {
  for (const auto& staged : m_staged) {
    std::vector<fs::path> committed;
    std::string error;
    if (!staged->files.Commit(committed, Messages(), error)) throw VerifyError(staged->target.string() + ": cannot be written: " + error);
    summary << "stormap-verify: wrote " << staged->target.string() << '\n';
  }
  // Reached only when every commit succeeded; a second Commit then has nothing to move or report.
  m_staged.clear();
}

void WriteTextFile(const fs::path& path, std::string_view text, const std::string& shownName) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw VerifyError(shownName + ": cannot be written: " + std::strerror(errno));
  // Empty text writes 0 of 0 bytes and counts as success, leaving an empty file.
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Kept before fclose, which may overwrite errno.
  const int savedErrno = errno;
  // fclose comes first in the test so the file is closed even after a short write. It also flushes
  // the buffer, so a full disk may show only here; the message then takes the fresh errno.
  if (std::fclose(file) != 0 || !written) {
    throw VerifyError(shownName + ": cannot be written: " + std::strerror(written ? errno : savedErrno));
  }
}

}  // namespace sm::verify
