// SPDX-License-Identifier: MIT
// The title line: the period on the left and the product title ending in its column.
#include "reports/title_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/run_settings.hpp"
#include "platform/screen.hpp"
#include "reports/report_fixtures.hpp"
#include "reports/year_files.hpp"
#include "support/test_support.hpp"

namespace sm::reports {
namespace {

using test::Period;

/// The status row (text row 60) of a screen, as a patch.
std::string StatusRow(const platform::Screen& screen) { return sm::test::ScreenPatch(screen, 0, 472, 640, 8); }

// Each case draws the line on a blank screen and compares the pixels of text row 60 with a screen
// built by plain Text calls, so a title that is misspelt, shifted by a column or drawn when none
// is due fails alike.
TEST(DrawTitleLine, EveryTitleInItsColumn) {
  struct Case {
    const char* what;
    bool reportsWanted;
    common::WatchKinds watchKinds;
    std::optional<float> outlookTime;
    ReportFileKind reportFileKind;
    const char* title;
    // Chosen so that the title ends at the right edge: 59 + 22 letters - 1 = 80 for SEVERE WEATHER
    // REPORTS. The outlook titles end one column earlier, as in 56 + 24 - 1 = 79.
    int column;  // 0: no title
  };
  using common::WatchKinds;
  constexpr WatchKinds kNoWatches = WatchKinds::None;
  constexpr std::nullopt_t kNoOutlook = std::nullopt;
  // The rows also fix which setting wins: wanted reports come first, then watches together with an
  // outlook, then either one alone. The outlook time appears as a plain number, so 900 and 0 get
  // no leading zeros, unlike the times of the period. In the last row the file kind is Severe, yet
  // no title is due because reports are not wanted.
  const Case cases[] = {
      {"severe-report file", true, kNoWatches, kNoOutlook, ReportFileKind::Severe, "SEVERE WEATHER REPORTS", 59},
      {"tornado file", true, kNoWatches, kNoOutlook, ReportFileKind::Tornado, "TORNADO REPORTS", 66},
      {"no file for the last year", true, kNoWatches, kNoOutlook, ReportFileKind::None, "NO DATA FOUND", 68},
      {"reports wanted win over watches and outlook", true, WatchKinds::Both, 1300, ReportFileKind::Severe,
       "SEVERE WEATHER REPORTS", 59},
      {"watches and outlook", false, WatchKinds::Tornado, 1300, ReportFileKind::None, "ZEPH PRODUCTS", 68},
      {"tornado watches", false, WatchKinds::Tornado, kNoOutlook, ReportFileKind::None, "TORNADO WATCHES", 66},
      {"severe thunderstorm watches", false, WatchKinds::SevereThunderstorm, kNoOutlook, ReportFileKind::None,
       "SEVERE TSTM WATCHES", 62},
      {"both watch kinds", false, WatchKinds::Both, kNoOutlook, ReportFileKind::None, "ZEPH WATCHES", 69},
      {"outlook of 1300", false, kNoWatches, 1300, ReportFileKind::None, "1300CST SVR TSTM OUTLOOK", 56},
      {"outlook of 0900, ending in column 79", false, kNoWatches, 900, ReportFileKind::None, "900CST SVR TSTM OUTLOOK",
       57},
      {"outlook of 0000", false, kNoWatches, 0, ReportFileKind::None, "0CST SVR TSTM OUTLOOK", 59},
      {"nothing wanted", false, kNoWatches, kNoOutlook, ReportFileKind::Severe, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    common::RunSettings s = Period("052090 1200", "052190 0600");
    // The other cases rely on the settings from Period already wanting reports.
    if (!c.reportsWanted) test::WantNoReports(s);
    s.watchKinds = c.watchKinds;
    s.outlookTime = c.outlookTime;
    ReportFileState file;
    file.reportFileKind = c.reportFileKind;
    platform::Screen screen;
    const std::string period = DrawTitleLine(s, file, screen);
    // The returned text is the period alone, the same whatever title is drawn.
    EXPECT_EQ(period, "1200CST 05/20/90  -  0600CST 05/21/90");

    platform::Screen expected;
    expected.Text(60, 1, "1200CST 05/20/90  -  0600CST 05/21/90", 15);
    if (c.column != 0) expected.Text(60, c.column, c.title, 15);
    EXPECT_EQ(StatusRow(screen), StatusRow(expected));
  }
}

TEST(DrawTitleLine, TitleOverwritesTheProgressLine) {
  common::RunSettings s = Period("052090 1200", "052190 0600");
  ReportFileState file;
  file.reportFileKind = ReportFileKind::Tornado;
  platform::Screen screen;
  // This text has 46 characters and the period 37, so its tail reaches past the period, into
  // columns 38 to 46.
  screen.Text(60, 1, "Reading:  05/21/90 and more text to be covered", 15);
  (void)DrawTitleLine(s, file, screen);
  platform::Screen expected;
  // The same texts are drawn in the same order, so whatever the period leaves of the longer line
  // is expected to remain.
  expected.Text(60, 1, "Reading:  05/21/90 and more text to be covered", 15);
  expected.Text(60, 1, "1200CST 05/20/90  -  0600CST 05/21/90", 15);
  expected.Text(60, 66, "TORNADO REPORTS", 15);
  EXPECT_EQ(StatusRow(screen), StatusRow(expected));
}

TEST(PeriodText, TimesPaddedToFourDigitsAndTextsAsTyped) {
  struct Case {
    const char* begin;
    const char* end;
    const char* text;
  };
  // Period takes month, day, year and then the time. Times such as 0000 and 0005 would lose their
  // zeros if printed as plain numbers.
  const Case cases[] = {
      {"052090 0000", "052190 2359", "0000CST 05/20/90  -  2359CST 05/21/90"},
      {"123199 0930", "010100 0005", "0930CST 12/31/99  -  0005CST 01/01/00"},
      {"112009 1200", "021011 1800", "1200CST 11/20/09  -  1800CST 02/10/11"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PeriodText(Period(c.begin, c.end)), c.text);
  }
}

}  // namespace
}  // namespace sm::reports
