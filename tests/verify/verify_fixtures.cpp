// SPDX-License-Identifier: MIT
// The shared helpers of the tests of stormap-verify.
#include "verify/verify_fixtures.hpp"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <sstream>

#include "support/record_lines.hpp"

namespace sm::test {

namespace fs = std::filesystem;

// Prepares input files, runs the programs and their Python peers, and turns what they write into
// values that a test can compare. A test fills a directory, runs a program in it, then reads the
// outputs back. The helpers that check a result record a failure but still return, so a caller
// that cannot go on must test what it gets.
void WriteVerifyInstallation(const fs::path& dir) {
  fs::create_directories(dir / "data");
  WriteFile(dir / "stormap.cfg", "data/\r\ngrids/\r\nimages/\r\n");
  const fs::path built = fs::path(SM_BUILD_DIR) / "installation";
  for (const char* name : {"PCMAP.DAT", "CNTYMAP.DAT", "FIGMAP.DAT", "STANDARD.STN"}) {
    std::error_code ec;
    // Both calls report through ec instead of throwing, so a file that is absent or cannot be
    // copied is passed over.
    if (fs::exists(built / name, ec)) fs::copy_file(built / name, dir / name, fs::copy_options::overwrite_existing, ec);
  }
}

RunResult RunVerify(const std::vector<std::string>& args, const fs::path& cwd) { return RunProgram(SM_VERIFY_EXE, args, cwd); }

bool ImportTornadoDatabase(const fs::path& dir) {
  const RunResult r = RunProgram(SM_IMPORT_EXE,
                                 {"--quiet", "reports", "--data", (dir / "data").string(),
                                  (SharedDataDir() / "spc/database/1950-2022_torn.csv.zip").string()},
                                 dir);
  // ASSERT_EQ would not compile in a function that returns a value; the caller stops on the
  // returned bool instead.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.exitCode == 0;
}

std::string PeerPython() { return SM_PEER_PYTHON; }

std::string PeerPythonAbsent() { return "no python3 with numpy was found at configure time: the numpy peer cannot run"; }

// The script runs in the peers' directory, so relative paths in args resolve there and not in the
// test's directory. The output is returned even after a failure and may then be incomplete.
std::string RunPeer(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> all = {std::string(SM_PEERS_DIR) + "/" + script};
  all.insert(all.end(), args.begin(), args.end());
  const RunResult r = RunProgram(PeerPython(), all, SM_PEERS_DIR);
  EXPECT_EQ(r.exitCode, 0) << script << ": " << r.err;
  return r.out;
}

// A file that does not open gives a GeoTiff with 0 columns, 0 rows and no bands.
GeoTiff ReadGeoTiff(const fs::path& path) {
  GDALAllRegister();
  GeoTiff tiff;
  GDALDataset* dataset = static_cast<GDALDataset*>(GDALOpen(path.c_str(), GA_ReadOnly));
  EXPECT_NE(dataset, nullptr) << path;
  if (dataset == nullptr) return tiff;
  tiff.columns = dataset->GetRasterXSize();
  tiff.rows = dataset->GetRasterYSize();
  if (const OGRSpatialReference* crs = dataset->GetSpatialRef()) {
    const char* name = crs->GetAuthorityName(nullptr);
    const char* code = crs->GetAuthorityCode(nullptr);
    if (name != nullptr && code != nullptr) tiff.authority = std::string(name) + ":" + code;
  }
  // GDAL writes six coefficients through the pointer, so the vector needs its size beforehand.
  tiff.transform.resize(6);
  dataset->GetGeoTransform(tiff.transform.data());
  if (char** items = dataset->GetMetadata()) {
    for (char** item = items; *item != nullptr; ++item) tiff.metadata.emplace_back(*item);
  }
  // GDAL counts bands from 1, so band 1 lands in bands[0].
  for (int b = 1; b <= dataset->GetRasterCount(); ++b) {
    GDALRasterBand* band = dataset->GetRasterBand(b);
    tiff.descriptions.emplace_back(band->GetDescription());
    // Widening before the multiplication keeps a large raster from overflowing int. The pixel at
    // column c of row r is values[r * columns + c].
    std::vector<double> values(static_cast<std::size_t>(tiff.columns) * static_cast<std::size_t>(tiff.rows));
    EXPECT_EQ(band->RasterIO(GF_Read, 0, 0, tiff.columns, tiff.rows, values.data(), tiff.columns, tiff.rows, GDT_Float64, 0, 0),
              CE_None);
    tiff.bands.push_back(std::move(values));
  }
  // The bands, the metadata list and the spatial reference belong to the dataset, so everything is
  // copied out before this.
  GDALClose(dataset);
  return tiff;
}

// The date is split over two fields: mmdd "0501" puts "05" at 11 and "01" at 14.
std::string AcsArea(std::string_view risk, std::string_view yy, std::string_view mmdd, std::string_view time,
                    std::string_view category, std::string_view points) {
  std::string header(30, ' ');
  PutAt(header, 1, risk);
  PutAt(header, 5, " 1");
  PutAt(header, 8, yy);
  PutAt(header, 11, mmdd.substr(0, 2));
  PutAt(header, 14, mmdd.substr(2, 2));
  PutAt(header, 17, "0600");
  PutAt(header, 22, time);
  PutAt(header, 27, category);
  return header + "\r\n" + std::string(points) + "\r\n";
}

std::string PrbArea(std::string_view yy, std::string_view mmdd, std::string_view time, std::string_view hazard,
                    std::string_view level, std::string_view points) {
  std::string header(35, ' ');
  PutAt(header, 5, " 1");
  PutAt(header, 8, yy);
  PutAt(header, 11, mmdd.substr(0, 2));
  PutAt(header, 14, mmdd.substr(2, 2));
  PutAt(header, 17, "0600");
  PutAt(header, 22, time);
  PutAt(header, 27, hazard);
  PutAt(header, 32, level);
  // Empty points leave the header alone, without the blank line that AcsArea would add.
  return header + "\r\n" + (points.empty() ? "" : std::string(points) + "\r\n");
}

// The blanks after a short name keep the points starting behind the 57th character.
std::string CountyLine(std::string_view fips, std::string_view name, std::string_view points) {
  std::string line(57, ' ');
  PutAt(line, 1, fips);
  PutAt(line, 7, name);
  return line + std::string(points) + "\n";
}

std::vector<double> NumberLines(const std::string& text) {
  std::vector<double> numbers;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    try {
      std::size_t used = 0;
      const double value = std::stod(line, &used);
      // Only a line that is used up entirely counts: "12.5" is kept, "12.5 km" is not. Empty lines
      // and values out of range throw and are skipped below.
      if (used == line.size()) numbers.push_back(value);
    } catch (const std::exception&) {
    }
  }
  return numbers;
}

std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Starting with one field makes an empty line a row of one empty text. The line a,"b,c", gives
    // three fields: a, then b,c without its quotes, then an empty one.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (const char c : line) {
      if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    rows.push_back(std::move(fields));
  }
  return rows;
}

}  // namespace sm::test
