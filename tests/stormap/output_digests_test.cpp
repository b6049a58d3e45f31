// SPDX-License-Identifier: MIT
// Every output of a set of whole runs (pictures, print-outs, SAM records, grids, plane and
// attribute files, current files, imported yearly files, standard output and error),
// compared byte for byte through its SHA-256 digest with data/output_digests.txt.
//
// The recorded digests stand for the outputs as they were when they were recorded: a
// faster path that moves one byte of any output fails here. An output that changes on
// purpose is recorded again with
//   cmake --build build --target update-output-digests
// and committed on its own, saying why. Sets whose data is absent keep their recorded lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace sm::stormap {
namespace {

namespace fs = std::filesystem;

const fs::path kDigestFile = fs::path(SM_TEST_DATA_DIR) / "output_digests.txt";
constexpr const char* kUpdateVariable = "STORMAP_UPDATE_OUTPUT_DIGESTS";

using test::Sha256Hex;

/// Digest of every regular file under dir, by its path relative to dir.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const fs::directory_entry& entry = *it;
    // The lock files (".NAME.lock", empty) by which runs take turns at a file are no output.
    const std::string name = entry.path().filename().string();
    if (name.size() > 6 && name.front() == '.' && name.ends_with(".lock") && entry.file_size() == 0) continue;
    // Nor is the generation an import keeps of what it replaced (".undo" names it; its name
    // holds the time it was made).
    if (name == ".undo" || name.rfind(".undo.", 0) == 0) {
      if (entry.is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).generic_string()] = Sha256Hex(test::ReadFile(entry.path()));
  }
  return files;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

/// One line of the digest file: "set/run<TAB>output<TAB>digest or value".
using DigestLines = std::map<std::pair<std::string, std::string>, std::string>;

DigestLines ReadDigestFile() {
  DigestLines lines;
  std::istringstream in(test::ReadFile(kDigestFile));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = line.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
    lines[{line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1)}] = line.substr(tab2 + 1);
  }
  return lines;
}

void WriteDigestFile(const DigestLines& lines) {
  std::ostringstream out;
  out << "# Outputs of the runs of output_digests_test.cpp: set/run, output, SHA-256 (or exit status).\n"
         "# Recorded by: cmake --build build --target update-output-digests\n";
  for (const auto& [key, value] : lines) out << key.first << '\t' << key.second << '\t' << value << '\n';
  test::WriteFile(kDigestFile, out.str());
}

/// A program run of a set: its name in the digest file, the program and its arguments.
struct ProgramRun {
  std::string name;
  std::string program;
  std::vector<std::string> args;
};

/// Runs every run of a set in dir, one after the other, and compares (or records) the
/// outputs of each: the files it made, changed or removed, its exit status, standard
/// output and standard error (with the set's directory and the shared data directory
/// written as $DIR and $DATA).
void CheckSet(const std::string& set, const fs::path& dir, const std::vector<ProgramRun>& runs) {
  DigestLines actual;
  auto before = Snapshot(dir);
  std::string inputs;
  for (const auto& [path, digest] : before) inputs += path + ' ' + digest + '\n';
  actual[{set + "/(inputs)", "all files"}] = Sha256Hex(inputs);
  const std::string shared = test::SharedDataDir().string();
  for (const ProgramRun& run : runs) {
    const std::string key = set + "/" + run.name;
    const test::RunResult result = test::RunProgram(run.program, run.args, dir);
    std::string out = result.out, err = result.err;
    for (std::string* text : {&out, &err}) {
      ReplaceAll(*text, dir.string(), "$DIR");
      if (!shared.empty()) ReplaceAll(*text, shared, "$DATA");
    }
    actual[{key, "(exit)"}] = std::to_string(result.exitCode);
    actual[{key, "(stdout)"}] = Sha256Hex(out);
    actual[{key, "(stderr)"}] = Sha256Hex(err);
    const auto after = Snapshot(dir);
    for (const auto& [path, digest] : after) {
      auto old = before.find(path);
      if (old == before.end() || old->second != digest) actual[{key, path}] = digest;
    }
    for (const auto& [path, digest] : before) {
      if (after.count(path) == 0) actual[{key, path}] = "removed";
    }
    before = after;
  }

  DigestLines expected = ReadDigestFile();
  if (std::getenv(kUpdateVariable) != nullptr) {
    std::erase_if(expected, [&](const auto& line) { return line.first.first.rfind(set + "/", 0) == 0; });
    expected.insert(actual.begin(), actual.end());
    WriteDigestFile(expected);
    GTEST_SKIP() << "digests of the set " << set << " recorded in " << kDigestFile;
  }
  DigestLines recorded;
  for (const auto& line : expected) {
    if (line.first.first.rfind(set + "/", 0) == 0) recorded.insert(line);
  }
  ASSERT_FALSE(recorded.empty()) << "no digests of the set " << set << " are recorded in " << kDigestFile;
  if (recorded.at({set + "/(inputs)", "all files"}) != actual.at({set + "/(inputs)", "all files"})) {
    ADD_FAILURE() << "the inputs of the set " << set
                  << " differ from those the digests were recorded with (the installation or the set's own "
                     "data changed), so the outputs below cannot be compared";
  }
  std::map<std::string, std::string> commandLines;
  for (const ProgramRun& run : runs) commandLines[set + "/" + run.name] = run.args.empty() ? "" : run.args.back();
  for (const auto& [key, value] : actual) {
    auto it = recorded.find(key);
    if (it == recorded.end()) {
      ADD_FAILURE() << key.first << " [" << commandLines[key.first] << "]: output " << key.second
                    << " is new (not recorded)";
    } else if (it->second != value) {
      ADD_FAILURE() << key.first << " [" << commandLines[key.first] << "]: output " << key.second << " differs";
    }
  }
  for (const auto& [key, value] : recorded) {
    if (actual.count(key) == 0) {
      ADD_FAILURE() << key.first << " [" << commandLines[key.first] << "]: recorded output " << key.second
                    << " was not made";
    }
  }
}

// A 64-bit linear congruential generator of our own, so that the set's data is the same on
// every system and library.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : m_state(seed) {}
  /// A whole number from 0 to count - 1.
  int Pick(int count) {
    m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((m_state >> 33) % static_cast<std::uint64_t>(count));
  }
  bool Chance(int percent) { return Pick(100) < percent; }

 private:
  std::uint64_t m_state;
};

std::string Padded(long value, std::size_t width, char fill) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), fill);
  return text.substr(text.size() - width);
}

/// A year of made-up report records in date order: every kind (the tornado-class kinds
/// 1, 4 and 5 with and without tracks, hail, wind, and kinds that are never plotted), over
/// the whole country and beyond the map's edges, with casualties, damage classes, county
/// slots, F-scales 0-5 and 9, and now and then a field that is no plain number (signs,
/// decimal points, exponents, blanks and tabs inside, letters) or blank.
std::string YearOfRecords(int fullYear, int records, std::uint64_t seed) {
  Generator g(seed);
  static const char* kOddFields[] = {"-1", "1.5", "+3", "1E1", "2D1", ".5", "x", " 1 2", "\t4", "-", "1e-1", "9.9"};
  auto odd = [&](std::size_t width) {
    std::string text = kOddFields[g.Pick(12)];
    text.resize(width, ' ');
    return text.substr(0, width);
  };
  auto number = [&](long value, std::size_t width, char fill) {
    if (g.Chance(2)) return odd(width);
    if (g.Chance(2)) return std::string(width, ' ');
    return Padded(value, width, fill);
  };
  // Positions in minutes of arc, written packed (ddmm, dddmm).
  auto packed = [&](int minutes, std::size_t width) { return number(minutes / 60 * 100 + minutes % 60, width, '0'); };
  auto between = [&](int degreesLow, int degreesHigh) { return degreesLow * 60 + g.Pick((degreesHigh - degreesLow) * 60); };
  static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  static const int kKinds[] = {1, 1, 1, 1, 1, 1, 4, 5, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 2, 3, 9};
  std::string out;
  for (int i = 0; i < records; ++i) {
    int dayOfYear = static_cast<int>(static_cast<long long>(i) * 365 / records);
    int month = 0;
    while (dayOfYear >= kMonthDays[month]) dayOfYear -= kMonthDays[month++];
    std::string r(80, ' ');
    auto put = [&r](std::size_t column, const std::string& text) { r.replace(column - 1, text.size(), text); };
    const int kind = kKinds[g.Pick(static_cast<int>(std::size(kKinds)))];
    put(1, Padded(fullYear % 100, 2, '0'));
    put(3, "OK");
    put(6, g.Chance(40) ? std::string("40") : number(1 + g.Pick(56), 2, ' '));
    put(8, Padded(month + 1, 2, '0'));
    put(10, Padded(dayOfYear + 1, 2, '0'));
    put(12, number(g.Pick(24) * 100 + g.Pick(60), 4, '0'));
    put(18, g.Chance(1) ? odd(1) : std::to_string(kind));
    // Mostly the central states around OKC, some of the whole country and beyond.
    const bool central = g.Chance(70);
    const int lat = central ? between(31, 40) : between(20, 52);
    const int lon = central ? between(92, 103) : between(62, 130);
    put(23, packed(lat, 4));
    put(27, packed(lon, 5));
    if (kind == 1 || kind == 4 || kind == 5 || g.Chance(5)) {
      // Mostly short tracks, a few across the map.
      if (g.Chance(60)) {
        put(32, packed(lat - 30 + g.Pick(61), 4));
        put(36, packed(lon - 30 + g.Pick(61), 5));
      } else if (g.Chance(10)) {
        put(32, packed(between(25, 49), 4));
        put(36, packed(between(70, 124), 5));
      } else {
        put(32, "0000");
        put(36, g.Chance(50) ? "00000" : "09700");
      }
      put(75, g.Chance(5) ? std::string("9") : number(g.Pick(6), 1, ' '));
    }
    put(42, Padded(i, 6, '0'));
    put(52, number(g.Chance(90) ? 0 : g.Pick(1000), 3, ' '));
    put(56, number(g.Chance(85) ? 0 : g.Pick(1000), 3, ' '));
    put(59, number(g.Pick(10), 1, ' '));
    const int counties = g.Pick(5);
    for (int c = 0; c < counties; ++c) put(63 + 3 * static_cast<std::size_t>(c), number(1 + g.Pick(199), 3, '0'));
    if (kind == 6) put(77, number(25 + g.Pick(450), 3, ' '));
    if (kind == 7) put(77, number(g.Chance(30) ? 0 : 30 + g.Pick(100), 3, ' '));
    r[79] = '\n';
    out += r;
  }
  return out;
}

/// A copy of what the default installation script makes (not what runs in it left there)
/// in dir; false when it has not been built.
bool CopyInstallation(const fs::path& dir) {
  const fs::path installation = fs::path(SM_BUILD_DIR) / "installation";
  if (!fs::exists(installation / "stormap.cfg")) return false;
  for (const char* name : {"stormap.cfg", "PCCARTO.DAT", "PCMAP.DAT", "STANDARD.MAP", "CNTYMAP.DAT", "STANDARD.STN",
                           "data/SVR2049", "data/TORN2049", "data/WW2049", "data/ACS2049", "data/DEMONSTRATION.TXT"}) {
    fs::create_directories((dir / name).parent_path());
    fs::copy_file(installation / name, dir / name);
  }
  fs::copy(installation / "GRAPHIC", dir / "GRAPHIC", fs::copy_options::recursive);
  fs::create_directories(dir / "grids");
  fs::create_directories(dir / "images");
  return true;
}

/// A stormap run: headless, its picture and print-out named after the run.
ProgramRun Stormap(const std::string& name, const std::string& keys, const std::string& commandLine) {
  return {name, SM_STORMAP_EXE,
          {"--no-window", "--png", name + ".png", "--printer", name + ".raw", "--keys", keys, "--", commandLine}};
}

TEST(OutputDigests, FixtureRunsKeepEveryByte) {
  test::TempDir dir;
  if (!CopyInstallation(dir.Path())) GTEST_SKIP() << "the default installation is not built (cmake --build build --target installation)";
  // The demonstration year 2049 of the installation (reports, watches, an outlook) and
  // three years of our own: 1990 with both files, 1991 with its tornado file only, 1992
  // ending in a fragment of a record.
  const std::string y1990 = YearOfRecords(1990, 20000, 1990);
  test::WriteFile(dir / "data/SVR1990", y1990);
  std::string torn1990;
  for (std::size_t at = 0; at < y1990.size(); at += 80) {
    if (y1990[at + 17] == '1') torn1990 += y1990.substr(at, 80);
  }
  test::WriteFile(dir / "data/TORN1990", torn1990);
  test::WriteFile(dir / "data/TORN1991", YearOfRecords(1991, 3000, 1991));
  test::WriteFile(dir / "data/SVR1992", YearOfRecords(1992, 9000, 1992) + "92  40");

  const std::string demo = "052049 0000 052149 2359 ";
  const std::vector<ProgramRun> runs = {
      Stormap("year", "x", "010190 0000 123190 2359 OKC 1"),
      Stormap("three-years-values", "x", "010190 0000 123192 2359 OKC 5 FSCALE SAM"),
      Stormap("three-days", "x", "050590 0000 050790 2359 OKC 1 FSCALE HAIL WIND SAM"),
      Stormap("hail", "x", "050190 0000 083190 2359 ICT 3 HAIL"),
      Stormap("wind", "x", "050190 0000 083190 2359 ICT 3 WIND"),
      Stormap("all-values", "x", "010190 0000 123192 2359 OKC 10 FSCALE HAIL WIND"),
      Stormap("counties", "x", demo + "OKC 2 CNTY"),
      Stormap("high-res-width", "x", demo + "DFW 4 RES=HI WID=3"),
      Stormap("sections-roads", "x", demo + "OKC 1 RES=VHI CNTY HIWAY"),
      Stormap("sections-quit", "Qx", demo + "OKC 3 RES=VHI CNTY HIWAY"),
      Stormap("centre-point", "x", "010190 0000 123190 2359 OKC 2 XLAT=3900 XLON=09500"),
      Stormap("radius", "x", "010190 0000 123192 2359 OKC 2 RAD=150 SAM PRINT"),
      Stormap("state", "x", "010190 0000 123192 2359 OKC 6 STATE=40 SAM"),
      Stormap("county", "x", "010190 0000 123192 2359 OKC 6 COUNTY=109 SAM"),
      Stormap("ignore-time", "x", "010190 2300 123192 0100 OKC 6 IGN=TM"),
      Stormap("ignore-month-day", "x", "031090 1200 061592 1800 OKC 6 IGN=MO IGN=DY SAM"),
      Stormap("ignore-year", "x", "040192 0000 043090 2359 OKC 6 IGN=YR SAM"),
      Stormap("limits", "x", "010190 0000 123192 2359 OKC 8 TL=003 TU=005 AL=100 AU=200 WL=050 WU=080 SAM PRINT"),
      Stormap("fatalities-only", "x", "010190 0000 123192 2359 OKC 8 TL=999 KLT=001 KUT=500 SAM"),
      Stormap("injuries-damage", "x", "010190 0000 123192 2359 OKC 8 TL=999 AL=999 WL=999 JLT=010 DLA=5 DUA=9 SAM"),
      Stormap("tornado-files", "x", "010190 0000 123192 2359 OKC 8 AL=999 WL=999 SAM"),
      Stormap("nothing-wanted", "x", "010190 0000 123192 2359 OKC 8 TL=999 AL=999 WL=999"),
      Stormap("early-stop", "x", "010192 0000 010392 2359 OKC 5 SAM"),
      Stormap("end-before-begin", "x", "123192 0000 010190 2359 OKC 5 SAM"),
      Stormap("no-data", "x", "010180 0000 123180 2359 OKC 5"),
      Stormap("many-years", "x", "010190 0000 123149 2359 OKC 10"),
      Stormap("outlook", "x", demo + "OKC 5 OTLK=0700"),
      Stormap("watches", "x", demo + "OKC 5 WT WS FSCALE"),
      Stormap("watches-issued", "x", "052049 1800 052149 2359 OKC 5 WT WIT HAIL"),
      Stormap("grid", "x", "010190 0000 123192 2359 OKC 5 GRID=COUNTS SAM"),
      Stormap("grid-demo", "x", demo + "OKC 5 GRID=DEMO"),
      Stormap("save", "x", "010190 0000 063090 2359 OKC 3 MAPSAVE=PIC1 FSCALE"),
      Stormap("load", "x", "070190 0000 123190 2359 XXX 1 MAPLOAD=PIC1 WIND"),
      Stormap("print", "x", "050190 0000 053190 2359 OKC 4 SAM PRINT"),
      Stormap("keys", "PSMx", demo + "OKC 5 OTLK=0700 WT WS HAIL"),
      Stormap("unknown-station", "x", "010190 0000 123190 2359 XYZ 1"),
      Stormap("usage", "x", "HELP"),
      {"show-saved", SM_MAPSHOW_EXE, {"--no-window", "--png", "show-saved.png", "--keys", "Px", "--", "SGL=PIC1"}},
      {"show-temp", SM_MAPSHOW_EXE, {"--no-window", "--png", "show-temp.png", "--keys", "x", "--", "SGL=TEMP"}},
      // A value of -1 typed after a keyword is read as the keyword not given.
      Stormap("minus-one", "x", demo + "OKC 5 WT OTLK=-1 FCSTR=-1 RAD=-1 WID=-1 STATE=-1 COUNTY=-1 SAM"),
      Stormap("centre-minus-one", "x", "010190 0000 123190 2359 OKC 2 XLAT=-1 XLON=09500"),
      Stormap("centre-latitude-only", "x", "010190 0000 123190 2359 OKC 2 XLAT=3900"),
      Stormap("severe-watches", "x", demo + "OKC 5 TL=999 AL=999 WL=999 WS HAIL"),
      Stormap("products-title", "x", demo + "OKC 5 TL=999 AL=999 WL=999 WT WS OTLK=0700"),
      Stormap("load-missing", "x", "070190 0000 123190 2359 OKC 1 MAPLOAD=NONE"),
      Stormap("names-refused", "x", "010190 0000 123190 2359 OKC 1 GRID=../G MAPSAVE=../P"),
      Stormap("save-and-grid", "x", "010190 0000 123190 2359 OKC 3 MAPSAVE=A1 GRID=A1 PRINT"),
      {"strict-load", SM_STORMAP_EXE,
       {"--no-window", "--strict", "--png", "strict-load.png", "--keys", "x", "--", "070190 0000 123190 2359 OKC 1 MAPLOAD=NONE"}},
  };
  CheckSet("fixture", dir.Path(), runs);
}

TEST(OutputDigests, RealDataRunsKeepEveryByte) {
  const fs::path shared = test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << test::SharedDataAbsent();
  test::TempDir dir;
  if (!CopyInstallation(dir.Path())) GTEST_SKIP() << "the default installation is not built (cmake --build build --target installation)";
  const fs::path database = shared / "spc/database";
  const fs::path daily = shared / "spc/daily";
  std::vector<std::string> products;
  for (const auto& entry : fs::directory_iterator(shared / "spc/products/outlooks")) products.push_back(entry.path().string());
  std::sort(products.begin(), products.end());
  std::vector<std::string> outlooks = {"outlooks", "--data", "data"};
  outlooks.insert(outlooks.end(), products.begin(), products.end());

  const std::vector<ProgramRun> runs = {
      {"import-tornadoes", SM_IMPORT_EXE, {"reports", "--data", "data", (database / "1950-2022_torn.csv.zip").string()}},
      {"import-samples", SM_IMPORT_EXE,
       {"reports", "--data", "data", "--excerpt", (database / "1955_hail_sample.csv").string(),
        (database / "1955_wind_sample.csv").string(), (database / "1950_torn_sample.csv").string()}},
      {"import-daily", SM_IMPORT_EXE,
       {"reports", "--data", "data", (daily / "180615_rpts_filtered_torn.csv").string(),
        (daily / "180615_rpts_filtered_hail.csv").string(), (daily / "180615_rpts_filtered_wind.csv").string()}},
      {"import-outlooks", SM_IMPORT_EXE, outlooks},
      Stormap("record", "x", "010150 0000 123122 2359 ICT 10"),
      Stormap("record-values", "x", "010150 0000 123122 2359 ICT 10 FSCALE"),
      Stormap("record-counties", "x", "010150 0000 123122 2359 OKC 3 CNTY RAD=200"),
      Stormap("record-grid", "x", "010150 0000 123122 2359 ICT 10 GRID=RECORD"),
      Stormap("record-killers", "x", "010150 0000 123122 2359 ICT 10 TL=999 KLT=010 SAM"),
      Stormap("outbreak", "x", "040374 0000 040474 2359 BNA 10 FSCALE SAM PRINT"),
      Stormap("may-1999", "x", "050399 1200 050499 1200 OKC 1 RES=VHI CNTY HIWAY FSCALE"),
      Stormap("samples", "x", "010155 0000 123155 2359 ICT 10 HAIL WIND"),
      Stormap("daily", "x", "061518 0000 061618 2359 ICT 10 OTLK=0700"),
      Stormap("outlook-2014", "x", "050614 0000 050714 2359 OKC 6 OTLK=0700 STATE=40"),
      Stormap("ignore-year-may", "x", "050150 0000 053122 2359 OKC 4 IGN=YR IGN=MO MAPSAVE=MAY"),
  };
  CheckSet("real", dir.Path(), runs);
}

}  // namespace
}  // namespace sm::stormap
