// SPDX-License-Identifier: MIT
// stormap-verify pph: practically perfect hindcasts.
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

constexpr double kPi = 3.14159265358979323846;

// A tornado record of 1990 (CST date and time, start ddmm dddmm, F-scale).
std::string Tornado(std::string_view month, std::string_view day, std::string_view time, std::string_view lat,
                    std::string_view lon, std::string_view fScale = "1") {
  return ReportRecord({{1, "90"}, {3, "OK"}, {6, "40"}, {8, month}, {10, day}, {12, time}, {18, "1"}, {23, lat}, {27, lon},
                       {42, "   101"}, {75, fScale}});
}

// The fixture day: the convective day of 20 May 1990 (06:00 CST on the 20th to 06:00 on the
// 21st). Cells from PROJ's cs2cs: 35 23 N 97 36 W and 35 30 N 97 00 W are both in column 30,
// row 24; 35 00 N 96 00 W lies on the west edge of column 32 (row 25) and belongs to it;
// 36 15 N 97 36 W is in column 30, row 23. The reports at 05:59 on the 20th and at 06:00 on the
// 21st belong to the days before and after.
void WriteFixtureDay(const fs::path& dir) {
  WriteVerifyInstallation(dir);
  const std::string records = Tornado("05", "20", "0559", "3600", "09000") + Tornado("05", "20", "0600", "3523", "09736") +
                              Tornado("05", "20", "1700", "3530", "09700") + Tornado("05", "20", "2300", "3500", "09600") +
                              Tornado("05", "21", "0559", "3615", "09736") + Tornado("05", "21", "0600", "4000", "08000");
  WriteFile(dir / "data/TORN1990", records);
  WriteFile(dir / "data/SVR1990", records);
}

TEST(Pph, FixtureDayEqualsTheHandComputedField) {
  TempDir dir;
  WriteFixtureDay(dir.Path());
  const RunResult r = RunVerify({"pph", "--dir", dir.Path().string(), "--date", "1990-05-20", "--output", "day.tif", "--output",
                                 "day.csv", "--output", "day.json", "--output", "day.png"},
                                dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("1 convective day, 4 reports on the grid"));
  // The cells holding reports: (30, 24), (32, 25), (30, 23). The field at a cell is the sum of
  // w(d) = exp(-d^2 / (2 * 1.5^2)) / (2 pi 1.5^2) over them, d in cells.
  const auto w = [](double d2) { return std::exp(-d2 / 4.5) / (2 * kPi * 2.25); };
  struct Case {
    int column, row;
    double value;
  };
  const Case cases[] = {
      {30, 24, w(0) + w(4 + 1) + w(1)},        // a report cell (with two reports)
      {32, 25, w(0) + w(4 + 1) + w(4 + 4)},    // the report on a cell edge
      {31, 24, w(1) + w(1 + 1) + w(1 + 1)},    // between them
      {30, 23, w(0) + w(1) + w(4 + 4)},
      {40, 10, w(100 + 196) + w(64 + 225) + w(100 + 169)},  // far away
      {0, 0, w(900 + 576) + w(1024 + 625) + w(900 + 529)},  // the grid's corner
  };
  const GeoTiff tiff = ReadGeoTiff(dir / "day.tif");
  ASSERT_EQ(tiff.bands.size(), 1U);
  EXPECT_EQ(tiff.columns, 63);
  EXPECT_EQ(tiff.rows, 41);
  EXPECT_EQ(tiff.authority, "EPSG:5070");
  EXPECT_EQ(tiff.transform, (std::vector<double>{-2560000, 80000, 0, 3360000, 0, -80000}));
  EXPECT_THAT(tiff.descriptions[0], HasSubstr("1990-05-20 12Z to 1990-05-21 12Z"));
  for (const Case& c : cases) {
    EXPECT_NEAR(tiff.bands[0][static_cast<std::size_t>(c.row * 63 + c.column)], c.value, 1e-6 * c.value + 1e-300)
        << c.column << "," << c.row;
  }

  // The table: a row per cell, with the report counts.
  const std::vector<std::vector<std::string>> rows = CsvRows(ReadFile(dir / "day.csv"));
  ASSERT_EQ(rows.size(), 1U + 63 * 41);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"date", "column", "row", "x", "y", "latitude", "longitude", "reports", "pph"}));
  const std::vector<std::string>& okc = rows[1 + 24 * 63 + 30];
  EXPECT_EQ(okc[0], "1990-05-20");
  EXPECT_EQ(okc[3], "-120000");
  EXPECT_EQ(okc[4], "1400000");
  EXPECT_EQ(okc[7], "2");
  EXPECT_NEAR(std::stod(okc[8]), cases[0].value, 1e-9);

  // The summary: the highest value is that of the cell with two reports.
  const nlohmann::json json = nlohmann::json::parse(ReadFile(dir / "day.json"));
  ASSERT_EQ(json["days"].size(), 1U);
  EXPECT_EQ(json["days"][0]["reports"], 4);
  EXPECT_EQ(json["days"][0]["report_cells"], 3);
  EXPECT_NEAR(json["days"][0]["maximum"].get<double>(), cases[0].value, 1e-12);
  EXPECT_EQ(json["days"][0]["maximum_at"]["column"], 30);
  EXPECT_EQ(json["days"][0]["values"].size(), 63U * 41U);

  // The figure: US letter at 2.5 pixels to the point. A quarter of a cell north-east of the
  // centre of the cell with two reports (15.06 %) the field is interpolated between it and its
  // neighbours (14.73 % east, 12.85 % north, 12.53 % north-east): 14.4 %, in the colour of
  // the 10 % class.
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(ReadPngRgb(dir / "day.png", width, height, rgb));
  EXPECT_EQ(width, 1980);
  EXPECT_EQ(height, 1530);
  const auto pixel = [&](double planeX, double planeY) {
    // The map's frame: 20 points from the left, 61 from the top, 752 points across 4,760 km.
    const double scale = 752.0 / 4760000.0;
    const int x = static_cast<int>((20 + (planeX + 2420000) * scale) * 2.5);
    const int y = static_cast<int>((61 + (3250000 - planeY) * scale) * 2.5);
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return std::vector<int>{rgb[at], rgb[at + 1], rgb[at + 2]};
  };
  EXPECT_EQ(pixel(-120000 + 20000, 1400000 + 20000), (std::vector<int>{0xff, 0xd4, 0x47}));
  // The Gulf of Mexico (26.5 N 91 W) unpainted: the figures' water, or white without their base map.
  const std::vector<int> gulf = fs::exists(dir / "FIGMAP.DAT") ? std::vector<int>{156, 195, 230} : std::vector<int>{255, 255, 255};
  EXPECT_EQ(pixel(500000, 400000), gulf);
}

TEST(Pph, EveryDayOfAPeriodIsABand) {
  TempDir dir;
  WriteFixtureDay(dir.Path());
  const RunResult r = RunVerify(
      {"pph", "--dir", dir.Path().string(), "--from", "1990-05-19", "--to", "1990-05-21", "--output", "days.tif"}, dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const GeoTiff tiff = ReadGeoTiff(dir / "days.tif");
  ASSERT_EQ(tiff.bands.size(), 3U);
  // The 19th holds only the report of 05:59 on the 20th and the 21st only the one of 06:00 on
  // the 21st: their highest values are those of one report cell, w(0).
  const auto w = [](double d2) { return std::exp(-d2 / 4.5) / (2 * kPi * 2.25); };
  const double highest[] = {w(0), w(0) + w(4 + 1) + w(1), w(0)};
  for (std::size_t band = 0; band < 3; ++band) {
    EXPECT_NEAR(*std::max_element(tiff.bands[band].begin(), tiff.bands[band].end()), highest[band], 1e-12) << band;
  }
  EXPECT_THAT(tiff.descriptions[2], HasSubstr("1990-05-21 12Z to 1990-05-22 12Z"));
  // December 31 reaches into a year the installation does not have: said, not failed.
  const RunResult endOfYear =
      RunVerify({"pph", "--dir", dir.Path().string(), "--date", "1990-12-31", "--output", "end.json"}, dir.Path());
  EXPECT_EQ(endOfYear.exitCode, 0) << endOfYear.err;
  EXPECT_THAT(endOfYear.err, HasSubstr("SVR1991 is missing: the convective day 1990-12-31 is without the reports of "
                                       "1991-01-01 before 06:00 CST"));
}

TEST(Pph, UsageErrorsAndMissingYearsNameTheirCause) {
  TempDir dir;
  WriteFixtureDay(dir.Path());
  const std::string d = dir.Path().string();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"pph", "--dir", d, "--output", "x.tif"}, 2, "the period is missing"},
      {{"pph", "--dir", d, "--date", "1990-02-30", "--output", "x.tif"}, 2, "--date 1990-02-30: 1990-02-30 is no date"},
      {{"pph", "--dir", d, "--date", "05/20/90", "--output", "x.tif"}, 2, "\"05/20/90\" is no ISO date"},
      {{"pph", "--dir", d, "--date", "052090", "--output", "x.tif"}, 2, "\"052090\" is no ISO date: write 1990-05-20"},
      {{"pph", "--dir", d, "--date", "1990-05-20T12:00", "--output", "x.tif"}, 2, "is a moment, not a day"},
      {{"pph", "--dir", d, "--from", "1990-05-21", "--to", "1990-05-20", "--output", "x.tif"}, 2, "is before --from"},
      {{"pph", "--dir", d, "--date", "1990-05-20", "--kind", "hurricane", "--output", "x.tif"}, 2, "--kind hurricane"},
      {{"pph", "--dir", d, "--date", "1990-05-20", "--output", "x.shp"}, 2, "the name's extension chooses the format"},
      {{"pph", "--dir", d, "--date", "1990-05-20"}, 2, "no --output"},
      {{"pph", "--dir", d, "--from", "1990-05-20", "--to", "1990-05-21", "--output", "x.png"}, 2, "shows one day"},
      {{"pph", "--dir", d, "--date", "1989-05-20", "--output", "x.tif"}, 1, "SVR1989: cannot be read"},
      {{"pph", "--dir", d + "/none", "--date", "1990-05-20", "--output", "x.tif"}, 1, "no such installation directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult r = RunVerify(c.args, dir.Path());
    EXPECT_EQ(r.exitCode, c.status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_FALSE(fs::exists(dir / "x.tif"));  // nothing written
  }
}

TEST(Pph, TwentySeventhOfApril2011EqualsTheNumpyPeer) {
  if (SharedDataDir().empty()) GTEST_SKIP() << SharedDataAbsent();
  if (PeerPython().empty()) GTEST_SKIP() << PeerPythonAbsent();
  TempDir dir;
  WriteVerifyInstallation(dir.Path());
  ASSERT_TRUE(ImportTornadoDatabase(dir.Path()));
  const RunResult r = RunVerify({"pph", "--dir", dir.Path().string(), "--date", "2011-04-27", "--output", "day.tif"}, dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string peer =
      RunPeer("pph_peer.py", {(SharedDataDir() / "spc/database/1950-2022_torn.csv.zip").string(), "2011-04-27"});
  const std::vector<double> expected = NumberLines(peer);
  const GeoTiff tiff = ReadGeoTiff(dir / "day.tif");
  ASSERT_EQ(tiff.bands.size(), 1U);
  ASSERT_EQ(expected.size(), tiff.bands[0].size());
  for (std::size_t cell = 0; cell < expected.size(); ++cell) ASSERT_NEAR(tiff.bands[0][cell], expected[cell], 1e-6) << cell;
  // The peer's count of segments and cells, and where the highest value lies (column 42, row 26,
  // 33.86 N 86.84 W, north-west of Birmingham).
  EXPECT_THAT(peer, HasSubstr(" 1680 182 67\n"));
  EXPECT_THAT(r.err, HasSubstr("182 reports on the grid; highest 0.726716777 on 2011-04-27 at 33.86 N 86.84 W"));
}

}  // namespace
}  // namespace sm::test
