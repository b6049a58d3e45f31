// SPDX-License-Identifier: MIT
#include "stormap/command_line.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "common/run_settings.hpp"
#include "platform/diagnostics.hpp"
#include "reports/year_files.hpp"
#include "stormap/usage.hpp"
#include "support/test_support.hpp"

namespace sm::stormap {
namespace {

using common::RunSettings;

// Checks the command-line parser and the usage text. The parser tests hand a line to Parse, which
// runs ParseRunSettings in a temporary directory and gives back the outcome with the settings it
// filled; the keyword and name tests put kPeriod in front, so that the fixed columns stay valid
// while the keywords vary. The usage test bypasses Parse and writes to string streams, once plain
// and once in colour.
struct Parsed {
  ParseOutcome outcome;
  RunSettings settings;
};

// Each call builds its own settings, report state and diagnostics, so no line can influence a
// later one. The settings begin with the defaults of RunSettings, hence a value expected for an
// absent keyword covers those defaults and the parser together. The messages go to a local stream
// and are dropped.
Parsed Parse(const std::string& line) {
  test::TempDir dir;  // nothing the parse may create lands in the source tree
  // Declared after dir, so it is destroyed first, before the temporary directory goes.
  test::ScopedWorkingDirectory cwd(dir.Path());
  std::ostringstream errors;
  platform::Diagnostics diag("stormap", &errors);
  Parsed parsed{ParseOutcome::Run, {}};
  reports::ReportFileState reportFile;
  parsed.outcome = ParseRunSettings(line, parsed.settings, reportFile, diag);
  return parsed;
}

// The closing blank separates the scale from the first keyword; without it RAD=50 would give the
// word 1RAD=50.
constexpr const char* kPeriod = "052090 1200 052190 0600 OKC 1 ";

TEST(ParseRunSettings, ReadsTheFixedColumns) {
  // The columns count from the first character that is not blank: with the two leading blanks
  // kept, the month would be read as blanks instead of 05. The stored line is trimmed and in upper
  // case.
  const Parsed p = Parse("  052090 1200 052190 0600 okc 2.5 fscale  ");
  ASSERT_EQ(p.outcome, ParseOutcome::Run);
  const RunSettings& s = p.settings;
  EXPECT_EQ(s.commandLine, "052090 1200 052190 0600 OKC 2.5 FSCALE");
  EXPECT_EQ(s.beginMonthText, "05");
  EXPECT_EQ(s.beginDayText, "20");
  EXPECT_EQ(s.beginYearText, "90");
  EXPECT_EQ(s.beginTime, 1200);
  EXPECT_EQ(s.endMonthText, "05");
  EXPECT_EQ(s.endDayText, "21");
  EXPECT_EQ(s.endYearText, "90");
  // The time is a plain decimal number, so 0600 becomes 600.
  EXPECT_EQ(s.endTime, 600);
  EXPECT_EQ(s.stationText, "OKC");
  EXPECT_EQ(s.scale, 2.5f);
  EXPECT_EQ(s.endYear, 90);
  EXPECT_EQ(s.endMonth, 5);
  EXPECT_EQ(s.endDay, 21);
  EXPECT_EQ(s.currentYearText, "90");
  EXPECT_EQ(s.plotFScale, 1);
}

TEST(ParseRunSettings, HelpEmptyAndShortLines) {
  EXPECT_EQ(Parse("").outcome, ParseOutcome::Usage);
  EXPECT_EQ(Parse("   ").outcome, ParseOutcome::Usage);
  // HELP counts only as the whole line, in either case and after trimming. It has four characters,
  // a length that otherwise gives TooShort, so the help test has to win over the length test.
  EXPECT_EQ(Parse("help").outcome, ParseOutcome::Usage);
  EXPECT_EQ(Parse(" HeLp ").outcome, ParseOutcome::Usage);
  EXPECT_EQ(Parse("help me").outcome, ParseOutcome::Run);  // parsed as a normal line
  for (const char* shortLine : {"1", "12", "123", "1234"}) {
    SCOPED_TRACE(shortLine);
    EXPECT_EQ(Parse(shortLine).outcome, ParseOutcome::TooShort);
  }
  // Five characters is the shortest length accepted, although it does not even fill the first
  // date.
  EXPECT_EQ(Parse("12345").outcome, ParseOutcome::Run);
}

TEST(ParseRunSettings, KeywordTable) {
  struct Case {
    const char* keywords;
    // Returns the setting as float, so that members of different types fit one table. The expected
    // values are whole numbers far below 2^24, which float holds exactly, so they can be compared
    // for equality.
    std::function<float(const RunSettings&)> field;
    float expected;
  };
  // A row with no keywords gives the value a setting has when its keyword is absent. Numbers are
  // read to a fixed width: RAD=1200 keeps 120, WID=45 keeps 4 and DLT=23 keeps 2. WT counts 1 and
  // WS 2, so both together give 3. A typed centre gives way to a map name: with MAPSAVE or MAPLOAD
  // on the line, the coordinates checked come out as -1.
  const Case kCases[] = {
      {"RES=VHI", [](const RunSettings& s) { return s.baseMapResolution; }, 3},
      {"RES=HI", [](const RunSettings& s) { return s.baseMapResolution; }, 2},
      {"RES=H", [](const RunSettings& s) { return s.baseMapResolution; }, 1},
      {"RES=XY", [](const RunSettings& s) { return s.baseMapResolution; }, 1},
      {"", [](const RunSettings& s) { return s.baseMapResolution; }, 1},
      {"RAD=1200", [](const RunSettings& s) { return s.radiusMiles; }, 120},  // three characters only
      {"RAD=50", [](const RunSettings& s) { return s.radiusMiles; }, 50},
      {"", [](const RunSettings& s) { return s.radiusMiles; }, -1},
      {"WID=45", [](const RunSettings& s) { return s.boundaryWidth; }, 4},
      {"DLT=23", [](const RunSettings& s) { return s.damageLowerTornado; }, 2},
      {"", [](const RunSettings& s) { return s.damageUpperHail; }, 999},
      {"WT", [](const RunSettings& s) { return s.watchKinds; }, -1},  // last word: not found
      {"WT HAIL", [](const RunSettings& s) { return s.watchKinds; }, 1},
      {"WS HAIL", [](const RunSettings& s) { return s.watchKinds; }, 2},
      {"WS WT HAIL", [](const RunSettings& s) { return s.watchKinds; }, 3},
      {"MAPSAVE=MYHAIL", [](const RunSettings& s) { return s.plotHailSize; }, 1},  // keyword inside a name
      {"GRID=XPRINTX", [](const RunSettings& s) { return s.batchPrint; }, 1},
      {"GRID=XPRINTX", [](const RunSettings& s) { return s.countGrid; }, 1},
      {"", [](const RunSettings& s) { return s.batchPrint; }, -1},
      {"", [](const RunSettings& s) { return s.plotHailSize; }, 0},
      {"OTLK=0900", [](const RunSettings& s) { return s.outlookTime; }, 900},
      {"TL=999 AL=075", [](const RunSettings& s) { return s.hailLower; }, 75},
      {"TL=999 AL=075", [](const RunSettings& s) { return s.tornadoLower; }, 999},
      {"", [](const RunSettings& s) { return s.windUpper; }, 999},
      {"FCSTR=07", [](const RunSettings& s) { return s.forecasterNumber; }, 7},
      {"IGN=TM", [](const RunSettings& s) { return s.ignoreTime; }, 1},
      {"", [](const RunSettings& s) { return s.ignoreTime; }, -1},
      {"CNTY", [](const RunSettings& s) { return s.countyOutlines; }, 1},
      {"", [](const RunSettings& s) { return s.countyOutlines; }, 0},
      {"SAM", [](const RunSettings& s) { return s.printSelectedRecords; }, 1},
      {"STATE=40", [](const RunSettings& s) { return s.stateFilter; }, 40},
      {"COUNTY=40109", [](const RunSettings& s) { return s.countyFilter; }, 40109},
      {"WIT", [](const RunSettings& s) { return s.issuedWatchesOnly; }, 1},
      {"HIWAY", [](const RunSettings& s) { return s.drawHighways; }, 1},
      {"XLAT=3530 XLON=09730", [](const RunSettings& s) { return s.centreLatitude; }, 3530},
      {"XLAT=3530 XLON=09730", [](const RunSettings& s) { return s.centreLongitude; }, 9730},
      {"XLAT=3530 XLON=09730 MAPSAVE=A", [](const RunSettings& s) { return s.centreLatitude; }, -1},
      {"XLAT=3530 MAPSAVE=A", [](const RunSettings& s) { return s.centreLongitude; }, -1},
      {"XLON=09730 MAPLOAD=A", [](const RunSettings& s) { return s.centreLongitude; }, -1},
      {"KLT=1", [](const RunSettings& s) { return s.fatalitiesLowerTornado; }, 1},
      {"JUA=12", [](const RunSettings& s) { return s.injuriesUpperHail; }, 12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.keywords);
    const Parsed p = Parse(std::string(kPeriod) + c.keywords);
    ASSERT_EQ(p.outcome, ParseOutcome::Run);
    EXPECT_EQ(c.field(p.settings), c.expected);
  }
}

TEST(ParseRunSettings, NamesAreCutAtEightCharactersOrABlank) {
  // The ten letters after MAPSAVE= are cut to eight, while the blank ends g1 early and leaves x
  // out of the name. Both names come out in upper case.
  const Parsed p = Parse(std::string(kPeriod) + "MAPSAVE=ABCDEFGHIJ GRID=g1 x");
  EXPECT_EQ(p.settings.saveImageName, "ABCDEFGH");
  EXPECT_EQ(p.settings.saveImage, 1);
  EXPECT_EQ(p.settings.gridName, "G1");
  // Saving an image must not switch on loading one.
  EXPECT_EQ(p.settings.loadImage, -1);
}

TEST(ShowUsage, PrintsTheTextByteForByte) {
  std::ostringstream out;
  ShowUsage(out, false);
  const std::string text = out.str();
  const std::string expected =
      "STORMAP.EXE  v1.00                                 ZEPH Database Display Program\n"
      "             STORMAP mmddyy hhmm mmddyy hhmm stn scl <keywords>\n"
      "                     <--Begin--> <---End--->\n"
      "\n"
      "                 mmddyy hhmm  -  Date/Time Group (CST)\n"
      "                         stn  -  Station at Center of Map (3-Letter ID)\n"
      "                         scl  -  Map Scale (0.5 to 10)\n"
      "  Keywords:\n"
      "         (TL/AL/WL)=nnn   -  Lower Threshold of plot (F-scale/Inches*10/Kts)\n"
      "         (TU/AU/WU)=nnn   -  Upper Threshold of plot (F-scale/Inches*10/Kts)\n"
      "           RES=(HI/VHI)   -  High/Very High Resolution Base Map\n"
      "                   CNTY   -  Plot County Outlines on Map\n"
      "                  WID=n   -  Width of Political Boundaries on map\n"
      "       (XLAT/XLON)=ddmm   -  Center Latitude/Longitude (Override stn)\n"
      "              OTLK=hhmm   -  Plot Outlook at Time CST (0600, 0900, 1300)\n"
      "                (WT/WS)   -  Plot Watches In Effect During Period\n"
      "     (FSCALE/HAIL/WIND)   -  Plot Values on Map (F-scale/Inches*10/Kts)\n"
      "          (KL_/KU_)=nnn   -  Plot Reports based on Fatalities (_=T/A/W)\n"
      "          (JL_/JU_)=nnn   -  Plot Reports based on Injuries (_=T/A/W)\n"
      "          (DL_/DU_)=n     -  Plot Reports based on Damage Class (_=T/A/W)\n"
      " (IGN=MO/IGN=DY/IGN=TM)   -  Ignore usual rules for Date/Time Plots\n"
      "               RAD=nnn    -  Plot only reports within nnn miles of center\n"
      "                   WIT    -  Plot only watches that were issued during period\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(UsageLines()[0].size(), 80u);
  std::ostringstream coloured;
  ShowUsage(coloured, true);
  // ESC [92m is the ANSI code for bright green. It has to stand directly before the line's own
  // blanks.
  EXPECT_NE(coloured.str().find("\x1b[92m             STORMAP mmddyy"), std::string::npos);
}

}  // namespace
}  // namespace sm::stormap
