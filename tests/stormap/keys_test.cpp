// SPDX-License-Identifier: MIT
// Tests of the keys after plotting: which key runs which action, and when the loop ends.
#include "stormap/keys_after_plotting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/plane_files.hpp"
#include "common/run_settings.hpp"
#include "map/map_attributes.hpp"
#include "platform/machine.hpp"
#include "support/test_support.hpp"

namespace sm::stormap {
namespace {

using test::ReadFile;
using test::TempDir;

// Tests the keys after plotting and the program's output at two levels. RunKeys feeds scripted
// keys to WaitForKeys on a windowless machine, lets the machine end, and gathers the printer file,
// screen prints, saved image and palette in an Outcome for the tests to compare. The SavedImageRun
// tests instead start the built program in a small installation made by SetUp and judge it by the
// PDF, PNG and grid files it writes.
constexpr const char* kCommandLine = "052090 1200 052190 1200 ABC 1.5";
constexpr const char* kTotalsStart = "052090 1200 052190 1200 ABC 1.5\r\nTOT=";
// Only the first statistics page carries the number 1, so one match stands for one print of the
// statistics, however many pages it has.
constexpr const char* kStatisticsStart = "Page  1\r\n";

/// What one key loop left behind.
struct Outcome {
  std::string printed;  // the raw printer stream
  int screenPrints = 0;
  bool imageSaved = false;
  std::string attributes;
  std::string errors;
  platform::Palette paletteAfter;
};

Outcome RunKeys(const std::string& script) {
  TempDir dir;
  platform::PlatformOptions options;
  options.keys = script;
  options.printer = (dir / "out.prn").string();
  options.window = platform::WindowMode::Never;
  std::ostringstream errors;
  Outcome outcome;
  {
    // The block ends the machine before the files are read below. The stream and the outcome live
    // outside it, because the machine holds a pointer to the one and the results have to outlast
    // it.
    platform::Machine machine("stormap", options, &errors);
    // Two neighbouring pixels in colours 8 and 2 show which palette a screen print used: 8 must
    // turn green and 2 white.
    machine.screen.SetPixel(10, 10, 8);
    machine.screen.SetPixel(11, 10, 2);
    common::RunSettings settings;
    settings.commandLine = kCommandLine;
    // The closing slash is needed because the file name is appended directly: img/ and TEMP give
    // img/TEMP.
    settings.imageDirectory = (dir.Path() / "img").string() + "/";
    std::filesystem::create_directory(dir / "img");
    reports::StatisticsTable statistics{};
    // The one count that is not zero; it appears as 3 after TOT= in the totals.
    statistics[1] = 3;
    WaitForKeys(settings, statistics, "PERIOD", machine);
    // Taken before Finish, so a palette restored only at shutdown would not pass for one restored
    // by the key loop.
    outcome.paletteAfter = machine.screen.GetPalette();
    machine.Finish();
  }
  outcome.printed = ReadFile(dir / "out.prn");
  // Numbers run from 1 without gaps: with out.prn-1.png and out.prn-2.png present, the search
  // stops at 3 and the count is 2.
  while (std::filesystem::exists(dir / ("out.prn-" + std::to_string(outcome.screenPrints + 1) + ".png"))) {
    ++outcome.screenPrints;
  }
  if (outcome.screenPrints > 0) {
    // The screen print shows the print palette: colour 8 green, other colours white.
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    EXPECT_TRUE(test::ReadPngRgb(dir / "out.prn-1.png", width, height, rgb));
    // Three bytes a pixel and rows of 640: (10 * 640 + 10) * 3 = 19230 for the pixel at 10,10, and
    // 19233 for the one beside it.
    const std::size_t at8 = (10u * 640u + 10u) * 3u, at2 = at8 + 3;
    EXPECT_EQ(std::vector<unsigned char>(rgb.begin() + at8, rgb.begin() + at8 + 3), (std::vector<unsigned char>{0, 255, 0}));
    EXPECT_EQ(std::vector<unsigned char>(rgb.begin() + at2, rgb.begin() + at2 + 3),
              (std::vector<unsigned char>{255, 255, 255}));
  }
  outcome.imageSaved = std::filesystem::exists(dir / "img" / "TEMP.BP0") && std::filesystem::exists(dir / "img" / "TEMP.BP3");
  outcome.attributes = ReadFile(dir / "img" / "TEMP.ATT");
  outcome.errors = errors.str();
  return outcome;
}

int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  // Moves on by one character, not by the length of piece, so overlapping matches count as well.
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST(WaitForKeys, EachKeyRunsItsAction) {
  struct Case {
    const char* script;
    int totals;
    int statistics;
    int screenPrints;
    bool saved;
  };
  // Letters work in either case, and ; < > act as F1, F2 and F4, whose PC scan codes 59, 60 and 62
  // are the codes of these characters. After p, s or m the loop goes on; F3, Escape, Enter and x
  // end it, so the p after them must print nothing. The script spm{F1}q gives one statistics
  // print, totals and screen prints twice each (from p and F1), and a saved image.
  const Case kCases[] = {
      {"p", 1, 0, 1, false},     {"P", 1, 0, 1, false},    {"{F1}", 1, 0, 1, false}, {";", 1, 0, 1, false},
      {"s", 0, 1, 0, false},     {"S", 0, 1, 0, false},    {"{F2}", 0, 1, 0, false}, {"<", 0, 1, 0, false},
      {"m", 0, 0, 0, true},      {"M", 0, 0, 0, true},     {"{F4}", 0, 0, 0, true},  {">", 0, 0, 0, true},
      {"{F3}ps", 0, 0, 0, false}, {"{ESC}p", 0, 0, 0, false}, {"{ENTER}p", 0, 0, 0, false}, {"xp", 0, 0, 0, false},
      {"pps", 2, 1, 2, false},   {"spm{F1}q", 2, 1, 2, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    const Outcome o = RunKeys(c.script);
    EXPECT_EQ(Count(o.printed, kTotalsStart), c.totals);
    EXPECT_EQ(Count(o.printed, kStatisticsStart), c.statistics);
    EXPECT_EQ(o.screenPrints, c.screenPrints);
    EXPECT_EQ(o.imageSaved, c.saved);
    EXPECT_EQ(o.attributes, c.saved ? "052090 1200 052190 1200 ABC 1.5\r\nABC\r\n 1.5 \r\n" : "");
    // A screen print uses the print palette, so the default has to be back after every script.
    EXPECT_EQ(o.paletteAfter, platform::DefaultPalette());
  }
}

TEST(WaitForKeys, TotalsComeBeforeTheScreenPrintOnTheSameLine) {
  const Outcome o = RunKeys("p");
  // The last line has no line break, so what the printer gets next continues right after it.
  EXPECT_EQ(o.printed,
            "052090 1200 052190 1200 ABC 1.5\r\n"
            "TOT=     3          TORN=     0          HAIL=     0          WIND=     0\r\n"
            "FATALITIES=     0          INJURIES=     0          ");
  EXPECT_THAT(o.errors, testing::HasSubstr("out.prn"));
}

TEST(WaitForKeys, SavingTwiceLeavesOneTempImage) {
  TempDir dir;
  platform::PlatformOptions options;
  options.keys = "mm";
  options.window = platform::WindowMode::Never;
  platform::Machine machine("stormap", options);
  common::RunSettings settings;
  settings.commandLine = kCommandLine;
  settings.imageDirectory = dir.Path().string() + "/";
  reports::StatisticsTable statistics{};
  // Colour 12 is binary 1100, so it comes back right only if the plane files keep both set and
  // clear bits.
  machine.screen.SetPixel(5, 5, 12);
  WaitForKeys(settings, statistics, "", machine);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
  // Directory order is unspecified; sorting puts the dot file first, before the capitals.
  std::sort(names.begin(), names.end());
  // The lock file by which runs saving TEMP take turns stays (empty); no temporary does.
  EXPECT_EQ(names, (std::vector<std::string>{".TEMP.lock", "TEMP.ATT", "TEMP.BP0", "TEMP.BP1", "TEMP.BP2", "TEMP.BP3"}));
  platform::Screen loaded;
  ASSERT_TRUE(common::LoadPlanes(loaded, settings.imageDirectory + "TEMP").complete);
  EXPECT_EQ(loaded.Pixel(5, 5), 12);
}

/// An installation with the stations ABC (40.12 N 104.55 W) and OKC, and a saved image PIC
/// made around ABC at scale 10: a colour-8 frame, colour-2 dots and a colour-12 line.
class SavedImageRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2100 blank records of 16 bytes. Replacing 16 bytes at a multiple of 16 keeps the other
    // records in place: ABC becomes record 220, at byte 3520.
    std::string stations(2100 * 16, ' ');
    stations.replace(220 * 16, 16, test::StationRecord("ABC", 0, 4012, 10455));  // after the table entry for A
    stations.replace(1117 * 16, 16, test::StationRecord("OKC", 0, 3539, 9760));  // after the table entry for O
    test::WriteFile(m_dir / "STANDARD.STN", stations);
    test::WriteFile(m_dir / "PCCARTO.DAT", "35,97.5\r\n100\r\n0,0\r\n0,0\r\n");
    test::WriteFile(m_dir / "stormap.cfg", "data\\\ngrids\\\nimages\\\n");
    std::filesystem::create_directories(m_dir / "images");
    std::filesystem::create_directories(m_dir / "data");
    std::filesystem::create_directories(m_dir / "grids");
    platform::Screen picture;
    picture.Box(100, 100, 539, 379, 8);
    for (int i = 0; i < 20; ++i) picture.Circle(150.0f + 15 * i, 200, 3, 2);
    picture.Line(120, 300, 520, 300, 12);
    platform::Diagnostics diag("test");
    // A fatal failure here also keeps the test body from running, so no test works on a missing
    // image.
    ASSERT_TRUE(common::SaveImage(picture, (m_dir / "images" / "PIC").string(), diag));
    // Goes under the same name as the image. ABC and 10 differ from the OKC and 1 typed together
    // with MAPLOAD=PIC, so a run that ignores this file gives itself away.
    map::WriteMapAttributes("052090 1200 052190 1200 ABC 10", (m_dir / "images" / "PIC").string(), diag);
  }
  test::TempDir m_dir;
};

using test::CommandOutput;
using test::HavePoppler;

/// The text with every run of blanks made one blank: pdftotext only estimates the spacing.
std::string OneBlank(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Drops blanks only, so line breaks survive and a match can include the line end, as the page
    // count does.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

TEST_F(SavedImageRun, PrintKeywordLeavesTheWholePrintOutAsPdf) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo, pdftoppm) not installed";
  const auto result = test::RunProgram(
      SM_STORMAP_EXE,
      {"--no-window", "--printer", "out.pdf", "--png", "map.png", "052090 1200 052190 1200 OKC 1   MAPLOAD=PIC PRINT"},
      m_dir.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The attribute file put the centre at ABC, whatever the command line said.
  EXPECT_THAT(result.out, testing::HasSubstr(" 40.12  104.55 "));
  EXPECT_THAT(result.err, testing::HasSubstr("print-out written to "));
  const std::string pdf = (m_dir / "out.pdf").string();
  const std::string info = CommandOutput("pdfinfo '" + pdf + "'");
  EXPECT_THAT(OneBlank(info), testing::HasSubstr("Pages: 3\n"));
  const std::string text = OneBlank(CommandOutput("pdftotext -layout '" + pdf + "' -"));
  // The pieces have single blanks because OneBlank squeezed the text: the three blanks typed
  // before MAPLOAD are one here.
  const char* kInOrder[] = {"052090 1200 052190 1200 OKC 1 MAPLOAD=PIC PRINT",
                            "TOT= 0 TORN= 0 HAIL= 0 WIND= 0",
                            "FATALITIES= 0 INJURIES= 0",
                            "Regional Convective Storms Data Office",
                            "Page 1",
                            "LARGE HAIL",
                            "DAMAGING WIND",
                            "Page 2",
                            "TORNADO SEGMENTS",
                            "NOTE: The tornado statistics shown above are based on TORNADO"};
  std::size_t at = 0;
  for (const char* piece : kInOrder) {
    SCOPED_TRACE(piece);
    // Searching from the last match makes the order count: a piece present only earlier in the
    // text is not found.
    const std::size_t found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos);
    at = found;
  }
  // The screen print on page 1 shows the print palette: colour 8 green, 2 and 12 white.
  ASSERT_EQ(std::system(("pdftoppm -r 144 -f 1 -l 1 -png '" + pdf + "' '" + (m_dir / "page").string() + "'").c_str()), 0);
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(test::ReadPngRgb(m_dir / "page-1.png", width, height, rgb));
  int green = 0, white = 0, black = 0, other = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
    if (r < 60 && g > 180 && b < 60) ++green;
    else if (r > 240 && g > 240 && b > 240) ++white;
    else if (r < 16 && g < 16 && b < 16) ++black;
    else ++other;
  }
  EXPECT_GT(green, 500);            // the frame
  EXPECT_GT(black, 100000);         // the screen's background
  // With three bytes a pixel, a thirtieth of the size is a tenth of the pixels.
  EXPECT_LT(other, rgb.size() / 30);  // anti-aliased text edges only: no default-palette colours
  // The run's own picture is in the default palette again.
  int w = 0, h = 0;
  std::vector<unsigned char> screen;
  ASSERT_TRUE(test::ReadPngRgb(m_dir / "map.png", w, h, screen));
  // Column 300 of row 100 lies on the upper edge of the frame; 85, 85, 85 is colour 8 in the
  // default palette.
  const std::size_t frame = (100u * 640u + 300u) * 3u;
  EXPECT_EQ(std::vector<unsigned char>(screen.begin() + frame, screen.begin() + frame + 3),
            (std::vector<unsigned char>{85, 85, 85}));
}

/// The colour-14 pixels (grid counts) of a PNG picture, as a set of positions.
std::vector<int> CountPixels(const std::filesystem::path& png) {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  EXPECT_TRUE(test::ReadPngRgb(png, width, height, rgb)) << png;
  std::vector<int> positions;
  // Positions are row * width + column in rising order, so for pictures of equal width two lists
  // are equal exactly when the same pixels are set.
  for (int i = 0; i < width * 466; ++i) {  // the map area only, not the title line
    const unsigned char* p = &rgb[static_cast<std::size_t>(i) * 3];
    if (p[0] == 255 && p[1] == 255 && p[2] == 85) positions.push_back(i);
  }
  return positions;
}

TEST_F(SavedImageRun, MapLoadTakesStationAndScaleFromTheAttributeFile) {
  auto run = [&](const std::string& line, const std::string& png) {
    const auto result = test::RunProgram(SM_STORMAP_EXE, {"--no-window", "--png", png, line}, m_dir.Path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return CountPixels(m_dir / png);
  };
  // PIC was saved around ABC at scale 10; the grid cells show where the run put the map.
  const std::vector<int> loaded = run("052090 1200 052190 1200 OKC 1   MAPLOAD=PIC GRID=G", "loaded.png");
  const std::vector<int> direct = run("052090 1200 052190 1200 ABC 10  GRID=G", "direct.png");
  // The result if MAPLOAD changed nothing: the station and scale as typed.
  const std::vector<int> asTyped = run("052090 1200 052190 1200 OKC 1   GRID=G", "typed.png");
  // The result if the station came from the attribute file but the scale did not.
  const std::vector<int> stationOnly = run("052090 1200 052190 1200 ABC 1   GRID=G", "abc1.png");
  // Empty lists would compare equal and prove nothing.
  EXPECT_FALSE(loaded.empty());
  EXPECT_EQ(loaded, direct);
  EXPECT_NE(loaded, asTyped);
  EXPECT_NE(loaded, stationOnly);
}

/// An 80-byte hail report of 05/20/90 18:00 at ddmm latitude and dddmm longitude.
std::string HailRecord(const char* lat, const char* lon) {
  std::string r(80, ' ');
  r.replace(0, 2, "90");
  r.replace(5, 10, "4005201800");
  r[17] = '6';
  // lat must have four characters and lon five: each replacement then has the length it replaces,
  // and the record stays at 80 bytes with the later columns unmoved.
  r.replace(22, 4, lat);
  r.replace(26, 5, lon);
  r.replace(51, 3, "  0");
  r.replace(55, 3, "  0");
  r.replace(76, 3, "175");
  return r;
}

TEST_F(SavedImageRun, EveryGridRunStartsFromZero) {
  test::WriteFile(m_dir / "data" / "SVR1990",
                  HailRecord("3530", "09730") + HailRecord("3531", "09731") + HailRecord("3600", "09900"));
  // The second run finds the grid file of the first under the same name; if it added to those
  // counts, the total would be 6 instead of 3.
  for (int runNumber = 1; runNumber <= 2; ++runNumber) {
    SCOPED_TRACE(runNumber);
    const auto result = test::RunProgram(
        SM_STORMAP_EXE, {"--no-window", "--png", "g.png", "052090 1200 052190 1200 OKC 2   GRID=COUNTS"}, m_dir.Path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string bytes = ReadFile(m_dir / "grids" / "COUNTS.GRD");
    // 53 by 38 cells of four bytes make 8056 bytes, which leaves no room for a header.
    ASSERT_EQ(bytes.size(), 53u * 38u * 4u);
    float total = 0, largest = 0;
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
      float value = 0;
      // Copied rather than cast, since the bytes of a string need not be aligned for float.
      std::memcpy(&value, bytes.data() + at, 4);
      total += value;
      largest = std::max(largest, value);
    }
    EXPECT_EQ(total, 3);
    EXPECT_EQ(largest, 2);  // the first two reports share a cell
    EXPECT_EQ(ReadFile(m_dir / "grids" / "COUNTS.ATT"),
              "052090 1200 052190 1200 OKC 2   GRID=COUNTS\r\nOKC\r\n 2 \r\n");
  }
}

}  // namespace
}  // namespace sm::stormap
