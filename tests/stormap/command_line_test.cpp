// SPDX-License-Identifier: MIT
#include "stormap/command_line.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "common/run_settings.hpp"
#include "platform/diagnostics.hpp"
#include "stormap/usage.hpp"
#include "support/test_support.hpp"

namespace sm::stormap {
namespace {

using common::RunSettings;

// One parse, kept whole: what the parser returned and the settings it filled. Parse makes a new
// one for each line, so a setting read from one line cannot show up in the check of another.
struct Parsed {
  ParseOutcome outcome;
  RunSettings settings;
};

// Parsed in an empty directory, which the parsing leaves empty: GRID= creates no file yet.
Parsed Parse(const std::string& line) {
  // Declared before cwd and so destroyed after it: the directory still exists when cwd goes out of
  // scope.
  test::TempDir dir;
  test::ScopedWorkingDirectory cwd(dir.Path());
  // Takes what the parser tells through diag. The tests here do not read it, so they judge a line
  // by its outcome and settings alone.
  std::ostringstream errors;
  platform::Diagnostics diag("stormap", &errors);
  Parsed parsed{ParseOutcome::Run, {}};
  parsed.outcome = ParseRunSettings(line, parsed.settings, diag);
  // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not compile
  // in a function that returns Parsed. The line is added to the message because many tests share
  // this check.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << line;
  return parsed;
}

// A setting as the table below writes it: a number, "none" for a value not given, yes or no.
std::string Shown(float value) {
  // A stream's default format gives six significant digits and no trailing zeros: 120 shows as
  // "120" and 40109 in full, but 1234567 would become "1.23457e+06". Expected numbers in the table
  // must keep within that.
  std::ostringstream out;
  out << value;
  return out.str();
}
// The condition asks whether a value is there, not whether it is nonzero, so a given 0 shows as
// "0" and only a missing one as "none". An optional of another number type converts to this
// parameter as well; its conversion to bool is explicit, so the bool overload is not taken for it.
std::string Shown(std::optional<float> value) { return value ? Shown(*value) : "none"; }
std::string Shown(bool flag) { return flag ? "yes" : "no"; }
std::string Shown(common::BaseMapResolution r) {
  return r == common::BaseMapResolution::VeryHigh ? "very high" : r == common::BaseMapResolution::High ? "high" : "standard";
}
std::string Shown(common::WatchKinds k) {
  // There is no default label, so a compiler that checks switches can point out a kind added
  // later. None leaves the switch and reaches the return at the end.
  switch (k) {
    case common::WatchKinds::Tornado:
      return "tornado";
    case common::WatchKinds::SevereThunderstorm:
      return "severe";
    case common::WatchKinds::Both:
      return "both";
    case common::WatchKinds::None:
      break;
  }
  return "none";
}

/// One field of the settings, shown.
template <auto Member>
std::string Field(const RunSettings& s) {
  // The member is a template argument, so every instantiation is a plain function of one
  // signature, whatever the type of the field. That lets fields of different types share one
  // table; the field's type picks the overload of Shown.
  return Shown(s.*Member);
}

// The blank at the end parts the scale from the keyword appended to it. Without it, "1" and
// "RAD=50" would run together as "1RAD=50".
constexpr const char* kPeriod = "052090 1200 052190 0600 OKC 1 ";

TEST(ParseRunSettings, ReadsTheFixedColumns) {
  // The blanks at both ends and the small letters are deliberate: the stored line must come back
  // trimmed and in capitals.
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
  // The leading zero does not make the number octal: 0600 is read as 600.
  EXPECT_EQ(s.endTime, 600);
  EXPECT_EQ(s.stationText, "OKC");
  EXPECT_EQ(s.scale, 2.5f);
  // The numeric date is that of the end of the period: the day is 21, where the begin day is 20.
  EXPECT_EQ(s.endYear, 90);
  EXPECT_EQ(s.endMonth, 5);
  EXPECT_EQ(s.endDay, 21);
  EXPECT_EQ(s.currentYearText, "90");
  EXPECT_TRUE(s.plotFScale);
}

TEST(ParseRunSettings, HelpEmptyAndShortLines) {
  // A line with nothing but blanks counts as empty. HELP has four letters, a length that is
  // otherwise too short, so the word has to be recognised before the length decides.
  EXPECT_EQ(Parse("").outcome, ParseOutcome::Usage);
  EXPECT_EQ(Parse("   ").outcome, ParseOutcome::Usage);
  EXPECT_EQ(Parse("help").outcome, ParseOutcome::Usage);
  EXPECT_EQ(Parse(" HeLp ").outcome, ParseOutcome::Usage);
  EXPECT_EQ(Parse("help me").outcome, ParseOutcome::Run);  // parsed as a normal line
  for (const char* shortLine : {"1", "12", "123", "1234"}) {
    SCOPED_TRACE(shortLine);
    EXPECT_EQ(Parse(shortLine).outcome, ParseOutcome::TooShort);
  }
  // Five characters are the least that pass. Run does not mean that the columns hold a usable date
  // or station, as this line and "help me" show.
  EXPECT_EQ(Parse("12345").outcome, ParseOutcome::Run);
}

TEST(ParseRunSettings, KeywordTable) {
  // One row: the words put after kPeriod, the field to look at and its text as Shown writes it.
  // Rows with no keywords pin down the defaults.
  struct Case {
    const char* keywords;
    std::string (*field)(const RunSettings&);
    const char* expected;
  };
  // Values are cut to the width of their keyword: WID=45 gives 4 and DLT=23 gives 2. WT counts
  // only with something after it, while CNTY, SAM, WIT and HIWAY are found as the last word too.
  // MAPSAVE or MAPLOAD on the line drops a typed centre.
  const Case kCases[] = {
      {"RES=VHI", Field<&RunSettings::baseMapResolution>, "very high"},
      {"RES=HI", Field<&RunSettings::baseMapResolution>, "high"},
      {"RES=H", Field<&RunSettings::baseMapResolution>, "standard"},
      {"RES=XY", Field<&RunSettings::baseMapResolution>, "standard"},
      {"", Field<&RunSettings::baseMapResolution>, "standard"},
      {"RAD=1200", Field<&RunSettings::radiusMiles>, "120"},  // three characters only
      {"RAD=50", Field<&RunSettings::radiusMiles>, "50"},
      {"RAD=0", Field<&RunSettings::radiusMiles>, "0"},
      {"", Field<&RunSettings::radiusMiles>, "none"},
      {"WID=45", Field<&RunSettings::boundaryWidth>, "4"},
      {"", Field<&RunSettings::boundaryWidth>, "none"},
      {"DLT=23", Field<&RunSettings::damageLowerTornado>, "2"},
      {"", Field<&RunSettings::damageUpperHail>, "999"},
      {"WT", Field<&RunSettings::watchKinds>, "none"},  // last word: not found
      {"WT HAIL", Field<&RunSettings::watchKinds>, "tornado"},
      {"WS HAIL", Field<&RunSettings::watchKinds>, "severe"},
      {"WS WT HAIL", Field<&RunSettings::watchKinds>, "both"},
      {"MAPSAVE=MYHAIL", Field<&RunSettings::plotHailSize>, "yes"},  // keyword inside a name
      {"GRID=XPRINTX", Field<&RunSettings::batchPrint>, "yes"},
      {"GRID=XPRINTX", Field<&RunSettings::countGrid>, "yes"},
      {"", Field<&RunSettings::batchPrint>, "no"},
      {"", Field<&RunSettings::plotHailSize>, "no"},
      {"OTLK=0900", Field<&RunSettings::outlookTime>, "900"},
      {"OTLK=0000", Field<&RunSettings::outlookTime>, "0"},
      {"", Field<&RunSettings::outlookTime>, "none"},
      // -1 is the number that always stood for a value not given: typed, it is taken so.
      {"OTLK=-1", Field<&RunSettings::outlookTime>, "none"},
      {"FCSTR=-1", Field<&RunSettings::forecasterNumber>, "none"},
      {"COUNTY=-1", Field<&RunSettings::countyFilter>, "none"},
      {"XLAT=-1 XLON=09730", Field<&RunSettings::centreLatitude>, "none"},
      {"XLAT=-1 XLON=09730", Field<&RunSettings::centreLongitude>, "9730"},
      {"STATE=-2", Field<&RunSettings::stateFilter>, "-2"},
      {"TL=999 AL=075", Field<&RunSettings::hailLower>, "75"},
      {"TL=999 AL=075", Field<&RunSettings::tornadoLower>, "999"},
      {"", Field<&RunSettings::windUpper>, "999"},
      {"FCSTR=07", Field<&RunSettings::forecasterNumber>, "7"},
      {"IGN=TM", Field<&RunSettings::ignoreTime>, "yes"},
      {"", Field<&RunSettings::ignoreTime>, "no"},
      {"CNTY", Field<&RunSettings::countyOutlines>, "yes"},
      {"", Field<&RunSettings::countyOutlines>, "no"},
      {"SAM", Field<&RunSettings::printSelectedRecords>, "yes"},
      {"STATE=40", Field<&RunSettings::stateFilter>, "40"},
      {"COUNTY=40109", Field<&RunSettings::countyFilter>, "40109"},
      {"WIT", Field<&RunSettings::issuedWatchesOnly>, "yes"},
      {"HIWAY", Field<&RunSettings::drawHighways>, "yes"},
      {"XLAT=3530 XLON=09730", Field<&RunSettings::centreLatitude>, "3530"},
      {"XLAT=3530 XLON=09730", Field<&RunSettings::centreLongitude>, "9730"},
      {"XLAT=3530 XLON=09730 MAPSAVE=A", Field<&RunSettings::centreLatitude>, "none"},
      {"XLAT=3530 MAPSAVE=A", Field<&RunSettings::centreLongitude>, "none"},
      {"XLON=09730 MAPLOAD=A", Field<&RunSettings::centreLongitude>, "none"},
      {"KLT=1", Field<&RunSettings::fatalitiesLowerTornado>, "1"},
      {"JUA=12", Field<&RunSettings::injuriesUpperHail>, "12"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.keywords);
    const Parsed p = Parse(std::string(kPeriod) + c.keywords);
    // A fatal failure here ends the whole test, so later rows are not run; a wrong field below
    // only marks its own row.
    ASSERT_EQ(p.outcome, ParseOutcome::Run);
    EXPECT_EQ(c.field(p.settings), c.expected);
  }
}

TEST(ParseRunSettings, NamesAreCutAtEightCharactersOrABlank) {
  // Both ways a name can end: the ten letters are cut to ABCDEFGH, and g1 stops at the blank
  // before x.
  const Parsed p = Parse(std::string(kPeriod) + "MAPSAVE=ABCDEFGHIJ GRID=g1 x");
  EXPECT_EQ(p.settings.saveImageName, "ABCDEFGH");
  EXPECT_TRUE(p.settings.saveImage);
  EXPECT_EQ(p.settings.gridName, "G1");
  EXPECT_FALSE(p.settings.loadImage);
}

TEST(ShowUsage, PrintsTheTextByteForByte) {
  std::ostringstream out;
  ShowUsage(out, false);
  const std::string text = out.str();
  // The adjacent literals join into one string, compared whole. A missing last line break, a
  // changed blank or a colour code in the plain text fails the test.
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
  // The escape sequence selects bright green and must stand directly before the line's leading
  // blanks.
  EXPECT_NE(coloured.str().find("\x1b[92m             STORMAP mmddyy"), std::string::npos);
}

}  // namespace
}  // namespace sm::stormap
