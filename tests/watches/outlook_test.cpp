// SPDX-License-Identifier: MIT
// The outlook pass: matching area headers, outlines with their closing mark, the risk label.
#include "watches/outlook.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/run_settings.hpp"
#include "platform/machine.hpp"
#include "platform/screen.hpp"
#include "support/test_support.hpp"
#include "watches/watch_box.hpp"
#include "watches/watch_fixtures.hpp"
#include "watches/watch_pass.hpp"

namespace sm::watches {
namespace {

using ::testing::HasSubstr;
using test::Period;
namespace fs = std::filesystem;

// An area header line: risk code in columns 1-2, two copied characters in 5-6, year, month
// and day in 8-9, 11-12 and 14-15, outlook time in 22-25.
std::string Header(std::string_view risk, std::string_view date, std::string_view time) {
  // Columns in the comment above count from 1, so each offset here is one less. Header(" 6",
  // "052090", "1300") gives " 6  AC 90 05 20      1300  remarks".
  std::string line(25, ' ');
  line.replace(0, risk.size(), risk);
  line.replace(4, 2, "AC");
  // The date comes in as mmddyy and goes out year first. Just its first six characters are read,
  // so a begin text such as "123199 1200" can be passed whole.
  line.replace(7, 2, date.substr(4, 2));
  line.replace(10, 2, date.substr(0, 2));
  line.replace(13, 2, date.substr(2, 2));
  line.replace(21, time.size(), time);
  // The remarks lie beyond the last field, so comparing a copied header with this text also proves
  // that the whole line is copied and not just its fields.
  return line + "  remarks";
}

// A point line: 11 characters per point, the latitude left-aligned in 5, the longitude in 6.
std::string Points(const std::vector<std::pair<std::string_view, std::string_view>>& points) {
  std::string line;
  for (const auto& [lat, lon] : points) {
    std::string point(11, ' ');
    point.replace(0, lat.size(), lat);
    // Aligned to the right end of the 11 characters: a five-digit longitude starts at offset 6 and
    // leaves offset 5 blank. A longitude of more than six characters would overwrite the latitude.
    point.replace(5 + 6 - lon.size(), lon.size(), lon);
    line += point;
  }
  return line;
}

// Points of the fixtures as packed ddmm / dddmm texts.
struct Geo {
  // The views point at string literals, which last for the whole run.
  std::string_view lat, lon;
};
constexpr Geo kA{"3512", "09742"};
constexpr Geo kB{"3530", "09600"};
constexpr Geo kC{"3404", "09506"};
constexpr Geo kD{"3600", "09900"};
constexpr Geo kE{"3330", "09830"};
// Not a position: latitude 9999 is the closing mark, and its longitude fills all six characters.
constexpr Geo kClose{"9999", "     0"};

// Packed degrees and minutes to degrees in single precision: v = value / 100, d = floor(v),
// d + (v - d) / 0.6.
float Degrees(std::string_view packed) {
  // "3512" becomes 35.12, d is 35, and 0.12 / 0.6 adds 0.2, which gives 35.2 degrees for 35
  // degrees 12 minutes.
  const float v = std::stof(std::string(packed)) / 100.0f;
  const float d = std::floor(v);
  return d + (v - d) / 0.6f;
}

platform::PlatformOptions Headless() {
  platform::PlatformOptions options;
  options.window = platform::WindowMode::Never;
  return options;
}

// Each test writes a data file, calls Run, rebuilds the expected picture on a second screen with
// ExpectLine, and ends with ExpectScreen, which compares the two. The working directory is the
// temporary one, so the relative paths of the pass end up there.
class OutlookPass : public ::testing::Test {
 protected:
  // Lines end in a bare line feed here, while the current file is expected with carriage return
  // and line feed, so the tests also cover that change of line end.
  void WriteOutlooks(const std::string& name, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\n";
    sm::test::WriteFile(m_dir / "data" / name, bytes);
  }
  void Run(std::string_view begin, std::string_view end, float outlookTime) {
    common::RunSettings s = Period(begin, end);
    s.outlookTime = outlookTime;
    s.dataDirectory = "data/";
    RunOutlookPass(s, m_projection, m_machine);
  }
  [[nodiscard]] std::string CurrentOutlooks() const { return sm::test::ReadFile(m_dir / "CUROTLK.TXT"); }

  // The expected screen: lines drawn in colour 15 between the projected points, as the
  // outline rules give them, and the label.
  [[nodiscard]] ScreenPoint At(const Geo& g) const {
    float x = 0, y = 0;
    ScreenPoint p;
    m_projection.LatLonToMap(Degrees(g.lat), Degrees(g.lon), x, y);
    m_projection.MapToScreen(x, y, p.x, p.y);
    // Away from half pixels, where the last bit of a rounding could move a line end.
    EXPECT_GT(std::abs(p.x - std::floor(p.x) - 0.5f), 0.01f) << g.lat << " " << g.lon;
    EXPECT_GT(std::abs(p.y - std::floor(p.y) - 0.5f), 0.01f) << g.lat << " " << g.lon;
    return p;
  }
  // Tests name the newly read point first and the current point second. The first point of an area
  // has no predecessor and is given as a line onto itself.
  void ExpectLine(const Geo& from, const Geo& to) {
    const ScreenPoint a = At(from), b = At(to);
    m_expected.Line(a.x, a.y, b.x, b.y, 15);
  }
  // Call this last, after all ExpectLine calls. It compares the whole screen, so a line too many
  // fails just as a missing one does.
  void ExpectScreen(std::string_view label) {
    m_expected.Text(2, 2, label, 15);
    int differences = 0;
    for (int y = 0; y < platform::Screen::kHeight; ++y) {
      for (int x = 0; x < platform::Screen::kWidth; ++x) {
        // The count rises only for a differing pixel, because && stops before it otherwise. The
        // first five are reported one by one, the rest only through the total below.
        if (m_machine.screen.Pixel(x, y) != m_expected.Pixel(x, y) && ++differences <= 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << m_machine.screen.Pixel(x, y) << ", expected "
                        << m_expected.Pixel(x, y);
        }
      }
    }
    EXPECT_EQ(differences, 0);
  }

  // The order of these members matters: the directory must exist before it becomes the working
  // directory, and the error stream before the machine that is given its address.
  sm::test::TempDir m_dir;
  sm::test::ScopedWorkingDirectory m_cwd{m_dir.Path()};
  std::ostringstream m_errors;
  platform::Machine m_machine{"stormap", Headless(), &m_errors};
  map::Projection m_projection = test::TestProjection();
  platform::Screen m_expected;
};

// The first two areas have the right date but another time, and the last has the right time but
// the end date of the period. Only the third agrees in both.
TEST_F(OutlookPass, OnlyTheAreasOfTheBeginDateAtTheOutlookTimeAreDrawnAndCopied) {
  const std::string at1300 = Header(" 6", "052090", "1300");
  WriteOutlooks("ACS1990", {Header(" 6", "052090", "0600"), Points({{kA.lat, kA.lon}, {kB.lat, kB.lon}}),
                            Header(" 7", "052090", "0900"), Points({{kC.lat, kC.lon}, {kD.lat, kD.lon}}),
                            at1300, Points({{kA.lat, kA.lon}, {kC.lat, kC.lon}}),
                            Header(" 8", "052190", "1300"), Points({{kB.lat, kB.lon}, {kD.lat, kD.lon}})});
  Run("052090 1200", "052190 1200", 1300);
  EXPECT_EQ(CurrentOutlooks(), at1300 + "\r\n");
  ExpectLine(kA, kA);
  ExpectLine(kC, kA);
  ExpectScreen("SLGT RISK");
  EXPECT_EQ(m_errors.str(), "");
}

TEST_F(OutlookPass, TheClosingMarkJoinsTheLastPointToTheFirst) {
  // A, B, C, then 9999: lines A-A, B-A, C-B and A-C; A is the current point afterwards, so
  // the next point D is joined to A.
  WriteOutlooks("ACS1990", {Header(" 6", "052090", "1300"),
                            Points({{kA.lat, kA.lon}, {kB.lat, kB.lon}, {kC.lat, kC.lon}, {kClose.lat, kClose.lon}}),
                            Points({{kD.lat, kD.lon}}), Header(" 0", "052190", "0600")});
  Run("052090 1200", "052190 1200", 1300);
  ExpectLine(kA, kA);
  ExpectLine(kB, kA);
  ExpectLine(kC, kB);
  ExpectLine(kA, kC);
  ExpectLine(kD, kA);
  ExpectScreen("SLGT RISK");
}

TEST_F(OutlookPass, AShortPointLineEndsItsPointsAndTheAreaGoesOnOnTheNextLine) {
  // Three points padded with blanks to the sixth field, then a line that ends after its
  // second point, then the end of the file while the area is drawn.
  std::string padded = Points({{kA.lat, kA.lon}, {kB.lat, kB.lon}, {kC.lat, kC.lon}});
  // Six fields of 11 characters make 66. The three points fill 33, and the blank rest must not be
  // taken for points at 0, 0. D is then joined to C, so the area did not end with the blanks.
  padded.resize(66, ' ');
  WriteOutlooks("ACS1990", {Header(" 7", "052090", "1300"), padded, Points({{kD.lat, kD.lon}, {kE.lat, kE.lon}})});
  Run("052090 1200", "052190 1200", 1300);
  ExpectLine(kA, kA);
  ExpectLine(kB, kA);
  ExpectLine(kC, kB);
  ExpectLine(kD, kC);
  ExpectLine(kE, kD);
  ExpectScreen("MDT RISK");
}

// The last header agrees in date and time. If it were examined, the copy would hold two lines and
// the label would read HIGH RISK.
TEST_F(OutlookPass, AHeaderOnTheLastLineIsNotExamined) {
  const std::string first = Header(" 5", "052090", "1300");
  WriteOutlooks("ACS1990", {first, Points({{kA.lat, kA.lon}}), Header(" 8", "052090", "1300")});
  Run("052090 1200", "052190 1200", 1300);
  EXPECT_EQ(CurrentOutlooks(), first + "\r\n");
  ExpectLine(kA, kA);
  ExpectScreen("APCHG RISK");
}

// The only line is also the last one, so the rule of the test above leaves nothing to match. The
// current file is still created, empty.
TEST_F(OutlookPass, AOneLineFileMatchesNothing) {
  WriteOutlooks("ACS1990", {Header(" 8", "052090", "1300")});
  Run("052090 1200", "052190 1200", 1300);
  ASSERT_TRUE(fs::exists(m_dir / "CUROTLK.TXT"));
  EXPECT_EQ(CurrentOutlooks(), "");
  ExpectScreen("OTLK N/A");
}

// Month, day and time agree, and only year 91 differs from the 90 of the begin date.
TEST_F(OutlookPass, AHeaderOfAnotherYearIsSkipped) {
  WriteOutlooks("ACS1990", {Header(" 8", "052091", "1300"), Points({{kA.lat, kA.lon}, {kB.lat, kB.lon}}),
                            Header(" 0", "052090", "0600")});
  Run("052090 1200", "052190 1200", 1300);
  EXPECT_EQ(CurrentOutlooks(), "");
  ExpectScreen("OTLK N/A");
}

TEST_F(OutlookPass, AMissingFileIsReportedAndTheLabelReadsNotAvailable) {
  Run("052090 1200", "052190 1200", 1300);
  ASSERT_TRUE(fs::exists(m_dir / "CUROTLK.TXT"));
  EXPECT_EQ(CurrentOutlooks(), "");
  EXPECT_THAT(m_errors.str(), HasSubstr("ACS1990"));
  EXPECT_EQ(m_machine.diag.SkipCount(), 1);
  ExpectScreen("OTLK N/A");
}

// The first period runs into 2000 with no ACS2000 present. A missing file is reported, so the
// empty error text at the end shows that none was looked for. The second run also shows that the
// current file is replaced, not added to.
TEST_F(OutlookPass, OnlyTheBeginYearsFileIsRead) {
  struct Case {
    const char* begin;
    const char* end;
    const char* file;
  } kCases[] = {{"123199 1200", "010100 1200", "ACS1999"}, {"052005 1200", "052105 1200", "ACS2005"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string header = Header(" 6", c.begin, "1300");
    WriteOutlooks(c.file, {header, Points({{kA.lat, kA.lon}}), Header(" 0", c.begin, "0600")});
    Run(c.begin, c.end, 1300);
    EXPECT_EQ(CurrentOutlooks(), header + "\r\n");
  }
  EXPECT_EQ(m_errors.str(), "");
}

// The pairs show that the order of the areas does not matter (8 before 5 gives HIGH RISK) and that
// a code without a label, 3, does not hide a 6.
TEST_F(OutlookPass, TheLabelNamesTheHighestRiskOfTheAreasDrawn) {
  struct Case {
    std::vector<std::string_view> risks;
    std::string_view label;
  } kCases[] = {{{" 6", " 7"}, "MDT RISK"}, {{" 0"}, "NO SVR"},     {{" 0", " 0"}, "NO SVR"},
                {{" 3"}, "OTLK N/A"},       {{" 3", " 6"}, "SLGT RISK"}, {{" 8", " 5"}, "HIGH RISK"},
                {{}, "OTLK N/A"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.label));
    std::vector<std::string> lines;
    for (std::string_view risk : c.risks) {
      lines.push_back(Header(risk, "052090", "1300"));
      lines.push_back(Points({{kA.lat, kA.lon}}));
    }
    // This header of another day keeps the areas off the last line. In the case without risks it
    // is the only line.
    lines.push_back(Header(" 0", "052190", "0600"));
    WriteOutlooks("ACS1990", lines);
    // The cases share one machine, so the picture of the case before must go first.
    m_machine.screen.Clear();
    Run("052090 1200", "052190 1200", 1300);
    platform::Screen label;
    label.Text(2, 2, c.label, 15);
    // Only the label's row of character cells is compared, so the area's lines need no expected
    // picture. The longest label, APCHG RISK, takes 80 pixels from x = 8 and fits in the 96.
    EXPECT_EQ(sm::test::ScreenPatch(m_machine.screen, 0, 8, 96, 8), sm::test::ScreenPatch(label, 0, 8, 96, 8));
  }
}

TEST(OutlookRiskLabel, EveryCode) {
  const std::pair<float, std::string_view> kCases[] = {
      {0, "NO SVR"},      {5, "APCHG RISK"}, {6, "SLGT RISK"}, {7, "MDT RISK"}, {8, "HIGH RISK"},
      {-1, "OTLK N/A"},   {1, "OTLK N/A"},   {3, "OTLK N/A"},  {4, "OTLK N/A"}, {9, "OTLK N/A"}};
  for (const auto& [code, label] : kCases) EXPECT_EQ(OutlookRiskLabel(code), label) << code;
}

// Point lines have their latitude at the left edge, so a digit in column 1 tells them from
// headers. A tab does not count as a blank, and an empty line has no first character to test.
TEST(IsAreaHeader, ABlankFirstCharacterMakesAHeader) {
  EXPECT_TRUE(IsAreaHeader(" 6  AC 90 05 20      1300"));
  EXPECT_TRUE(IsAreaHeader(" "));
  EXPECT_FALSE(IsAreaHeader("3500  09730"));
  EXPECT_FALSE(IsAreaHeader(""));
  EXPECT_FALSE(IsAreaHeader("\t6"));
}

}  // namespace
}  // namespace sm::watches
