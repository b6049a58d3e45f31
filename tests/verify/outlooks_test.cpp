// SPDX-License-Identifier: MIT
// stormap-verify outlooks: the scores of the day-1 outlooks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "support/record_lines.hpp"
#include "verify/verify_fixtures.hpp"

namespace sm::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr double kPi = 3.14159265358979323846;

std::string Tornado(std::string_view start, std::string_view fScale) {
  return ReportRecord({{1, "91"}, {3, "OK"}, {6, "40"}, {8, "05"}, {10, "01"}, {12, "1500"}, {18, "1"}, {23, start}, {75, fScale}});
}

// The land: one county, the box 34 36 N to 36 00 N, 97 48 W to 96 00 W, which holds the centres
// of four cells (cs2cs -I): column 30, row 24 at 35.6465 N 97.3370 W; (31, 24) 35.6532 N
// 96.4457 W; (30, 25) 34.9317 N 97.3246 W; (31, 25) 34.9384 N 96.4416 W. Their neighbours'
// centres lie 0.3 degrees or more beyond it.
//
// 1 May 1991, the 13Z outlook (0700 CST): a slight risk over the whole box, a moderate risk
// over (30, 24) alone (35 18 N to 36 00 N, 97 48 W to 96 54 W). The tornado probabilities: 5 %
// over the box, 10 % over (30, 24), the hatched significant area over (31, 25) alone. Two
// tornadoes: an F1 0.5 km from the centre of (30, 24) and an F2 0.9 km from that of (31, 25);
// every other centre is 79 km or more from them.
void WriteFixture(const fs::path& dir) {
  WriteVerifyInstallation(dir);
  WriteFile(dir / "CNTYMAP.DAT", CountyLine("40109", "BOX", "343609748360009748360009600343609600"));
  const std::string records = Tornado("353909720", "1") + Tornado("345609626", "2");
  WriteFile(dir / "data/TORN1991", records);
  WriteFile(dir / "data/SVR1991", records);
  WriteFile(dir / "data/TORN1992", "");
  WriteFile(dir / "data/SVR1992", "");
  WriteFile(dir / "data/ACS1991",
            AcsArea(" 6", "91", "0501", "0700", "SLGT", "3436  097483600  097483600  096003436  096009999  00000") +
                AcsArea(" 7", "91", "0501", "0700", "MDT ", "3518  097483600  097483600  096543518  096549999  00000"));
  WriteFile(dir / "data/PRB1991",
            PrbArea("91", "0501", "0700", "TORN", "0.05", "3460 09780 3600 09780 3600 09600 3460 09600 3460 09780") +
                PrbArea("91", "0501", "0700", "TORN", "0.10", "3530 09780 3600 09780 3600 09690 3530 09690 3530 09780") +
                PrbArea("91", "0501", "0700", "TORN", "SIGN", "3460 09690 3520 09690 3520 09600 3460 09600 3460 09690") +
                PrbArea("91", "0501", "0700", "HAIL", "NONE", ""));
}

const nlohmann::json& Level(const nlohmann::json& levels, const std::string& name, const std::string& against = "reports") {
  for (const nlohmann::json& l : levels) {
    if (l["level"] == name) return l[against];
  }
  ADD_FAILURE() << name;
  static const nlohmann::json none;
  return none;
}

TEST(Outlooks, FixtureDayEqualsTheHandCount) {
  TempDir dir;
  WriteFixture(dir.Path());
  const RunResult r = RunVerify({"outlooks", "--dir", dir.Path().string(), "--from", "1991-05-01", "--to", "1991-05-02",
                                 "--output", "o.json", "--output", "o.csv", "--output", "o.png", "--output", "o.pdf"},
                                dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("1 categorical and 1 probabilistic day 1 outlooks of 1300 UTC verified against 2 reports on 4 "
                               "land cells; 1 days without that outlook left out"));
  const nlohmann::json json = nlohmann::json::parse(ReadFile(dir / "o.json"));
  EXPECT_EQ(json["land_cells"], 4);
  // Observed: (30, 24) and (31, 25). Slight risk (and TSTM, MRGL below it) forecast on all four:
  // 2 hits, 2 false alarms; moderate (and ENH) on (30, 24): 1 hit, 1 miss, 2 correct negatives.
  struct Case {
    const char* level;
    long hits, misses, falseAlarms, correctNegatives;
  };
  const Case cases[] = {{"TSTM", 2, 0, 2, 0}, {"MRGL", 2, 0, 2, 0}, {"SLGT", 2, 0, 2, 0}, {"ENH", 1, 1, 0, 2},
                        {"MDT", 1, 1, 0, 2},  {"HIGH", 0, 2, 0, 2}, {"5%", 2, 0, 2, 0},   {"10%", 1, 1, 0, 2},
                        {"SIGN", 1, 0, 0, 3}};  // SIGN against the significant reports: (31, 25) alone
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const nlohmann::json& l = Level(json["levels"], c.level);
    EXPECT_EQ(l["hits"], c.hits);
    EXPECT_EQ(l["misses"], c.misses);
    EXPECT_EQ(l["false_alarms"], c.falseAlarms);
    EXPECT_EQ(l["correct_negatives"], c.correctNegatives);
  }
  const nlohmann::json& slight = Level(json["levels"], "SLGT");
  EXPECT_DOUBLE_EQ(slight["pod"].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(slight["far"].get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(slight["csi"].get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(slight["bias"].get<double>(), 2.0);
  EXPECT_TRUE(Level(json["levels"], "HIGH")["far"].is_null());  // nothing forecast
  // Reports inside: both in the slight risk, one in the moderate.
  for (const nlohmann::json& l : json["levels"]) {
    if (l["level"] == "SLGT") {
      EXPECT_EQ(l["reports_inside"], 2);
    }
    if (l["level"] == "MDT") {
      EXPECT_EQ(l["reports_inside"], 1);
    }
  }
  // Brier: forecasts 0.10 (observed), 0.05 (observed), 0.05 and 0.05 (not): (0.81 + 0.9025 +
  // 0.0025 + 0.0025) / 4; the sample's climatology 0.5 x 0.5.
  const double brier = (0.81 + 0.9025 + 0.0025 + 0.0025) / 4;
  EXPECT_NEAR(json["brier"]["brier"].get<double>(), brier, 1e-12);
  EXPECT_NEAR(json["brier"]["brier_climatology"].get<double>(), 0.25, 1e-12);
  EXPECT_NEAR(json["brier"]["brier_skill"].get<double>(), 1 - brier / 0.25, 1e-12);
  const nlohmann::json& table = json["brier"]["reliability"];
  ASSERT_EQ(table.size(), 2U);
  EXPECT_DOUBLE_EQ(table[0]["forecast"].get<double>(), 0.05);
  EXPECT_EQ(table[0]["points"], 3);
  EXPECT_DOUBLE_EQ(table[0]["observed"].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(table[1]["forecast"].get<double>(), 0.10);
  EXPECT_EQ(table[1]["points"], 1);
  // Against the hindcast of the two report cells: w(0) + w(2) at them and 2 w(1) between
  // (w(d2) = exp(-d2 / 4.5) / (2 pi 2.25)), all above 10 %.
  const auto w = [](double d2) { return std::exp(-d2 / 4.5) / (2 * kPi * 2.25); };
  const double atReports = w(0) + w(2), between = 2 * w(1);
  const nlohmann::json& ten = Level(json["levels"], "10%", "hindcast");
  EXPECT_EQ(ten["hits"], 1);
  EXPECT_EQ(ten["misses"], 3);
  const double brierPph = (std::pow(0.10 - atReports, 2) + std::pow(0.05 - atReports, 2) + 2 * std::pow(0.05 - between, 2)) / 4;
  EXPECT_NEAR(json["brier_hindcast"]["brier"].get<double>(), brierPph, 1e-12);
  EXPECT_EQ(json["days"].size(), 1U);  // 2 May has no outlook

  // The CSV holds the same tables.
  const std::vector<std::vector<std::string>> rows = CsvRows(ReadFile(dir / "o.csv"));
  bool found = false;
  for (const auto& row : rows) {
    if (row[0] == "contingency" && row[1] == "all" && row[2] == "reports" && row[3] == "MDT") {
      EXPECT_EQ(std::vector<std::string>(row.begin() + 4, row.begin() + 14),
                (std::vector<std::string>{"1", "1", "0", "2", "0.5", "0", "0.5", "0.5", "2", "1"}));
      found = true;
    }
  }
  EXPECT_TRUE(found);
  // The diagrams: a page of 792 x 440 points at 2.5 pixels to the point, and a PDF of them.
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(ReadPngRgb(dir / "o.png", width, height, rgb));
  EXPECT_EQ(width, 1980);
  EXPECT_EQ(height, 1100);
  EXPECT_EQ(ReadFile(dir / "o.pdf").substr(0, 5), "%PDF-");
}

TEST(Outlooks, TheMapShowsTheProbabilitiesAndHatchesTheSignificantArea) {
  TempDir dir;
  WriteFixture(dir.Path());
  const RunResult r = RunVerify({"outlooks", "--dir", dir.Path().string(), "--date", "1991-05-01", "--output", "o.json", "--map",
                                 "map.png", "--map", "map.svg"},
                                dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(ReadPngRgb(dir / "map.png", width, height, rgb));
  // Plane positions from cs2cs: 35.8 N 97.6 W (-143,313 m, 1,417,549 m) in the 10 % area, 34.8 N
  // 96.2 W (-18,151 m, 1,304,445 m) in the hatched one, 35.9 N 99.5 W (-313,029 m, 1,433,305 m)
  // in none. The map's frame: 20 points from the left, 61 from the top, 752 points across
  // 4,760 km, 2.5 pixels to the point.
  const auto at = [&](double x, double y) {
    const double scale = 752.0 / 4760000.0;
    return std::pair<int, int>{static_cast<int>((20 + (x + 2420000) * scale) * 2.5), static_cast<int>((61 + (3250000 - y) * scale) * 2.5)};
  };
  const auto pixel = [&](int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return std::vector<int>{rgb[i], rgb[i + 1], rgb[i + 2]};
  };
  // The 10 % fill as stormap's figures fill it (#39b777, the third of the seven tornado
  // levels on viridis) at three quarters over the white land.
  const auto [tx, ty] = at(-143313, 1417549);
  const std::vector<int> ten = pixel(tx, ty);
  EXPECT_NEAR(ten[0], 107, 2);
  EXPECT_NEAR(ten[1], 201, 2);
  EXPECT_NEAR(ten[2], 153, 2);
  const auto [nx, ny] = at(-313029, 1433305);
  EXPECT_EQ(pixel(nx, ny), (std::vector<int>{255, 255, 255}));
  // The hatching: dark lines among the 5 % fill in the significant area.
  const auto [hx, hy] = at(-18151, 1304445);
  int dark = 0;
  for (int y = hy - 10; y < hy + 10; ++y) {
    for (int x = hx - 10; x < hx + 10; ++x) {
      const std::vector<int> p = pixel(x, y);
      if (p[0] + p[1] + p[2] < 200) ++dark;
    }
  }
  EXPECT_GT(dark, 20);
  EXPECT_LT(dark, 300);
  EXPECT_THAT(ReadFile(dir / "map.svg"), HasSubstr("<svg"));
  // A map shows one day.
  const RunResult period = RunVerify({"outlooks", "--dir", dir.Path().string(), "--from", "1991-05-01", "--to", "1991-05-02",
                                      "--output", "o.json", "--map", "map.png"},
                                     dir.Path());
  EXPECT_EQ(period.exitCode, 2);
  EXPECT_THAT(period.err, HasSubstr("a map shows one day's outlook: give --date"));
}

TEST(Outlooks, TheAreasOfADayForGis) {
  TempDir dir;
  WriteFixture(dir.Path());
  const RunResult r = RunVerify({"outlooks", "--dir", dir.Path().string(), "--date", "1991-05-01", "--output", "o.json",
                                 "--areas", "areas.gpkg", "--areas", "areas.geojson"},
                                dir.Path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  GDALAllRegister();
  GDALDataset* dataset = static_cast<GDALDataset*>(GDALOpenEx((dir / "areas.gpkg").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
  ASSERT_NE(dataset, nullptr);
  OGRLayer* layer = dataset->GetLayerByName("outlook_areas");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(wkbFlatten(layer->GetGeomType()), wkbPolygon);
  // The slight and moderate risks, then the 5 % and 10 % tornado probabilities and the hatched area.
  std::vector<std::string> rows;
  for (auto& feature : *layer) {
    char probability[16] = "";
    if (feature->IsFieldSetAndNotNull(4)) std::snprintf(probability, sizeof probability, "%.2f", feature->GetFieldAsDouble(4));
    // One field at a time: GDAL reuses the buffer of the text it returns.
    std::string row;
    for (const char* name : {"hazard", "level"}) row += std::string(feature->GetFieldAsString(name)) + " ";
    row += std::string(probability) + " " + std::to_string(feature->GetFieldAsInteger("significant")) + " ";
    row += std::string(feature->GetFieldAsString("date")) + " ";
    row += std::string(feature->GetFieldAsString("issuance_utc"));
    rows.push_back(row);
    const OGRPolygon* polygon = feature->GetGeometryRef()->toPolygon();
    EXPECT_EQ(polygon->getExteriorRing()->getNumPoints(), 5);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"categorical SLGT  0 1991-05-01 1300", "categorical MDT  0 1991-05-01 1300",
                                            "tornado 0.05 0.05 0 1991-05-01 1300", "tornado 0.10 0.10 0 1991-05-01 1300",
                                            "tornado SIGN  1 1991-05-01 1300"}));
  EXPECT_EQ(dataset->GetLayerByName("outlook_lines"), nullptr);  // no open lines that day
  GDALClose(dataset);
  EXPECT_THAT(ReadFile(dir / "areas.geojson"), HasSubstr("\"level\": \"SIGN\""));
}

TEST(Outlooks, TheRealOutlookDaysWithTornadoesEqualAnIndependentCount) {
  if (SharedDataDir().empty()) GTEST_SKIP() << SharedDataAbsent();
  if (PeerPython().empty()) GTEST_SKIP() << PeerPythonAbsent();
  if (!fs::exists(fs::path(SM_BUILD_DIR) / "installation/FIGMAP.DAT")) {
    GTEST_SKIP() << "the default installation is not built (its county rings and national outline are the land and the border)";
  }
  TempDir dir;
  WriteVerifyInstallation(dir.Path());
  ASSERT_TRUE(ImportTornadoDatabase(dir.Path()));
  std::vector<std::string> products;
  for (const auto& entry : fs::directory_iterator(SharedDataDir() / "spc/products/outlooks")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("PTS", 0) == 0 || name.rfind("SPCPTS", 0) == 0) products.push_back(entry.path().string());
  }
  std::sort(products.begin(), products.end());
  std::vector<std::string> args = {"--quiet", "outlooks", "--data", (dir / "data").string()};
  args.insert(args.end(), products.begin(), products.end());
  const RunResult imported = RunProgram(SM_IMPORT_EXE, args, dir.Path());
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  // Every issuance of the products, over the years of the database that they hold.
  std::map<std::tuple<std::string, std::string, std::string>, std::vector<long>> ours;
  for (const char* issuance : {"0600", "1200", "1300", "1500", "1630", "2000", "0100"}) {
    const std::string out = std::string("o") + issuance + ".json";
    const RunResult r = RunVerify({"outlooks", "--dir", dir.Path().string(), "--from", "1987-01-01", "--to", "2021-12-31",
                                   "--issuance", issuance, "--output", out},
                                  dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The parsed file lives as long as the loop over it.
    const nlohmann::json json = nlohmann::json::parse(ReadFile(dir / out));
    for (const nlohmann::json& day : json["days"]) {
      for (const nlohmann::json& l : day["levels"]) {
        const nlohmann::json& c = l["reports"];
        ours[{day["date"].get<std::string>(), issuance, l["level"].get<std::string>()}] = {
            c["hits"].get<long>(), c["misses"].get<long>(), c["false_alarms"].get<long>(), c["correct_negatives"].get<long>(),
            l.value("reports_inside", -1L)};
      }
    }
  }
  std::vector<std::string> peerArgs = {(SharedDataDir() / "spc/database/1950-2022_torn.csv.zip").string(),
                                       (dir / "CNTYMAP.DAT").string(), (dir / "FIGMAP.DAT").string()};
  peerArgs.insert(peerArgs.end(), products.begin(), products.end());
  std::istringstream peer(RunPeer("outlook_peer.py", peerArgs));
  std::string date, issuance, level;
  std::set<std::pair<std::string, std::string>> days;
  std::size_t rows = 0;
  while (peer >> date >> issuance >> level) {
    std::vector<long> expected(5);
    for (long& v : expected) peer >> v;
    const auto found = ours.find({date, issuance, level});
    ASSERT_NE(found, ours.end()) << date << " " << issuance << " " << level;
    EXPECT_EQ(found->second, expected) << date << " " << issuance << " " << level;
    days.emplace(date, issuance);
    ++rows;
  }
  // The 26 outlooks of the products whose convective days had tornadoes in the database.
  EXPECT_EQ(days.size(), 26U);
  EXPECT_GT(rows, 150U);
}

TEST(Outlooks, TheIssuanceChoosesTheOutlookAndTheLandIsNeeded) {
  TempDir dir;
  WriteFixture(dir.Path());
  const RunResult other = RunVerify({"outlooks", "--dir", dir.Path().string(), "--date", "1991-05-01", "--issuance", "1630",
                                     "--output", "o.json"},
                                    dir.Path());
  ASSERT_EQ(other.exitCode, 0) << other.err;
  EXPECT_THAT(other.err, HasSubstr("0 categorical and 0 probabilistic day 1 outlooks of 1630 UTC"));
  const RunResult bad = RunVerify({"outlooks", "--dir", dir.Path().string(), "--date", "1991-05-01", "--issuance", "13Z",
                                   "--output", "o.json"},
                                  dir.Path());
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_THAT(bad.err, HasSubstr("--issuance 13Z: write the outlook's valid start as hhmm UTC"));
  fs::remove(dir / "CNTYMAP.DAT");
  const RunResult noLand = RunVerify({"outlooks", "--dir", dir.Path().string(), "--date", "1991-05-01", "--output", "o.json"},
                                     dir.Path());
  EXPECT_EQ(noLand.exitCode, 1);
  EXPECT_THAT(noLand.err, HasSubstr("CNTYMAP.DAT: cannot be read"));
}

}  // namespace
}  // namespace sm::test
