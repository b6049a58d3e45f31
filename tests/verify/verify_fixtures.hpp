// SPDX-License-Identifier: MIT
// What the tests of stormap-verify share: small installations, runs of the program and of its
// independent peers, and reading the outputs back (GDAL for GeoTIFF).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace sm::test {

/// Writes stormap.cfg (data/, grids/, images/) and the data directory into dir, and copies the
/// outline files of the default installation when it is built.
void WriteVerifyInstallation(const std::filesystem::path& dir);

/// Runs stormap-verify with args in cwd.
[[nodiscard]] RunResult RunVerify(const std::vector<std::string>& args, const std::filesystem::path& cwd);

/// Imports the tornado database of the shared data into dir/data with stormap-import; false
/// (and a failure recorded) when it fails.
bool ImportTornadoDatabase(const std::filesystem::path& dir);

/// The python3 with numpy of the peers, or empty.
[[nodiscard]] std::string PeerPython();
/// Why a test that needs the peers skips.
[[nodiscard]] std::string PeerPythonAbsent();
/// Runs a peer script of tests/verify/peers with args; its standard output (a failure is
/// recorded when it does not end with status 0).
[[nodiscard]] std::string RunPeer(const std::string& script, const std::vector<std::string>& args);

/// An area of a yearly outlook file ACS: its header (risk code, the date mmdd of year yy, the
/// outlook time hhmm CST, the category; day 1, issued 0600) and its point lines as given.
[[nodiscard]] std::string AcsArea(std::string_view risk, std::string_view yy, std::string_view mmdd, std::string_view time,
                                  std::string_view category, std::string_view points);

/// An area of a yearly probability file PRB: its header (yy, mmdd, outlook time, hazard, level;
/// day 1, issued 0600) and its point line as given ("LLLL OOOOO ..."); no points for NONE.
[[nodiscard]] std::string PrbArea(std::string_view yy, std::string_view mmdd, std::string_view time, std::string_view hazard,
                                  std::string_view level, std::string_view points);

/// A line of CNTYMAP.DAT: the county's five-digit FIPS number, its name and its ring of
/// points ddmm dddmm (9 characters each, west positive).
[[nodiscard]] std::string CountyLine(std::string_view fips, std::string_view name, std::string_view points);

/// A GeoTIFF read back through GDAL.
struct GeoTiff {
  int columns = 0;
  int rows = 0;
  std::string authority;  ///< "EPSG:5070"
  std::vector<double> transform;
  std::vector<std::string> descriptions;
  std::vector<std::vector<double>> bands;
  std::vector<std::string> metadata;  ///< "NAME=VALUE" of the dataset
};
[[nodiscard]] GeoTiff ReadGeoTiff(const std::filesystem::path& path);

/// The numbers of a text, one per line (lines that are no number are skipped).
[[nodiscard]] std::vector<double> NumberLines(const std::string& text);

/// The lines of a CSV text split at commas (no quoting in the program's tables but for texts
/// in double quotes, which may hold commas).
[[nodiscard]] std::vector<std::vector<std::string>> CsvRows(const std::string& text);

}  // namespace sm::test
