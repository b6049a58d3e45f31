// SPDX-License-Identifier: MIT
// Station lists into STANDARD.STN, laid out for the letter start table, and found by the
// program's own station lookup.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>

#include "import/key_sites.hpp"
#include "import/key_stations.hpp"
#include "import/station_import.hpp"
#include "common/station_list.hpp"
#include "support/test_support.hpp"

namespace sm::importer {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct FileStation {
  std::string identifier;
  std::int32_t number;
  float lat;
  float lon;
};

// Reads the records of a station file as the format table lays them out.
std::vector<FileStation> ReadStationFile(const fs::path& path) {
  const std::string bytes = test::ReadFile(path);
  std::vector<FileStation> out;
  for (std::size_t at = 0; at + 16 <= bytes.size(); at += 16) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    FileStation s;
    s.identifier = std::string(bytes.data() + at, 6);
    s.identifier.erase(s.identifier.find_last_not_of(' ') + 1);
    s.number = static_cast<std::int32_t>(b[6] | (b[7] << 8) | (b[8] << 16) | (static_cast<std::uint32_t>(b[9]) << 24));
    s.lat = static_cast<float>(static_cast<std::int16_t>(b[12] | (b[13] << 8))) / 100.0f;
    s.lon = static_cast<float>(static_cast<std::int16_t>(b[14] | (b[15] << 8))) / 100.0f;
    out.push_back(s);
  }
  return out;
}

// Every station of the file is found by the program's lookup at its own position.
void ExpectEveryStationFound(const fs::path& path) {
  const common::LetterStartTable table = common::LoadLetterStartTable();
  long stations = 0;
  for (const FileStation& s : ReadStationFile(path)) {
    if (s.identifier.empty()) continue;
    ++stations;
    float lat = 0;
    float lon = 0;
    common::FindStation(s.identifier, table, lat, lon, nullptr, path.string());
    EXPECT_EQ(lat, s.lat) << s.identifier;
    EXPECT_EQ(lon, s.lon) << s.identifier;
  }
  EXPECT_GT(stations, 0);
}

Station Make(const std::string& id, double lat, double lon, int priority = 5, std::int32_t number = kNoStationNumber) {
  Station s;
  s.identifier = id;
  s.lat = lat;
  s.lonWest = lon;
  s.priority = priority;
  s.number = number;
  s.source = "list:" + id;
  return s;
}

TEST(LayOutStations, PutsEachLetterAfterItsTableEntry) {
  std::ostringstream messages;
  Reporter reporter(&messages);
  std::vector<Station> list = {Make("OKC", 35.39, 97.6, 0, 353), Make("00M", 31.95, 89.23), Make("ABQ", 35.04, 106.61),
                               Make("ZZV", 39.94, 81.89),        Make("1V6", 38.0, 105.0),  Make("BNA", 36.12, 86.68),
                               Make("ABQ", 1.0, 1.0)};
  // Letter K has six places (records 828 to 833): the two of lowest priority find none.
  for (int i = 0; i < 8; ++i) list.push_back(Make(std::string("KA") + static_cast<char>('A' + i), 40.0 + i, 90.0, i));
  const StationLayout layout = LayOutStations(list, reporter);
  EXPECT_EQ(layout.unplaced, 2);
  EXPECT_THAT(messages.str(), HasSubstr("KAG: no room left among the letter K (6 places"));
  EXPECT_THAT(messages.str(), HasSubstr("KAH: no room left"));
  EXPECT_THAT(messages.str(), HasSubstr("ABQ: identifier already taken by list:ABQ"));

  test::TempDir dir;
  const fs::path path = dir / "STANDARD.STN";
  test::WriteFile(path, layout.bytes);
  const std::vector<FileStation> records = ReadStationFile(path);
  const common::LetterStartTable table = common::LoadLetterStartTable();
  auto recordNumber = [&](const std::string& id) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].identifier == id) return static_cast<long>(i + 1);
    }
    return -1L;
  };
  // Digits first from record 1, in character-code order; every letter right after its entry.
  EXPECT_EQ(recordNumber("00M"), 1);
  EXPECT_EQ(recordNumber("1V6"), 2);
  EXPECT_EQ(recordNumber("ABQ"), static_cast<long>(table[1]) + 1);
  EXPECT_EQ(recordNumber("BNA"), static_cast<long>(table[2]) + 1);
  EXPECT_EQ(recordNumber("KAA"), static_cast<long>(table[11]) + 1);
  EXPECT_EQ(recordNumber("KAF"), static_cast<long>(table[12]));  // the last place before L
  EXPECT_EQ(recordNumber("OKC"), static_cast<long>(table[15]) + 1);
  EXPECT_EQ(recordNumber("ZZV"), static_cast<long>(table[26]) + 1);
  EXPECT_EQ(records.size(), static_cast<std::size_t>(table[26]) + 1);
  EXPECT_TRUE(records[2].identifier.empty());  // a filler
  EXPECT_EQ(records[2].number, kNoStationNumber);
  ExpectEveryStationFound(path);

  // A station number of up to three digits finds its station wherever it lies.
  float lat = 0;
  float lon = 0;
  common::FindStation("353", table, lat, lon, nullptr, path.string());
  EXPECT_FLOAT_EQ(lat, 35.39f);
  EXPECT_FLOAT_EQ(lon, 97.6f);
  // No filler answers a number or an empty-looking text.
  common::FindStation("0", table, lat, lon, nullptr, path.string());
  EXPECT_EQ(lat, -999);
}

TEST(StationNumberOfWmo, GivesBlock72StationsTheirIndex) {
  EXPECT_EQ(StationNumberOfWmo(72353), 353);
  EXPECT_EQ(StationNumberOfWmo(72201), 201);
  EXPECT_EQ(StationNumberOfWmo(70273), 70273);
  EXPECT_EQ(StationNumberOfWmo(0), kNoStationNumber);
}

TEST(ReadStationList, ReadsTheThreeListLayouts) {
  test::TempDir dir;
  std::ostringstream messages;
  Reporter reporter(&messages);
  test::WriteFile(dir / "stations.txt",
                  "!   CD = 2 letter state\n"
                  "OKLAHOMA           19-DEC-18\n"
                  "CD  STATION         ICAO  IATA  SYNOP   LAT     LONG   ELEV   M  N  V  U  A  C\n"
                  "OK OKLAHOMA CITY    KOKC  OKC   72353  35 23N  097 36W  390   X     U     A    2 US\n"
                  "NE MULLEN           KMHN  MHN          42 03N  101 04W  994   Z                8 US\n"
                  "   CERES            SANW        87257  29 52S  061 57W   88   X                7 AR\n");
  test::WriteFile(dir / "sfstns.tbl", "KOKC     723530 OKLAHOMA CITY                    OK US  3539  -9760   390  0\n"
                                      "CYYZ     716240 TORONTO                          ON CA  4368  -7963   173  0\n");
  test::WriteFile(dir / "airports.csv", "iata,name,city,state,country,latitude,longitude\n"
                                        "00M,Thigpen,Bay Springs,MS,USA,31.95376472,-89.23450472\n"
                                        "11IS,Too Long,Somewhere,IL,USA,40.0,-88.0\n");
  const auto txt = ReadStationList((dir / "stations.txt").string(), reporter);
  ASSERT_EQ(txt.size(), 2U);
  EXPECT_EQ(txt[0].identifier, "OKC");
  EXPECT_EQ(txt[0].number, 353);
  EXPECT_NEAR(txt[0].lat, 35 + 23 / 60.0, 1e-9);
  EXPECT_NEAR(txt[0].lonWest, 97.6, 1e-9);
  EXPECT_EQ(txt[0].priority, 0);  // a first-order station: before the list's own priority 2
  EXPECT_EQ(txt[1].number, kNoStationNumber);
  EXPECT_EQ(txt[1].priority, 8);  // the list's plotting priority
  const auto tbl = ReadStationList((dir / "sfstns.tbl").string(), reporter);
  ASSERT_EQ(tbl.size(), 2U);
  EXPECT_EQ(tbl[0].identifier, "OKC");
  EXPECT_EQ(tbl[0].number, 353);
  EXPECT_EQ(tbl[1].identifier, "YYZ");
  EXPECT_NEAR(tbl[1].lonWest, 79.63, 1e-9);
  const auto csv = ReadStationList((dir / "airports.csv").string(), reporter);
  ASSERT_EQ(csv.size(), 1U);
  EXPECT_EQ(csv[0].identifier, "00M");
  EXPECT_THAT(messages.str(), HasSubstr("airports.csv:3: no three-character identifier (\"11IS\""));
  EXPECT_THAT(messages.str(), HasSubstr("stations.txt: 1 station outside the United States and Canada left out"));
  // The places, as people write them, for the names table.
  EXPECT_EQ(txt[0].name, "Oklahoma City");
  EXPECT_EQ(tbl[1].name, "Toronto");
  EXPECT_EQ(csv[0].name, "Bay Springs (Thigpen)");
  Station quoted = csv[0];
  quoted.name = "Say \"Hi\"";
  // Positions to the hundredth the station file holds, west negative; quotes never break a field.
  EXPECT_EQ(StationNamesCsv({txt[0], csv[0], quoted}),
            "id,name,state,latitude,longitude\n"
            "OKC,\"Oklahoma City\",OK,35.38,-97.60\n"
            "00M,\"Bay Springs (Thigpen)\",MS,31.95,-89.23\n"
            "00M,\"Say 'Hi'\",MS,31.95,-89.23\n");
}

// The text a list gives is checked before it is stored: state letters that are none become
// ??, bytes of a name that are no text ?, each reported; valid UTF-8 stays.
TEST(ReadStationList, StoresOnlyValidStateLettersAndNames) {
  test::TempDir dir;
  std::ostringstream messages;
  Reporter reporter(&messages);
  test::WriteFile(dir / "airports.csv", "iata,name,city,state,country,latitude,longitude\n"
                                        "ABC,Field,Espa\xC3\xB1ola,<&,USA,35.0,-106.0\n"
                                        "ABD,Field,Bad\xFF\xFE\x01Town,NM,USA,35.1,-106.1\n");
  const auto csv = ReadStationList((dir / "airports.csv").string(), reporter);
  ASSERT_EQ(csv.size(), 2U);
  EXPECT_EQ(csv[0].state, "??");
  EXPECT_EQ(csv[0].name, "Espa\xC3\xB1ola (Field)");
  EXPECT_EQ(csv[1].state, "NM");
  EXPECT_EQ(csv[1].name, "Bad???Town (Field)");
  EXPECT_THAT(messages.str(), HasSubstr("airports.csv:2: ABC: state \"<&\" is no two-letter abbreviation; stored as ??"));
  EXPECT_THAT(messages.str(), HasSubstr("airports.csv:3: ABD: name \"Bad\\xFF\\xFE\\x01Town (Field)\" holds bytes that are no text"));
}

TEST(StationFile, EveryStationOfTheRealListsIsFound) {
  const fs::path shared = test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << test::SharedDataAbsent();
  test::TempDir dir;
  const fs::path out = dir / "STANDARD.STN";
  const test::RunResult run = test::RunProgram(
      SM_IMPORT_EXE,
      {"stations", "--output", out.string(), (shared / "stations/stations.txt").string(), (shared / "stations/sfstns.tbl").string()},
      dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("no room left"));  // more stations than the table has places
  ExpectEveryStationFound(out);
  float lat = 0;
  float lon = 0;
  common::FindStation("OKC", common::LoadLetterStartTable(), lat, lon, nullptr, out.string());
  EXPECT_NEAR(lat, 35.38f, 0.02f);
  EXPECT_NEAR(lon, 97.6f, 0.02f);
}

TEST(StationFile, EveryStationOfTheDefaultInstallationIsFound) {
  // The default installation's list comes from the npm package that make-installation.sh
  // installs into the build directory.
  const fs::path data = fs::path(SM_BUILD_DIR) / "npm/node_modules/vega-datasets/data";
  const fs::path airports = data / "airports.csv";
  const fs::path flights = data / "flights-airport.csv";
  if (!fs::exists(airports)) GTEST_SKIP() << airports << " is absent: run scripts/make-installation.sh first";
  test::TempDir dir;
  const fs::path out = dir / "STANDARD.STN";
  const test::RunResult run = test::RunProgram(
      SM_IMPORT_EXE, {"stations", "--output", out.string(), "--traffic", flights.string(), airports.string()}, dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectEveryStationFound(out);
  // The stations forecasters centre maps on have their place, at the list's position: the
  // four that the letters' places once left out, and every first-order station and upper-air
  // site that the airport list holds.
  std::map<std::string, std::pair<double, double>> listed;
  {
    std::istringstream in(test::ReadFile(airports));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      // Fields separated by commas; a name between double quotes may hold commas.
      std::vector<std::string> f(1);
      bool quoted = false;
      for (const char c : line) {
        if (c == '"') {
          quoted = !quoted;
        } else if (c == ',' && !quoted) {
          f.emplace_back();
        } else {
          f.back() += c;
        }
      }
      if (f.size() >= 7) listed[f[0]] = {std::stod(f[5]), -std::stod(f[6])};
    }
  }
  std::vector<std::string> wanted = {"MKC", "MDW", "LGA", "TUP", "OKC", "ICT", "MCI", "DFW", "BNA", "ORD", "DEN", "ATL"};
  for (const std::string_view id : KeyStations()) {
    if (listed.count(std::string(id)) != 0) wanted.emplace_back(id);
  }
  EXPECT_GT(wanted.size(), 290U);
  for (const std::string& id : wanted) {
    ASSERT_EQ(listed.count(id), 1U) << id << " is not in airports.csv";
    float lat = 0;
    float lon = 0;
    common::FindStation(id, common::LoadLetterStartTable(), lat, lon, nullptr, out.string());
    EXPECT_NEAR(lat, listed[id].first, 0.006) << id;
    EXPECT_NEAR(lon, listed[id].second, 0.006) << id;
  }
  // The first-order stations and upper-air sites that no airport is: from the importer's own
  // table, found where the NCAR/AWC station list puts them (Fort Worth 32 49 N 97 17 W,
  // Birmingham/Alabaster 33 10 N 86 46 W, North Little Rock 34 50 N 92 16 W), and every other
  // one of the table.
  struct Site {
    const char* id;
    double lat, lon;
  };
  for (const Site& site : {Site{"FWD", 32 + 49 / 60.0, 97 + 17 / 60.0}, Site{"BMX", 33 + 10 / 60.0, 86 + 46 / 60.0},
                           Site{"LZK", 34 + 50 / 60.0, 92 + 16 / 60.0}}) {
    float lat = 0, lon = 0;
    common::FindStation(site.id, common::LoadLetterStartTable(), lat, lon, nullptr, out.string());
    EXPECT_NEAR(lat, site.lat, 0.006) << site.id;
    EXPECT_NEAR(lon, site.lon, 0.006) << site.id;
  }
  const std::vector<Station> sites = KeySitesBeyondAirports();
  EXPECT_EQ(sites.size(), 56U);
  for (const Station& site : sites) {
    EXPECT_TRUE(IsKeyStation(site.identifier)) << site.identifier;
    EXPECT_EQ(listed.count(site.identifier), 0U) << site.identifier << " is an airport of the list";
    float lat = 0, lon = 0;
    common::FindStation(site.identifier, common::LoadLetterStartTable(), lat, lon, nullptr, out.string());
    EXPECT_NEAR(lat, site.lat, 0.006) << site.identifier;
    EXPECT_NEAR(lon, site.lonWest, 0.006) << site.identifier;
  }
  EXPECT_THAT(run.out, HasSubstr("key sites: 56 first-order stations and upper-air sites that no list holds"));
  // Without them, FWD is no station of the file.
  const fs::path bare = dir / "BARE.STN";
  ASSERT_EQ(test::RunProgram(SM_IMPORT_EXE, {"stations", "--output", bare.string(), "--no-key-sites", airports.string()},
                             dir.Path())
                .exitCode,
            0);
  float lat = 0, lon = 0;
  common::FindStation("FWD", common::LoadLetterStartTable(), lat, lon, nullptr, bare.string());
  EXPECT_EQ(lat, -999);
  // Those left out are named, one message each.
  EXPECT_THAT(run.err, HasSubstr(": no room left among the letter K"));
  // And the file that make-installation.sh built, when it is there, is the same.
  const fs::path built = fs::path(SM_BUILD_DIR) / "installation/STANDARD.STN";
  if (fs::exists(built)) {
    EXPECT_TRUE(test::ReadFile(built) == test::ReadFile(out)) << built << " differs from the station file made here";
    ExpectEveryStationFound(built);
  }
}

}  // namespace
}  // namespace sm::importer
