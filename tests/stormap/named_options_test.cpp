// SPDX-License-Identifier: MIT
// The named options: the command line each set of them stands for, what the line cannot say
// (the further selection), and the one line of every usage error.
#include "stormap/named_options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/run_settings.hpp"
#include "platform/diagnostics.hpp"
#include "stormap/command_line.hpp"
#include "stormap/command_line_checks.hpp"
#include "stormap/line_files.hpp"
#include "support/test_support.hpp"

namespace sm::stormap {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Arguments = std::vector<std::pair<std::string, std::string>>;

// Two counties of one name in Missouri (the county and the city of St. Louis), one in Oklahoma.
constexpr const char* kCountyMap =
    "40027 CLEVELAND                                          3500009700\n"
    "29189 ST. LOUIS                                          3800009000\n"
    "29510 St. Louis city                                     3800009000\n"
    "29510 ST. LOUIS                                          3800009000\n";

// Takes the place of the station file and the county map, so the tests need no installation. Only
// BNA and OKC exist as stations. Any other identifier is unknown, which is what makes KBNA resolve
// to BNA instead of being a station itself.
InstallationLookups Lookups() {
  InstallationLookups lookups;
  lookups.stationKnown = [](std::string_view id) { return id == "BNA" || id == "OKC"; };
  // County names go through the real CountiesNamedIn over kCountyMap, not a canned answer, so a
  // --county case also covers the name matching. known is handed on by reference and has to reach
  // the caller as CountiesNamedIn set it.
  lookups.countiesNamed = [](int state, std::string_view name, bool& known) {
    return CountiesNamedIn(kCountyMap, state, name, known);
  };
  return lookups;
}

// The named options travel in extras, as name and value pairs in the order given. --utc is the
// exception: it goes into own, so a case cannot ask for it through its arguments and needs the
// flag.
platform::PlatformOptions Given(const Arguments& extras, bool utc = false) {
  platform::PlatformOptions options;
  options.extras = extras;
  if (utc) options.own = {{"--utc", ""}};
  return options;
}

// What one Build leaves behind. After a refusal only error is filled; after a success error stays
// empty and the other three describe the run, with each note ended by a newline.
struct Built {
  std::string line, further, notes, error;
};

// Runs the two stages in the order they depend on each other: ReadNamedOptions turns the arguments
// into a request, then BuildNamedRun turns the request into a line with the help of the lookups.
// Both write to the same error, so a test sees the message but not which stage refused.
Built Build(const Arguments& extras, bool utc = false) {
  Built built;
  const std::optional<NamedRequest> request = ReadNamedOptions(Given(extras, utc), built.error);
  // Leaving early keeps line, further and notes empty, which the test of the mistakes relies on to
  // show that a refused request gives no line.
  if (!request) return built;
  const std::optional<NamedRun> run = BuildNamedRun(*request, Lookups(), built.error);
  if (!run) return built;
  built.line = run->line;
  built.further = run->further.Description();
  for (const std::string& note : run->notes) built.notes += note + "\n";
  return built;
}

// A complete, valid request for the cases to build on, and the line it gives. Dates without a time
// cover whole days, so --from becomes 0000 and --to becomes 2359. Change one of the two constants
// and the other must follow, since the expected lines are put together from kHead.
const Arguments kPeriod = {{"--from", "1974-04-03"}, {"--to", "1974-04-04"}, {"--center", "BNA"}, {"--scale", "10"}};
constexpr const char* kHead = "040374 0000 040474 2359 BNA 10";

// Adds to a copy of kPeriod and replaces nothing: an option already in kPeriod would be given
// twice. The --load-image mistake uses this, as the --center from kPeriod is still there to be
// refused. Cases that need another period, centre or scale spell out all their arguments instead.
Arguments With(Arguments more) {
  Arguments all = kPeriod;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

// One request and both halves of its result: what the line says and what is left to the further
// selection. An empty further is an expectation too, namely that the line says everything.
struct LineCase {
  Arguments arguments;
  std::string line;     // after kHead when it starts with a blank
  std::string further;  // the further selection's description
  bool utc = false;
};

// Each line written out by hand from the keywords' columns and defaults: one blank between the
// groups, a limit of 999 for a kind of report left out, a magnitude limit of 999 where a
// casualty range alone selects.
const std::vector<LineCase>& LineCases() {
  // Times on the line are CST, six hours behind UTC: 18:00Z becomes 1200, and 01:00-05:00 is
  // 06:00Z and so 0000. A whole UTC day therefore runs from 1800 the day before to 1759. A
  // casualty range moves to the further selection for a kind that already has a magnitude limit:
  // with --hail 1-2 and --killed 0 the hail gets AL=100 AU=200 and its "0 killed" goes there,
  // while tornadoes and wind get a limit of 999 and their casualty keywords on the line.
  static const std::vector<LineCase> kCases = {
      {kPeriod, "", ""},
      {With({{"--ef", "3+"}, {"--show", "ratings"}}), " TL=3 FSCALE", ""},
      {With({{"--ef", "EF1-EF3"}}), " TL=1 TU=3", ""},
      {With({{"--ef", "f4"}}), " TL=4 TU=4", ""},
      {With({{"--ef", "EFU"}}), "", "tornadoes: unrated (EFU) only"},
      // The line's TL=0 would also take the unrated.
      {With({{"--ef", "0+"}}), "", "tornadoes: rated 0+"},
      {With({{"--ef", "0-5"}}), "", "tornadoes: rated 0-5"},
      {With({{"--state", "TN,KY"}}), "", "states TN, KY"},
      {With({{"--state", "tn,21,TN"}}), "", "states TN, KY"},
      {With({{"--state", "47"}}), " STATE=47", ""},
      {With({{"--county", "40027"}}), " STATE=40 COUNTY=027", ""},
      {With({{"--county", "Cleveland County,ok"}, {"--state", "OK"}}), " STATE=40 COUNTY=027", ""},
      {With({{"--county", "St. Louis city,MO"}}), " STATE=29 COUNTY=510", ""},
      {With({{"--radius", "100mi"}}), "", "within 100 mi of the map centre on the ground"},
      {With({{"--radius", "160 km"}}), "", "within 160 km of the map centre on the ground"},
      {With({{"--reports", "tornadoes"}}), " AL=999 WL=999", ""},
      {With({{"--reports", "hail,wind"}}), " TL=999", ""},
      {With({{"--reports", "none"}, {"--watches", "all"}}), " WT WS TL=999 AL=999 WL=999", ""},
      // WT as the line's last word would not be read: the default limit TL=0 follows it.
      {With({{"--watches", "tornado"}}), " WT TL=0", ""},
      {With({{"--watches", "severe"}, {"--watches-issued", ""}, {"--forecaster", "5"}, {"--outlook", "13:00"}}),
       " WS WIT FCSTR=05 OTLK=1300", ""},
      {With({{"--killed", "1+"}}), " TL=999 KLT=1 AL=999 KLA=1 WL=999 KLW=1", ""},
      {With({{"--ef", "3+"}, {"--killed", "1+"}}), " TL=3 AL=999 KLA=1 WL=999 KLW=1", "tornadoes: 1+ killed"},
      {With({{"--injured", "10-50"}}), " TL=999 JLT=10 JUT=50 AL=999 JLA=10 JUA=50 WL=999 JLW=10 JUW=50", ""},
      // More than the three columns hold: the further selection counts them.
      {With({{"--injured", "1000+"}}), "", "tornadoes: 1000+ injured; hail: 1000+ injured; wind: 1000+ injured"},
      {With({{"--damage", "5+"}}), " TL=999 DLT=5 AL=999 DLA=5 WL=999 DLW=5", ""},
      {With({{"--hail", "1.75+"}, {"--wind", "50-64"}}), " AL=175 WL=50 WU=64", ""},
      {With({{"--hail", "1-2"}, {"--killed", "0"}}), " TL=999 KLT=0 KUT=0 AL=100 AU=200 WL=999 KLW=0 KUW=0",
       "hail: 0 killed"},
      {With({{"--resolution", "very-high"}, {"--roads", ""}, {"--counties", ""}, {"--line-width", "3"}}),
       " RES=VHI CNTY HIWAY WID=3", ""},
      {With({{"--resolution", "high"}, {"--show", "hail,wind"}}), " RES=HI HAIL WIND", ""},
      {With({{"--ignore", "month,day"}, {"--grid", "apr74"}}), " IGN=MO IGN=DY GRID=APR74", ""},
      {With({{"--save-image", "out"}, {"--print-records", ""}, {"--print", ""}}), " MAPSAVE=OUT SAM PRINT", ""},
      {{{"--from", "1974-04-03T18:00"}, {"--to", "1974-04-04T06:00"}, {"--center", "OKC"}, {"--scale", "2.5"}},
       "040374 1200 040474 0000 OKC 2.5", "", true},
      {{{"--from", "1974-04-03T18:00Z"}, {"--to", "1974-04-04T01:00-05:00"}, {"--center", "OKC"}, {"--scale", "0.5"}},
       "040374 1200 040474 0000 OKC 0.5", ""},
      {{{"--from", "2000-01-01"}, {"--to", "2000-01-01"}, {"--center", "OKC"}, {"--scale", "1"}},
       "123199 1800 010100 1759 OKC 1", "", true},
      {{{"--from", "1974-04-03"}, {"--to", "1974-04-04"}, {"--center", "36.12,-86.68"}, {"--scale", "10"}},
       "040374 0000 040474 2359     10 XLAT=3607 XLON=08641", ""},
      {{{"--from", "1974-04-03"}, {"--to", "1974-04-04"}, {"--center", "KBNA"}, {"--scale", "10"}}, kHead, ""},
      {{{"--from", "1974-04-03"}, {"--to", "1974-04-04"}, {"--load-image", "old"}}, "040374 0000 040474 2359     1 MAPLOAD=OLD",
       ""},
  };
  return kCases;
}

// Goes through every case and compares both halves of the result. The trace names the arguments,
// since the cases have no names of their own.
TEST(NamedOptions, BuildTheLineTheyStandForAndSelectFurtherWhatItCannotSay) {
  for (const LineCase& c : LineCases()) {
    std::string trace;
    for (const auto& [name, value] : c.arguments) trace += name + " " + value + " ";
    SCOPED_TRACE(trace);
    const Built built = Build(c.arguments, c.utc);
    // A refused case ends the whole test here, so the cases after it are not tried until it is
    // mended.
    ASSERT_THAT(built.error, IsEmpty());
    // A tail such as " TL=3 FSCALE" is put behind kHead, and an empty one expects kHead alone,
    // which shows that a selection such as --state TN,KY leaves no trace on the line. A text
    // starting with anything else is the whole line.
    EXPECT_EQ(built.line, c.line.empty() || c.line[0] == ' ' ? kHead + c.line : c.line);
    EXPECT_EQ(built.further, c.further);
  }
}

// Every line the options build is read exactly as built: no message about it, and the fields
// that the options set.
TEST(NamedOptions, TheLinesTheyBuildDrawNoMessage) {
  // Declared before the working directory is changed, so it is destroyed after that change is
  // undone.
  test::TempDir dir;
  const test::ScopedWorkingDirectory here(dir.Path());
  // The attributes that the MAPLOAD=OLD case needs. Its line has blank station columns and a scale
  // of 1, because the centre and the scale come from the image: here BNA and 10.
  test::WriteFile(dir / "OLD.ATT", "040374 0000 040474 2359 BNA 10\r\nBNA\r\n 10 \r\n");
  for (const LineCase& c : LineCases()) {
    const Built built = Build(c.arguments, c.utc);
    SCOPED_TRACE(built.line);
    // Settings, reads and messages are made anew for each case, so no keyword or message of one
    // line can pass for another's. told comes before diag because diag keeps a pointer to it.
    common::RunSettings settings;
    std::vector<KeywordRead> reads;
    std::ostringstream told;
    platform::Diagnostics diag("stormap", &told);
    // The parse fills reads, the record of the keywords that CheckCommandLine goes through
    // afterwards.
    ASSERT_EQ(ParseRunSettings(built.line, settings, diag, &reads), ParseOutcome::Run);
    // Has to come before the check, so that a line with MAPLOAD= is judged with the centre and
    // scale of its image and not with the blank columns it was built with.
    TakeLoadedImageAttributes(settings, diag);
    // Takes every station as known, so that a complaint can only be about the line itself.
    const StationKnown known = [](std::string_view) { return true; };
    // Messages can come two ways: as the result of the check, or through diag while the line and
    // the attributes are read. Both have to be empty.
    EXPECT_THAT(CheckCommandLine(settings, reads, known), IsEmpty());
    EXPECT_THAT(told.str(), IsEmpty());
  }
}

// Minutes are the fraction of a degree times 60: 0.12 gives 7.2 and so 07, 0.68 gives 40.8 and so
// 41. Rounding moves the centre, which is why it draws a note.
TEST(NamedOptions, TheCentreAsAPointIsTheNearestWholeMinutesAndSaysSo) {
  const Built built = Build({{"--from", "1974-04-03"}, {"--to", "1974-04-04"}, {"--center", "36.12,-86.68"}, {"--scale", "10"}});
  EXPECT_EQ(built.notes, "--center 36.12,-86.68 is centred at the nearest whole minutes, 36 07 N 86 41 W\n");
  // Here 0.5 and 0.75 are exactly 30 and 45 minutes, so nothing moves and no note may appear. The
  // longitude has three digits for the degrees, hence 08645.
  const Built exact = Build({{"--from", "1974-04-03"}, {"--to", "1974-04-04"}, {"--center", "36.5,-86.75"}, {"--scale", "10"}});
  EXPECT_EQ(exact.line, "040374 0000 040474 2359     10 XLAT=3630 XLON=08645");
  EXPECT_THAT(exact.notes, IsEmpty());
  EXPECT_EQ(Build({{"--from", "1974-04-03"}, {"--to", "1974-04-04"}, {"--center", "KBNA"}, {"--scale", "10"}}).notes,
            "--center KBNA is the station BNA of the station file\n");
}

// Every mistake is one line naming the option, what is wrong and the form it takes.
TEST(NamedOptions, MistakesAreOneLineNamingTheOptionAndItsForm) {
  // error is a part of the message, not all of it.
  struct Case {
    Arguments arguments;
    std::string error;
  };
  // Many of the expected texts stop at the opening bracket: the form of the option follows there,
  // and its wording may change without touching these cases. The two --ignore cases have periods
  // that are valid in themselves, but the window left is empty: May comes after April, and 23:00
  // after 01:00.
  const Case kCases[] = {
      {{{"--from", "2011-02-30"}, {"--to", "2011-03-01"}, {"--center", "BNA"}, {"--scale", "3"}},
       "--from 2011-02-30 is no date: February 2011 has 28 days (YYYY-MM-DD or YYYY-MM-DDTHH:MM"},
      {{{"--from", "040374"}, {"--to", "1974-04-04"}, {"--center", "BNA"}, {"--scale", "10"}},
       "--from 040374 is no ISO date: write 1974-04-03 ("},
      {{{"--from", "1974-04-03 0000"}, {"--to", "1974-04-04"}, {"--center", "BNA"}, {"--scale", "10"}},
       "--from 1974-04-03 0000 is no ISO date-time: the time is HH:MM ("},
      {{{"--from", "0000"}, {"--to", "040374"}, {"--center", "BNA"}, {"--scale", "10"}}, "--from 0000 is no ISO date ("},
      {{{"--from", "1974-04-04"}, {"--to", "1974-04-03"}, {"--center", "BNA"}, {"--scale", "10"}},
       "--to 1974-04-03 comes before --from 1974-04-04 (1974-04-03T23:59-06:00 before 1974-04-04T00:00-06:00): the period is empty"},
      {{{"--from", "1949-12-31"}, {"--to", "1950-01-01"}, {"--center", "BNA"}, {"--scale", "10"}},
       "--from 1949-12-31 is 1949-12-31T00:00-06:00 in CST, outside the years 1950 to 2049"},
      {{{"--from", "1974-04-03"}, {"--center", "BNA"}, {"--scale", "10"}}, "--to is missing: the period is --from DATE --to DATE"},
      {{{"--from", "1974-04-03"}, {"--to", "1974-04-04"}, {"--center", "BNA"}},
       "--scale is missing (a number from 0.5 to 10 of at most three characters: 0.5, 2.5, 10)"},
      {{{"--from", "1974-04-03"}, {"--to", "1974-04-04"}, {"--scale", "10"}}, "--center is missing ("},
      {{{"--from", "1974-04-03"}, {"--to", "1974-04-04"}, {"--center", "BNA"}, {"--scale", "25"}},
       "--scale 25 is outside 0.5 to 10 ("},
      {{{"--from", "1974-04-03"}, {"--to", "1974-04-04"}, {"--center", "BNA"}, {"--scale", "1.25"}},
       "--scale 1.25 does not fit the line's three columns ("},
      {{{"--from", "1974-04-03"}, {"--to", "1974-04-04"}, {"--center", " BNA"}, {"--scale", "10"}},
       "--center  BNA is no station identifier of three letters or digits, nor LAT,LON ("},
      {{{"--from", "1974-04-03"}, {"--to", "1974-04-04"}, {"--center", "36.1,86.7"}, {"--scale", "10"}},
       "west longitudes are written negative (36.1,-86.7)"},
      {With({{"--ef", "TL=EF4"}}), "--ef TL=EF4 is no rating (EF3+, EF1-EF3, EF2 or EFU; F3+ and 3+ alike)"},
      {With({{"--ef", "EF6+"}}), "--ef EF6+: ratings run 0 to 5 ("},
      {With({{"--ef", "EF3-EF1"}}), "--ef EF3-EF1: the range's end is below its begin ("},
      {With({{"--state", "Tennessee"}}), "--state Tennessee: \"Tennessee\" is neither a state's postal code nor its FIPS number ("},
      {With({{"--state", "TN,KY"}, {"--county", "40027"}}), "--county 40027 lies in state 40, which --state does not give alone"},
      {With({{"--county", "40000"}}), "--county 40000 names no county (its last three digits are 000) ("},
      {With({{"--county", "Nowhere,OK"}}), "--county NOWHERE,OK: no county of that name in Oklahoma ("},
      {With({{"--county", "St. Louis,MO"}}), "more than one county has that name; give its FIPS code, 29189 or 29510"},
      {With({{"--hail", "1.755+"}}), "--hail 1.755+ has more than two decimals ("},
      {With({{"--wind", "fast"}}), "--wind fast is no number ("},
      {With({{"--radius", "100"}}), "--radius 100 has no unit (a distance with its unit: 100mi, 160km)"},
      {With({{"--reports", "tornadoes"}, {"--hail", "1+"}}), "--hail limits the hail, which --reports leaves out"},
      {With({{"--reports", "none"}, {"--killed", "1+"}}), "--killed selects among the reports, which --reports none leaves out"},
      {With({{"--roads", ""}}), "--roads needs --resolution very-high"},
      {With({{"--forecaster", "5"}}), "--forecaster selects among the watches: give --watches too"},
      {With({{"--outlook", "25:00"}}), "--outlook 25:00 is no time of day ("},
      {With({{"--grid", "SPRINT"}}), "--grid SPRINT holds the keyword PRINT, which the line would read as such"},
      {With({{"--save-image", "a/b"}}), "--save-image a/b is no name the line can hold ("},
      {With({{"--load-image", "old"}}), "--load-image takes the centre and the scale of the image: leave out --center"},
      {{{"--from", "1974-04-03"}, {"--to", "1974-04-04"}, {"--center", "36,-86"}, {"--scale", "10"}, {"--save-image", "x"}},
       "--save-image saves an image centred on a station"},
      {{{"--from", "1974-04-03"}, {"--to", "1974-04-04"}, {"--center", "SAM"}, {"--scale", "10"}},
       "--center SAM: the line would read the station as the keyword SAM"},
      {With({{"--stats", "counts.txt"}}), "--stats counts.txt does not end in .json ("},
      {{{"--from", "1990-05-20"}, {"--to", "2010-04-28"}, {"--center", "OKC"}, {"--scale", "3"}, {"--ignore", "month"}},
       "--ignore month: the month window holds nothing: --from's month comes after --to's ("},
      {{{"--from", "1990-05-20T23:00"}, {"--to", "1990-05-21T01:00"}, {"--center", "OKC"}, {"--scale", "3"}, {"--ignore", "time"}},
       "--ignore time: the time window holds nothing"},
  };
  for (const Case& c : kCases) {
    std::string trace;
    for (const auto& [name, value] : c.arguments) trace += name + " " + value + " ";
    SCOPED_TRACE(trace);
    const Built built = Build(c.arguments);
    // Were the mistake accepted, the line would be filled and fail here, even if a message came
    // with it.
    EXPECT_THAT(built.line, IsEmpty());
    EXPECT_THAT(built.error, HasSubstr(c.error));
    // Not even a closing newline is allowed in the text, so whoever prints the message has to end
    // the line.
    EXPECT_EQ(built.error.find('\n'), std::string::npos);
  }
}

// Covers the two ways to ask for a run, commandLineText and the named options, and the options
// that may stand beside a typed line.
TEST(NamedOptions, NamedOptionsAndATypedLineExcludeEachOther) {
  platform::PlatformOptions options = Given(kPeriod);
  options.commandLineText = "040374 0000 040474 2359 BNA 10";
  std::string error;
  EXPECT_FALSE(ReadNamedOptions(options, error));
  EXPECT_THAT(error, HasSubstr("give either, not both"));
  // --stats and --strict go with a typed line.
  options.extras = {{"--strict", ""}, {"--stats", "out.json"}};
  // The typed line is still set; only extras was replaced. The same two sources are now accepted
  // because neither option describes the map, and buildsLine is false to say that the typed line
  // stands.
  const std::optional<NamedRequest> request = ReadNamedOptions(options, error);
  ASSERT_TRUE(request) << error;
  EXPECT_FALSE(request->buildsLine);
  EXPECT_TRUE(request->strict);
  EXPECT_EQ(request->statsFile, "out.json");
}

// The results are county numbers within the state, the last three digits of the code: 40027 gives
// 27, without the leading zero that COUNTY=027 has on the line.
TEST(CountiesNamedIn, ComparesWithoutCaseAndSuffix) {
  bool known = false;
  EXPECT_EQ(CountiesNamedIn(kCountyMap, 40, "CLEVELAND", known), std::vector<int>{27});
  EXPECT_TRUE(known);
  // 29510 stands in the map twice, under two spellings, but is listed once. The expected vector is
  // in brackets because the macro would otherwise split it at its comma.
  EXPECT_EQ(CountiesNamedIn(kCountyMap, 29, "ST. LOUIS", known), (std::vector<int>{189, 510}));
  // Asking for the city by its full name leaves out 189, so "city" tells the two apart and is how
  // a user can get past the ambiguity.
  EXPECT_EQ(CountiesNamedIn(kCountyMap, 29, "ST. LOUIS CITY", known), std::vector<int>{510});
  // The name is in the map, but under state 40, so the state has to match as well.
  EXPECT_THAT(CountiesNamedIn(kCountyMap, 47, "CLEVELAND", known), IsEmpty());
  // A map without a single county code also gives an empty list. known turning false is what tells
  // it from a map that merely lacks the name.
  EXPECT_THAT(CountiesNamedIn("      no code here\n", 40, "CLEVELAND", known), IsEmpty());
  EXPECT_FALSE(known);
}

}  // namespace
}  // namespace sm::stormap
