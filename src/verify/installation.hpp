// SPDX-License-Identifier: MIT
// The installation a verification reads: where it is, and the names of its yearly files.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sm::verify {

/// The one exception of the program: a failure that stops a subcommand (an installation or a
/// yearly file that cannot be read, an output that cannot be written). Its message names the file.
class VerifyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A stormap installation, found as stormap finds its own, and read in place: nothing of it is
/// written.
class Installation {
 public:
  /// dir (--dir), else $STORMAP_DIR, else the working directory when it holds stormap.cfg,
  /// else the installed default. Reads stormap.cfg for the data directory. Throws VerifyError
  /// when the installation or its stormap.cfg cannot be read.
  static Installation Find(const std::optional<std::string>& dir);

  /// The installation's directory, absolute.
  [[nodiscard]] const std::filesystem::path& Directory() const noexcept { return m_dir; }
  /// The path on disk of a file of the installation (its letter case matched as stormap does).
  [[nodiscard]] std::filesystem::path File(std::string_view name) const;
  /// The path on disk of a yearly file of the data directory: prefix "SVR", "TORN", "WW",
  /// "ACS" or "PRB" and the full year.
  [[nodiscard]] std::filesystem::path YearFile(std::string_view prefix, int year) const;
  /// The data directory as a prefix of its files' names (ending in its separator), absolute.
  [[nodiscard]] std::string DataPrefix() const { return (m_dir / m_dataDirectory).string(); }

 private:
  std::filesystem::path m_dir;
  std::string m_dataDirectory;  // line 1 of stormap.cfg, as it stands (DATA/)
};

}  // namespace sm::verify
