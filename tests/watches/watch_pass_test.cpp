// SPDX-License-Identifier: MIT
// The watch pass over yearly files, and the current-watch file it leaves behind.
#include "watches/watch_pass.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "common/run_settings.hpp"
#include "platform/machine.hpp"
#include "platform/screen.hpp"
#include "support/test_support.hpp"
#include "watches/watch_fixtures.hpp"

namespace sm::watches {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using test::Period;
using test::WatchFields;
using test::WatchLine;
namespace fs = std::filesystem;

// Runs the watch pass in a temporary working directory and checks what it leaves behind: the
// current-watch file, the drawn pixels, the status row and the error text. The fixture writes
// yearly files under data/, Run hands the pass a copy of the settings with the fixture's
// projection and machine, and the helpers read the results back. Directory, machine and error
// stream last for one test, so a test that runs the pass several times gathers all its messages in
// one text. CreateEmptyCurrentFile and WatchYearText are tested directly, without the fixture.
platform::PlatformOptions Headless() {
  platform::PlatformOptions options;
  options.window = platform::WindowMode::Never;
  return options;
}

// A working directory with a data directory "data/" and a machine whose diagnostics are kept.
class WatchPass : public ::testing::Test {
 protected:
  void WriteData(const std::string& name, const std::string& bytes) { sm::test::WriteFile(m_dir / "data" / name, bytes); }

  // The settings come by value, so the caller's copy keeps its own data directory. The relative
  // path works because m_cwd has made the temporary directory the current one.
  void Run(common::RunSettings settings) {
    settings.dataDirectory = "data/";
    RunWatchPass(settings, m_projection, m_machine);
  }

  [[nodiscard]] std::string CurrentWatches() const { return sm::test::ReadFile(m_dir / "CURWATCH.TXT"); }
  // Boxes of type 1 records are looked for as colour 7; colour 9 is expected once type 2 records
  // are drawn as well.
  [[nodiscard]] int PixelsOfColour(int colour) const {
    int n = 0;
    for (std::uint8_t c : m_machine.screen.Pixels()) n += c == colour;
    return n;
  }
  /// The first three text cells of the status row as they stand, and as they would show text.
  [[nodiscard]] std::string StatusRow() const { return sm::test::ScreenPatch(m_machine.screen, 0, 472, 24, 8); }
  [[nodiscard]] static std::string StatusRowShowing(std::string_view text) {
    platform::Screen screen;
    // Row 60 of 8-pixel text rows begins at (60 - 1) * 8 = 472, the y of the patch compared. A
    // fresh screen keeps the expected picture free of boxes and earlier text.
    screen.Text(60, 1, text, 15);
    return sm::test::ScreenPatch(screen, 0, 472, 24, 8);
  }

  // The order of the members matters, since they are built from top to bottom and destroyed in
  // reverse. The directory must exist before it becomes the current one, and m_errors must outlive
  // the machine that holds its address.
  sm::test::TempDir m_dir;
  sm::test::ScopedWorkingDirectory m_cwd{m_dir.Path()};
  std::ostringstream m_errors;
  platform::Machine m_machine{"stormap", Headless(), &m_errors};
  map::Projection m_projection = test::TestProjection();
};

TEST_F(WatchPass, CopiesTheSelectedRecordsOfEachYearByteForByteAndDrawsTheirBoxes) {
  const std::string tornado = WatchLine({.year = "90"});
  // March lies before the begin month, April, of the begin year 90, so this record must be missing
  // from the copy.
  const std::string rejected = WatchLine({.year = "90", .month = "03"});
  // A record longer than its fields, drawn south of the first box, with a tab and characters the program does not read.
  const std::string longSevere = WatchLine({.type = " 2", .year = "90", .day = "12", .end = "1700", .lat1 = "3400", .lat2 = "3406"}) +
                                 "\textra columns " + std::string(200, '#');
  const std::string nextYear = WatchLine({.type = " 2", .year = "91", .month = "02", .day = "01", .lat1 = "3600", .lat2 = "3606"});
  WriteData("WW1990", tornado + "\n" + rejected + "\n" + longSevere + "\n");
  WriteData("ww1991", nextYear + "\r\n");  // letter case of the name does not matter; CR LF read as a line end

  Run(Period("041090 1200", "041291 1800"));

  // Each copied record ends in CR LF whatever its source line ended in. The CR of the 1991 file is
  // taken as part of the line end, or it would appear twice here.
  EXPECT_EQ(CurrentWatches(), tornado + "\r\n" + longSevere + "\r\n" + nextYear + "\r\n");
  EXPECT_GT(PixelsOfColour(7), 0);
  EXPECT_GT(PixelsOfColour(9), 0);
  EXPECT_EQ(StatusRow(), StatusRowShowing("91"));
  EXPECT_EQ(m_errors.str(), "");
}

// Two-digit years from 50 up belong to the 1900s and those below to the 2000s; 49 and 50 test both
// sides of that boundary.
TEST_F(WatchPass, TheFileOfAYearIsNamedWithTheFullYear) {
  struct Case {
    const char* period;
    const char* year;
    const char* file;
  } kCases[] = {{"041090 1200", "90", "WW1990"}, {"041005 1200", "05", "WW2005"}, {"041049 1200", "49", "WW2049"},
                {"041050 1200", "50", "WW1950"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string record = WatchLine({.year = c.year});
    WriteData(c.file, record + "\n");
    std::string end = c.period;
    // Characters 2 and 3 are the day, so "041090 1200" becomes "041290 1200": the period ends two
    // days later in the same year, and one file is read.
    end.replace(2, 2, "12");
    Run(Period(c.period, end));
    // The files of earlier cases are still in data/, so this also shows that each run replaces the
    // previous output and reads the year of its own period alone.
    EXPECT_EQ(CurrentWatches(), record + "\r\n");
    // The status row shows the two digits of the year, a leading zero kept.
    EXPECT_EQ(StatusRow(), StatusRowShowing(c.year));
  }
  EXPECT_EQ(m_errors.str(), "");
}

TEST_F(WatchPass, APeriodOverTheTurnOfTheCenturyReadsBothYears) {
  const std::string lastOld = WatchLine({.year = "99", .month = "12", .day = "31", .recordTime = "2300",
                                         .start = "2300", .end = "2359"});
  const std::string firstNew = WatchLine({.year = "00", .month = "01", .day = "01", .recordTime = "0000",
                                          .start = "0000", .end = "0030"});
  WriteData("WW1999", lastOld + "\n");
  WriteData("WW2000", firstNew + "\n");
  // The years run from 1999 to 2000 although the texts fall from "99" to "00". The first watch
  // lies after 2200 on the begin day, the second ends at 0030, before 0100 on the end day.
  Run(Period("123199 2200", "010100 0100"));
  EXPECT_EQ(CurrentWatches(), lastOld + "\r\n" + firstNew + "\r\n");
  EXPECT_EQ(StatusRow(), StatusRowShowing("00"));
  EXPECT_EQ(m_errors.str(), "");
}

TEST_F(WatchPass, AnEndYearBeforeTheBeginYearReadsNoFile) {
  // 01/01/00 to 12/31/99: 2000 comes after 1999.
  WriteData("WW1999", WatchLine({.year = "99", .month = "12", .day = "31"}) + "\n");
  WriteData("WW2000", WatchLine({.year = "00", .month = "01", .day = "01"}) + "\n");
  Run(Period("010100 0000", "123199 2359"));
  // The output file is created even when there is no year to read. Its existence is asserted
  // first, so that the empty text below is known to come from a real file.
  ASSERT_TRUE(fs::exists(m_dir / "CURWATCH.TXT"));
  EXPECT_EQ(CurrentWatches(), "");
  // An empty text stands for a status row on which no year was ever written.
  EXPECT_EQ(StatusRow(), StatusRowShowing(""));
  EXPECT_EQ(PixelsOfColour(7), 0);
  EXPECT_EQ(m_errors.str(), "");
}

TEST_F(WatchPass, AMissingYearIsReportedAndSkipped) {
  const std::string first = WatchLine({.year = "90", .month = "06"});
  const std::string last = WatchLine({.year = "92", .month = "02"});
  WriteData("WW1990", first + "\n");
  WriteData("WW1992", last + "\n");
  Run(Period("041090 1200", "041292 1800"));
  EXPECT_EQ(CurrentWatches(), first + "\r\n" + last + "\r\n");
  EXPECT_THAT(m_errors.str(), HasSubstr("WW1991"));
  // Only 1991 is counted as skipped; the record of 1992 after it shows that the pass goes on past
  // the gap.
  EXPECT_EQ(m_machine.diag.SkipCount(), 1);
}

TEST_F(WatchPass, AYearTextThatIsNoTwoDigitYearReadsNothingAndIsReportedOnce) {
  WriteData("WW1990", WatchLine({.year = "90"}) + "\n");
  // The year columns hold "-5", which would pass as a signed number but is not two digits. The end
  // year 90 is valid, yet the 1990 file must stay unread.
  common::RunSettings s = Period("0410-5 1200", "041290 1800");
  Run(s);
  EXPECT_EQ(CurrentWatches(), "");
  EXPECT_EQ(m_machine.diag.SkipCount(), 1);
  EXPECT_THAT(m_errors.str(), HasSubstr("\"-5\""));
}

TEST_F(WatchPass, NoWatchOfTheWantedTypeLeavesTheFileEmpty) {
  WriteData("WW1990", WatchLine({.type = " 2"}) + "\n");
  common::RunSettings s = Period("041090 1200", "041290 1800");
  s.watchKinds = common::WatchKinds::Tornado;
  Run(s);
  ASSERT_TRUE(fs::exists(m_dir / "CURWATCH.TXT"));
  EXPECT_EQ(CurrentWatches(), "");
}

TEST_F(WatchPass, UnknownOrientationCodesAreDrawnAndReportedOnce) {
  const std::string a = WatchLine({.orientation = "5"});
  const std::string b = WatchLine({.lat1 = "3400", .lat2 = "3406", .orientation = "8"});
  WriteData("WW1990", a + "\n" + b + "\n");
  Run(Period("041090 1200", "041290 1800"));
  EXPECT_EQ(CurrentWatches(), a + "\r\n" + b + "\r\n");
  EXPECT_GT(PixelsOfColour(7), 0);
  const std::string errors = m_errors.str();
  EXPECT_THAT(errors, HasSubstr("WW1990: line 1: orientation code \"5\""));
  EXPECT_THAT(errors, Not(HasSubstr("\"8\"")));
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
}

TEST_F(WatchPass, ACurrentFileThatCannotBeCreatedIsReportedAndTheBoxesAreStillDrawn) {
  // A directory of the same name makes creating the file fail, whatever the rights of the user
  // running the test.
  fs::create_directory(m_dir / "CURWATCH.TXT");
  const std::string record = WatchLine({});
  WriteData("WW1990", record + "\n" + record + "\n");
  Run(Period("041090 1200", "041290 1800"));
  EXPECT_GT(PixelsOfColour(7), 0);
  EXPECT_THAT(m_errors.str(), HasSubstr("CURWATCH.TXT"));
  // Two records are selected but one skip is counted, so the failure is reported once and not for
  // each record.
  EXPECT_EQ(m_machine.diag.SkipCount(), 1);
  EXPECT_TRUE(fs::is_directory(m_dir / "CURWATCH.TXT"));
}

// The names that exist in the working directory.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // A directory iterator gives entries in no specified order; sorting makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(WatchPass, TheCurrentFileReplacesAnEarlierOneInAnyLetterCase) {
  sm::test::WriteFile(m_dir / "curwatch.txt", "an earlier run\r\n");
  const std::string record = WatchLine({});
  WriteData("WW1990", record + "\n");
  Run(Period("041090 1200", "041290 1800"));
  // The file found as "curwatch.txt" is reused under its own spelling. A second file in capitals
  // would show up in this list.
  EXPECT_EQ(Names(m_dir.Path()), (std::vector<std::string>{"curwatch.txt", "data"}));
  EXPECT_EQ(sm::test::ReadFile(m_dir / "curwatch.txt"), record + "\r\n");
}

TEST(CreateEmptyCurrentFile, CreatesTheFileEmptyOverAnyEarlierOneOfAnyCase) {
  struct Case {
    const char* earlier;  // nullptr: none
    const char* name;
    const char* result;
  } kCases[] = {{nullptr, "CUROTLK.TXT", "CUROTLK.TXT"},
                {"CURWATCH.TXT", "curwatch.txt", "CURWATCH.TXT"},
                {"curotlk.txt", "CUROTLK.TXT", "curotlk.txt"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sm::test::TempDir dir;
    sm::test::ScopedWorkingDirectory cwd(dir.Path());
    if (c.earlier != nullptr) sm::test::WriteFile(dir / c.earlier, "old lines\r\n");
    std::ostringstream errors;
    platform::Diagnostics diag("stormap", &errors);
    CreateEmptyCurrentFile(c.name, diag);
    // Where an earlier file exists its spelling wins over the requested name, and no second file
    // appears beside it.
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{c.result});
    EXPECT_TRUE(fs::exists(dir / c.result));
    EXPECT_EQ(fs::file_size(dir / c.result), 0u);
    EXPECT_EQ(errors.str(), "");
  }
}

TEST(CreateEmptyCurrentFile, AFileThatCannotBeCreatedIsReported) {
  sm::test::TempDir dir;
  sm::test::ScopedWorkingDirectory cwd(dir.Path());
  fs::create_directory(dir / "curwatch.txt");
  std::ostringstream errors;
  platform::Diagnostics diag("stormap", &errors);
  CreateEmptyCurrentFile("curwatch.txt", diag);
  EXPECT_THAT(errors.str(), HasSubstr("stormap: curwatch.txt: cannot create"));
}

TEST(WatchYearText, TwoDigitsWithTheLeadingZeroKept) {
  EXPECT_EQ(WatchYearText(1990), "90");
  EXPECT_EQ(WatchYearText(1950), "50");
  EXPECT_EQ(WatchYearText(2000), "00");
  EXPECT_EQ(WatchYearText(2005), "05");
  EXPECT_EQ(WatchYearText(2049), "49");
  // Two digits are used only where they lead back to the same year. "05" means 2005, so 1905 is
  // written in full.
  EXPECT_EQ(WatchYearText(1905), "1905");
}

}  // namespace
}  // namespace sm::watches
