// SPDX-License-Identifier: MIT
// stormap-verify climatology: days per year with a report near each cell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "support/record_lines.hpp"
#include "verify/verify_fixtures.hpp"

namespace sm::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string Tornado(std::string_view year, std::string_view date, std::string_view start, std::string_view counties) {
  return ReportRecord({{1, year}, {3, "OK"}, {6, "40"}, {8, date.substr(0, 2)}, {10, date.substr(2, 2)}, {12, "1500"},
                       {18, "1"}, {23, start}, {63, counties}, {75, "1"}});
}

// The cell of column 30, row 24 has its centre at 35.64649018 N 97.33700502 W (cs2cs -I). By
// great circles on the sphere of 6371 km: 35 39 N 97 20 W is 0.51 km from it, 36 00 N 97 20 W
// 39.31 km (within 25 miles, 40.23 km), 36 05 N 97 20 W 48.58 km (not). 1992 is a leap year.
void WriteFixture(const fs::path& dir) {
  WriteVerifyInstallation(dir);
  const std::string y1992 = Tornado("92", "0229", "353909720", "109") + Tornado("92", "0229", "360009720", "109") +
                            Tornado("92", "0501", "360509720", "017") + Tornado("92", "0502", "360009720", "017027");
  const std::string y1993 = Tornado("93", "0501", "353909720", "109");
  WriteFile(dir / "data/TORN1992", y1992);
  WriteFile(dir / "data/SVR1992", y1992);
  WriteFile(dir / "data/TORN1993", y1993);
  WriteFile(dir / "data/SVR1993", y1993);
}

TEST(Climatology, FixtureCellCountsEachDayOnce) {
  TempDir dir;
  WriteFixture(dir.Path());
  const RunResult r =
      RunVerify({"climatology", "--dir", dir.Path().string(), "--from", "1992-01-01", "--to", "1993-12-31", "--daily", "--output",
                 "c.tif", "--output", "c.json", "--counts", "counts.csv", "--counts", "counts.json"},
                dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::size_t cell = 24 * 63 + 30;
  // Three dates near the cell (29 February 1992 twice, 2 May 1992, 1 May 1993), over 2 years.
  const GeoTiff tiff = ReadGeoTiff(dir / "c.tif");
  ASSERT_EQ(tiff.bands.size(), 1U + 366U);
  EXPECT_DOUBLE_EQ(tiff.bands[0][cell], 3.0 / 2);
  EXPECT_THAT(tiff.descriptions[0], HasSubstr("days per year with a report within 25 mi"));
  // The daily bands: 29 February (calendar day 60) occurs in one year of the two and had its
  // date; 1 May (day 122) and 2 May (123) one year of two each.
  EXPECT_DOUBLE_EQ(tiff.bands[60][cell], 1.0);
  EXPECT_DOUBLE_EQ(tiff.bands[122][cell], 0.5);
  EXPECT_DOUBLE_EQ(tiff.bands[123][cell], 0.5);
  EXPECT_DOUBLE_EQ(tiff.bands[124][cell], 0.0);
  EXPECT_THAT(tiff.descriptions[60], HasSubstr("on 02-29"));
  const nlohmann::json json = nlohmann::json::parse(ReadFile(dir / "c.json"));
  EXPECT_EQ(json["years"], 2);
  EXPECT_EQ(json["reports"], 5);
  EXPECT_DOUBLE_EQ(json["days_per_year"][cell].get<double>(), 1.5);

  // Per state and county, by the records' own numbers: Oklahoma 4 dates, county 40109 two (29
  // February 1992, 1 May 1993), 40017 two, 40027 one.
  const std::vector<std::vector<std::string>> rows = CsvRows(ReadFile(dir / "counts.csv"));
  const std::vector<std::vector<std::string>> expected = {{"level", "fips", "name", "days", "days_per_year", "reports"},
                                                          {"state", "40", "OK", "4", "2", "5"},
                                                          {"county", "40017", "CANADIAN", "2", "1", "2"},
                                                          {"county", "40027", "CLEVELAND", "1", "0.5", "1"},
                                                          {"county", "40109", "OKLAHOMA", "2", "1", "3"}};
  if (fs::exists(dir / "CNTYMAP.DAT")) {
    EXPECT_EQ(rows, expected);
  } else {
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][3], expected[i][3]);
  }
  EXPECT_EQ(nlohmann::json::parse(ReadFile(dir / "counts.json"))["counties"][2]["days"], 2);
}

TEST(Climatology, SmoothingKeepsTheSumAndFiguresShowTheField) {
  TempDir dir;
  WriteFixture(dir.Path());
  const RunResult r = RunVerify({"climatology", "--dir", dir.Path().string(), "--from", "1992-01-01", "--to", "1993-12-31",
                                 "--daily", "--smooth", "--output", "s.tif", "--output", "s.png", "--output", "s.svg"},
                                dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const GeoTiff tiff = ReadGeoTiff(dir / "s.tif");
  ASSERT_EQ(tiff.bands.size(), 367U);
  // A Gaussian of weights summing to 1 moves days about but keeps them (the fixture is far from
  // the grid's edges): the field's sum is the unsmoothed one, and so is each cell's year.
  const RunResult plain = RunVerify({"climatology", "--dir", dir.Path().string(), "--from", "1992-01-01", "--to", "1993-12-31",
                                     "--daily", "--output", "p.tif"},
                                    dir.Path());
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  const GeoTiff unsmoothed = ReadGeoTiff(dir / "p.tif");
  double before = 0, after = 0;
  for (std::size_t i = 0; i < tiff.bands[0].size(); ++i) {
    before += unsmoothed.bands[0][i];
    after += tiff.bands[0][i];
  }
  EXPECT_NEAR(after, before, 1e-9 * before);
  const std::size_t cell = 24 * 63 + 30;
  double yearBefore = 0, yearAfter = 0;
  for (std::size_t band = 1; band < 367; ++band) {
    for (std::size_t i = 0; i < tiff.bands[band].size(); ++i) {
      yearBefore += unsmoothed.bands[band][i];
      yearAfter += tiff.bands[band][i];
    }
  }
  EXPECT_NEAR(yearAfter, yearBefore, 1e-9 * yearBefore);
  EXPECT_GT(tiff.bands[100][cell], 0.0);  // 10 April, three weeks from 1 May, has a little
  // The figures: the SVG is vector text, the PNG is painted at the cell in the darkest class.
  const std::string svg = ReadFile(dir / "s.svg");
  EXPECT_THAT(svg, HasSubstr("<svg"));
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(ReadPngRgb(dir / "s.png", width, height, rgb));
  const double scale = 752.0 / 4760000.0;
  const int x = static_cast<int>((20 + (-120000 + 2420000) * scale) * 2.5) + 4;
  const int y = static_cast<int>((61 + (3250000 - 1400000) * scale) * 2.5) + 4;
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  EXPECT_NE(std::vector<int>(rgb.begin() + static_cast<long>(at), rgb.begin() + static_cast<long>(at) + 3),
            (std::vector<int>{255, 255, 255}));
}

TEST(Climatology, TornadoDays1982To2011EqualTheNumpyPeer) {
  if (SharedDataDir().empty()) GTEST_SKIP() << SharedDataAbsent();
  if (PeerPython().empty()) GTEST_SKIP() << PeerPythonAbsent();
  TempDir dir;
  WriteVerifyInstallation(dir.Path());
  ASSERT_TRUE(ImportTornadoDatabase(dir.Path()));
  const RunResult plain = RunVerify({"climatology", "--dir", dir.Path().string(), "--from", "1982-01-01", "--to", "2011-12-31",
                                     "--within", "25mi", "--output", "plain.tif"},
                                    dir.Path());
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  const RunResult smooth = RunVerify({"climatology", "--dir", dir.Path().string(), "--from", "1982-01-01", "--to", "2011-12-31",
                                      "--daily", "--smooth", "--output", "smooth.tif"},
                                     dir.Path());
  ASSERT_EQ(smooth.exitCode, 0) << smooth.err;
  // The peer writes its fields as text for the test: annual, smoothed, then the 366 daily bands.
  const std::string peer = RunPeer("climatology_peer.py", {(SharedDataDir() / "spc/database/1950-2022_torn.csv.zip").string(),
                                                           "1982", "2011", "25", (dir / "peer.npz").string()});
  const std::vector<double> annual = NumberLines(peer);
  const GeoTiff ours = ReadGeoTiff(dir / "plain.tif");
  ASSERT_EQ(annual.size(), ours.bands[0].size());
  for (std::size_t cell = 0; cell < annual.size(); ++cell) ASSERT_NEAR(ours.bands[0][cell], annual[cell], 1e-9) << cell;
  // The highest cell: 3.2 days a year (96 dates in 30 years) at column 48, row 34, on Tampa Bay.
  EXPECT_THAT(peer, HasSubstr("highest 3.2 2190\n"));
  EXPECT_THAT(plain.err, HasSubstr("highest 3.2 days per year at 27.63 N 82.64 W (column 48, row 34)"));
  const std::string fields = RunPeer("npz_text.py", {(dir / "peer.npz").string(), "smoothed", "daily"});
  const std::vector<double> expected = NumberLines(fields);
  const GeoTiff smoothed = ReadGeoTiff(dir / "smooth.tif");
  ASSERT_EQ(expected.size(), 367U * smoothed.bands[0].size());
  for (std::size_t band = 0; band < 367; ++band) {
    for (std::size_t cell = 0; cell < smoothed.bands[band].size(); ++cell) {
      ASSERT_NEAR(smoothed.bands[band][cell], expected[band * smoothed.bands[band].size() + cell], 1e-9) << band << " " << cell;
    }
  }
  // Smoothed, the highest lies on the plains of eastern Colorado.
  EXPECT_THAT(smooth.err, HasSubstr("highest 1.27618489 days per year at 39.74 N 103.07 W (column 24, row 18)"));
}

}  // namespace
}  // namespace sm::test
