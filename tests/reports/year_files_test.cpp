// SPDX-License-Identifier: MIT
// Choosing the yearly report files and reading the period year by year.
#include "reports/period_reading.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "common/years.hpp"
#include "platform/machine.hpp"
#include "platform/screen.hpp"
#include "reports/report_fixtures.hpp"
#include "support/test_support.hpp"

namespace sm::reports {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using test::Period;
using test::RecordFields;
using test::RecordText;
using test::VariedRecords;

/// A record of the given date and time that tells itself apart by its tag.
std::string Dated(std::string_view yy, std::string_view mm, std::string_view dd, std::string_view hhmm,
                  std::string_view tag) {
  RecordFields f;
  f.year = yy;
  f.month = mm;
  f.day = dd;
  f.time = hhmm;
  f.tag = tag;
  return RecordText(f);
}

/// The tags of the records in a raw print-out of SAM lines, in order.
std::vector<std::string> Tags(const std::string& raw) {
  std::vector<std::string> tags;
  for (std::size_t at = 0; at + 82 <= raw.size(); at += 82) {
    EXPECT_EQ(raw.substr(at + 80, 2), "\r\n");
    tags.emplace_back(common::TrimBlanks(std::string_view(raw).substr(at + 41, 10)));
  }
  EXPECT_EQ(raw.size() % 82, 0u) << raw;
  return tags;
}

// A data directory, a machine whose printer and diagnostics are kept, and the SAM keyword on,
// so that every plotted record shows up, in order, on the printer.
class ReportReading : public ::testing::Test {
 protected:
  void WriteData(const std::string& name, const std::string& bytes) { sm::test::WriteFile(m_dir / "data" / name, bytes); }
  [[nodiscard]] std::string DataDirectory() const { return (m_dir / "data").string() + "/"; }

  void Read(common::RunSettings settings) {
    settings.dataDirectory = DataDirectory();
    settings.printSelectedRecords = true;
    ChooseYearFile(settings, common::FullYear(common::ParseNumber(settings.beginYearText)), m_state);
    ReadReportPeriod(settings, m_state, m_projection, 0, m_statistics, m_machine);
  }

  /// The tags of the records sent to the printer, in order.
  std::vector<std::string> Printed() {
    m_machine.Finish();
    return Tags(sm::test::ReadFile(m_dir / "print.raw"));
  }

  /// The status row as it stands, and as it would show a text written at column 1.
  [[nodiscard]] std::string StatusRow() const { return sm::test::ScreenPatch(m_machine.screen, 0, 472, 160, 8); }
  [[nodiscard]] static std::string StatusRowShowing(std::string_view text) {
    platform::Screen screen;
    screen.Text(60, 1, text, 15);
    return sm::test::ScreenPatch(screen, 0, 472, 160, 8);
  }

  sm::test::TempDir m_dir;
  std::ostringstream m_errors;
  platform::Machine m_machine{"stormap", test::Headless((m_dir / "print.raw").string()), &m_errors};
  map::Projection m_projection = test::TestProjection();
  StatisticsTable m_statistics{};
  ReportFileState m_state;
};

TEST_F(ReportReading, ChoosesTheFileOfEachYearThroughTheCenturyWindow) {
  struct Case {
    int year;
    bool severe, tornado;  // which files exist
    ReportFileKind kind;
    const char* name;
  };
  const Case cases[] = {
      {1990, true, true, ReportFileKind::Severe, "SVR1990"},     {1999, true, false, ReportFileKind::Severe, "SVR1999"},
      {2000, true, false, ReportFileKind::Severe, "SVR2000"},    {2005, false, true, ReportFileKind::Tornado, "TORN2005"},
      {2049, true, true, ReportFileKind::Severe, "SVR2049"},     {2010, false, false, ReportFileKind::None, "///2010"},
  };
  common::RunSettings s = Period("010190 0000", "123190 2359");
  s.dataDirectory = DataDirectory();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    if (c.severe) WriteData("SVR" + std::to_string(c.year), "");
    if (c.tornado) WriteData("TORN" + std::to_string(c.year), "");
    ChooseYearFile(s, c.year, m_state);
    EXPECT_EQ(m_state.reportFileKind, c.kind);
    EXPECT_EQ(m_state.currentYear, c.year);
    EXPECT_EQ(m_state.fileName, c.kind == ReportFileKind::None ? std::string(c.name) : DataDirectory() + c.name);
  }
}

TEST_F(ReportReading, TakesTheTornadoFileWhenNoHailOrWindMayBeWanted) {
  WriteData("SVR1990", "");
  WriteData("TORN1990", "");
  common::RunSettings s = Period("010190 0000", "123190 2359");
  s.dataDirectory = DataDirectory();
  s.hailLower = 999;
  s.windLower = 999;
  ChooseYearFile(s, 1990, m_state);
  EXPECT_EQ(m_state.reportFileKind, ReportFileKind::Tornado);
  EXPECT_EQ(m_state.fileName, DataDirectory() + "TORN1990");
  // Any one hail or wind fatality, injury or damage limit brings the severe-report file back.
  for (float common::RunSettings::*limit :
       {&common::RunSettings::fatalitiesLowerHail, &common::RunSettings::injuriesLowerWind,
        &common::RunSettings::damageLowerHail}) {
    common::RunSettings t = s;
    t.*limit = 1;
    ChooseYearFile(t, 1990, m_state);
    EXPECT_EQ(m_state.reportFileKind, ReportFileKind::Severe);
  }
}

TEST_F(ReportReading, PeriodInsideOneYearReadsOneFile) {
  WriteData("SVR1990", Dated("90", "05", "19", "1300", "before") + Dated("90", "05", "20", "1200", "first") +
                           Dated("90", "05", "21", "1200", "last") + Dated("90", "05", "21", "1201", "after"));
  WriteData("SVR1991", Dated("91", "05", "20", "1300", "next-year"));
  Read(Period("052090 1200", "052190 1200"));
  // Both ends of the period are included.
  EXPECT_THAT(Printed(), ElementsAre("first", "last"));
  EXPECT_EQ(m_state.currentYear, 1990);
  EXPECT_EQ(m_statistics[1], 2);
}

TEST_F(ReportReading, ThreeYearsInOrderWithTheTornadoFileForAMissingSevereFile) {
  WriteData("SVR1989", Dated("89", "11", "19", "1200", "89-early") + Dated("89", "12", "01", "1200", "89"));
  WriteData("TORN1990", Dated("90", "06", "01", "1200", "90-torn"));
  WriteData("SVR1991", Dated("91", "01", "15", "1200", "91") + Dated("91", "02", "11", "1200", "91-late"));
  Read(Period("112089 0000", "021091 2359"));
  EXPECT_THAT(Printed(), ElementsAre("89", "90-torn", "91"));
  EXPECT_THAT(m_errors.str(), HasSubstr("SVR1990"));
  EXPECT_THAT(m_errors.str(), HasSubstr("tornado file " + DataDirectory() + "TORN1990 read instead"));
  EXPECT_EQ(m_state.reportFileKind, ReportFileKind::Severe);
}

TEST_F(ReportReading, AYearWithoutAnyFileIsSkippedAndTheLastYearDecidesTheKind) {
  WriteData("SVR1989", Dated("89", "12", "01", "1200", "89"));
  WriteData("SVR1990", Dated("90", "06", "01", "1200", "90"));
  Read(Period("112089 0000", "021091 2359"));
  EXPECT_THAT(Printed(), ElementsAre("89", "90"));
  EXPECT_THAT(m_errors.str(), HasSubstr("reports of 1991: no report file can be opened"));
  EXPECT_EQ(m_state.reportFileKind, ReportFileKind::None);
  EXPECT_EQ(m_state.currentYear, 1991);
}

TEST_F(ReportReading, FirstRecordAfterTheEndDayEndsTheEndYearsSevereFile) {
  WriteData("SVR1990", Dated("90", "05", "20", "1300", "in") + Dated("90", "05", "22", "0100", "stopper") +
                           Dated("90", "05", "21", "0100", "unread"));
  Read(Period("052090 1200", "052190 1200"));
  EXPECT_THAT(Printed(), ElementsAre("in"));
  // The record that ended the reading was read: the progress line shows its date.
  EXPECT_EQ(StatusRow(), StatusRowShowing("Reading:  05/22/90"));
}

TEST_F(ReportReading, TheRecordThatEndsTheReadingIsStillSelected) {
  // Its month is the end month as a number but not as a text, so the day and time rules
  // (which compare texts) let it through, while the early stop (which compares numbers) ends
  // the file after it.
  WriteData("SVR1990", Dated("90", "5 ", "22", "0100", "stopper") + Dated("90", "05", "21", "0100", "unread"));
  Read(Period("052090 1200", "052190 1200"));
  EXPECT_THAT(Printed(), ElementsAre("stopper"));
}

TEST_F(ReportReading, MonthAfterTheEndMonthAlsoEndsTheReadingButATornadoFileIsReadToItsEnd) {
  const std::string records = Dated("90", "05", "20", "1300", "in") + Dated("90", "06", "01", "0100", "stopper") +
                              Dated("90", "05", "21", "0100", "late-in");
  WriteData("SVR1990", records);
  WriteData("TORN1991", records);
  Read(Period("052090 1200", "052190 1200"));
  EXPECT_THAT(Printed(), ElementsAre("in"));

  common::RunSettings s = Period("052090 1200", "052190 1200");
  s.hailLower = 999;
  s.windLower = 999;
  sm::test::TempDir other;
  std::ostringstream errors;
  platform::Machine machine("stormap", test::Headless((other / "print.raw").string()), &errors);
  sm::test::WriteFile(other / "TORN1990", records);
  s.dataDirectory = other.Path().string() + "/";
  s.printSelectedRecords = true;
  ReportFileState state;
  ChooseYearFile(s, 1990, state);
  ASSERT_EQ(state.reportFileKind, ReportFileKind::Tornado);
  ReadReportPeriod(s, state, m_projection, 0, m_statistics, machine);
  machine.Finish();
  EXPECT_THAT(Tags(sm::test::ReadFile(other / "print.raw")), ElementsAre("in", "late-in"));
}

TEST_F(ReportReading, NoReportsWantedOpensNoFileButChoosesEveryYear) {
  WriteData("SVR1990", Dated("90", "06", "01", "1200", "90"));
  WriteData("TORN1990", Dated("90", "06", "01", "1200", "90"));
  WriteData("TORN1991", Dated("91", "01", "01", "1200", "91"));
  common::RunSettings s = Period("052090 0000", "052192 0000");
  test::WantNoReports(s);
  Read(s);
  EXPECT_THAT(Printed(), IsEmpty());
  EXPECT_EQ(m_statistics[1], 0);
  // No progress line: no record was read.
  EXPECT_EQ(StatusRow(), StatusRowShowing(""));
  // The choice ran for 1991 and 1992 too: the last year, without files, left -1.
  EXPECT_EQ(m_state.currentYear, 1992);
  EXPECT_EQ(m_state.reportFileKind, ReportFileKind::None);
  EXPECT_THAT(m_errors.str(), Not(HasSubstr("no report file")));
}

TEST_F(ReportReading, PeriodsAcrossTheTurnOfTheCentury) {
  struct Case {
    const char* begin;
    const char* end;
    std::vector<std::string> printed;
  };
  WriteData("SVR1999", Dated("99", "12", "31", "1200", "1999"));
  WriteData("SVR2000", Dated("00", "01", "01", "1200", "2000"));
  WriteData("SVR2009", Dated("09", "11", "25", "1200", "2009"));
  WriteData("SVR2010", Dated("10", "07", "04", "1200", "2010"));
  WriteData("SVR2011", Dated("11", "02", "10", "1200", "2011") + Dated("11", "02", "11", "1200", "2011-late"));
  const Case cases[] = {
      {"123199 0000", "010100 2359", {"1999", "2000"}},
      {"112009 0000", "021011 2359", {"2009", "2010", "2011"}},
      // The end lies before the begin in full years: only the begin year's file is read, and
      // its records are all after the end year.
      {"010100 0000", "123199 2359", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.begin);
    sm::test::TempDir out;
    std::ostringstream errors;
    platform::Machine machine("stormap", test::Headless((out / "print.raw").string()), &errors);
    common::RunSettings s = Period(c.begin, c.end);
    s.dataDirectory = DataDirectory();
    s.printSelectedRecords = true;
    ReportFileState state;
    ChooseYearFile(s, common::FullYear(common::ParseNumber(s.beginYearText)), state);
    ReadReportPeriod(s, state, m_projection, 0, m_statistics, machine);
    machine.Finish();
    EXPECT_EQ(Tags(sm::test::ReadFile(out / "print.raw")), c.printed);
  }
}

TEST_F(ReportReading, EndBeforeBeginReadsTheBeginYearOnly) {
  WriteData("SVR2000", Dated("00", "03", "01", "1200", "2000"));
  WriteData("SVR1999", Dated("99", "03", "01", "1200", "1999"));
  Read(Period("123100 0000", "010199 2359"));
  EXPECT_THAT(Printed(), IsEmpty());
  EXPECT_EQ(StatusRow(), StatusRowShowing("Reading:  03/01/00"));
  EXPECT_EQ(m_state.currentYear, 2000);
}

TEST_F(ReportReading, AFragmentAtTheEndIsReportedAndNeverTakenForARecord) {
  const std::string two = Dated("90", "05", "20", "1300", "one") + Dated("90", "05", "20", "1400", "two");
  WriteData("SVR1990", two + two.substr(0, 30));
  WriteData("SVR1991", "");
  Read(Period("052090 1200", "052191 1200"));
  EXPECT_THAT(Printed(), ElementsAre("one", "two"));
  EXPECT_THAT(m_errors.str(), HasSubstr(DataDirectory() + "SVR1990: ends in a fragment of 30 bytes after record 2"));
  // The empty file of 1991 is opened and closed without a word.
  EXPECT_THAT(m_errors.str(), Not(HasSubstr("SVR1991")));
}

TEST_F(ReportReading, ManyRecordsAcrossBlockBoundaries) {
  // More records than one block read holds, in date order; every one is plotted exactly once.
  std::string records;
  constexpr int kCount = 20000;
  for (int i = 0; i < kCount; ++i) records += Dated("90", "05", "20", "1300", std::to_string(i));
  WriteData("SVR1990", records + "x");
  Read(Period("052090 1200", "052190 1200"));
  const std::vector<std::string> tags = Printed();
  ASSERT_EQ(tags.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; i += 997) EXPECT_EQ(tags[static_cast<std::size_t>(i)], std::to_string(i));
  EXPECT_EQ(tags.back(), std::to_string(kCount - 1));
  EXPECT_THAT(m_errors.str(), HasSubstr("ends in a fragment of 1 bytes after record 20000"));
}

TEST_F(ReportReading, MalformedYearTextsLookForTheBeginYearOnly) {
  // "-5" is no two-digit year: a loop from it to 1990 would look for two thousand files.
  WriteData("SVR1990", Dated("90", "05", "20", "1300", "90"));
  common::RunSettings s = Period("0101-5 0000", "123190 2359");
  Read(s);
  EXPECT_THAT(Printed(), IsEmpty());
  EXPECT_EQ(m_state.currentYear, -5);
  EXPECT_THAT(m_errors.str(), HasSubstr("are not both two-digit years"));
}

TEST_F(ReportReading, ArbitraryBytesAreReadWithoutHarm) {
  // Records of random bytes, and records of digits in every column (every kind, every
  // position, huge magnitudes), with values and the SAM lines on: each is read, tested and,
  // if it passes, drawn, and nothing else happens.
  std::mt19937 rng(80);
  std::uniform_int_distribution<int> byte(0, 255), digit('0', '9');
  std::string records;
  for (int i = 0; i < 2000; ++i) {
    std::string r(80, ' ');
    for (char& c : r) c = static_cast<char>(i % 2 == 0 ? byte(rng) : digit(rng));
    r.replace(0, 2, "90");
    if (i % 2 == 1) {
      // Near the map centre on a day of the period, so that many of these are drawn.
      r.replace(7, 4, "0520");
      r.replace(22, 2, "35");
      r.replace(26, 3, "097");
      r.replace(31, 2, "35");
      r.replace(35, 3, "097");
    }
    records += r;
  }
  WriteData("SVR1990", records);
  common::RunSettings s = Period("010190 0000", "123190 2359");
  s.ignoreMonth = s.ignoreDay = s.ignoreTime = true;
  s.plotFScale = s.plotHailSize = s.plotWindSpeed = true;
  Read(s);
  const std::vector<std::string> printed = Printed();
  EXPECT_EQ(static_cast<float>(printed.size()), m_statistics[1]);
  EXPECT_GT(printed.size(), 0u);
}

TEST_F(ReportReading, ProgressLineShowsTheLastRecordRead) {
  WriteData("SVR1990", Dated("90", "05", "20", "1300", "a") + Dated("90", "05", "21", "1300", "b") +
                           Dated("90", "05", "21", "1400", "c"));
  Read(Period("052090 1200", "053190 1200"));
  EXPECT_EQ(StatusRow(), StatusRowShowing("Reading:  05/21/90"));
}

TEST_F(ReportReading, ProgressLineShowsTheLastRecordReadWhenTheClipKeepsDrawingToTheMap) {
  // The run's clip leaves the status row to the progress line alone: the line is written once,
  // when the reading ends, and shows what writing it for every date would have left.
  m_machine.screen.SetClip(1, 1, 639, 465);
  WriteData("SVR1990", Dated("90", "05", "20", "1300", "a") + Dated("90", "05", "21", "1300", "b") +
                           Dated("90", "05", "22", "1400", "c"));
  WriteData("SVR1991", Dated("91", "05", "19", "1300", "d"));
  Read(Period("052090 1200", "053191 1200"));
  EXPECT_EQ(StatusRow(), StatusRowShowing("Reading:  05/19/91"));
}

/// What a reading leaves behind: the screen, the printed records, the statistics and the messages.
struct ReadingTrace {
  std::string pixels, printed, errors;
  StatisticsTable statistics{};
};

/// Reads the period from dataDirectory with the given number of threads.
/// With beginEarly, the reading is begun and a map drawn before it is read, as a run does.
/// With mapClip, the drawing is kept off the status row, as a run keeps it: the symbols are
/// then painted on a thread of their own once there are many.
ReadingTrace ReadWithThreads(common::RunSettings s, const std::string& dataDirectory, int threads,
                             bool beginEarly = false, bool mapClip = false) {
  ::setenv("STORMAP_THREADS", std::to_string(threads).c_str(), 1);
  sm::test::TempDir out;
  std::ostringstream errors;
  ReadingTrace trace;
  {
    platform::Machine machine("stormap", test::Headless((out / "print.raw").string()), &errors);
    s.dataDirectory = dataDirectory;
    s.printSelectedRecords = true;
    ReportFileState state;
    ChooseYearFile(s, common::FullYear(common::ParseNumber(s.beginYearText)), state);
    const map::Projection projection = test::TestProjection();
    if (mapClip) machine.screen.SetClip(2, 9, 637, 463);
    if (beginEarly) {
      PeriodReading reading(s, state, projection, 0, trace.statistics, machine);
      reading.Begin();
      for (int x = 0; x < 640; x += 7) machine.screen.Line(static_cast<float>(x), 0, 320, 479, x % 16);
      reading.Read();
    } else {
      for (int x = 0; x < 640; x += 7) machine.screen.Line(static_cast<float>(x), 0, 320, 479, x % 16);
      ReadReportPeriod(s, state, projection, 0, trace.statistics, machine);
    }
    trace.pixels.assign(machine.screen.Pixels().begin(), machine.screen.Pixels().end());
    trace.errors = errors.str();
    machine.Finish();
  }
  ::unsetenv("STORMAP_THREADS");
  trace.printed = sm::test::ReadFile(out / "print.raw");
  return trace;
}

/// Reads the period from data with 1 thread, then with several (begun in its turn, and begun
/// early), and expects the same outputs, over the whole screen and with the drawing kept to
/// the map; returns the reading on one thread over the whole screen.
ReadingTrace ExpectTheSameOnThreads(const common::RunSettings& s, const std::string& data) {
  const ReadingTrace alone = ReadWithThreads(s, data, 1);
  for (const bool mapClip : {false, true}) {
    const ReadingTrace aloneOnMap = mapClip ? ReadWithThreads(s, data, 1, false, true) : alone;
    for (const int threads : {1, 2, 3, 4, 7}) {
      for (const bool early : {false, true}) {
        if (threads == 1 && !early) continue;
        SCOPED_TRACE(std::to_string(threads) + (early ? " threads, begun early" : " threads") +
                     (mapClip ? ", kept to the map" : ""));
        const ReadingTrace shared = ReadWithThreads(s, data, threads, early, mapClip);
        EXPECT_TRUE(shared.pixels == aloneOnMap.pixels);
        EXPECT_TRUE(shared.printed == aloneOnMap.printed);
        EXPECT_EQ(shared.errors, aloneOnMap.errors);
        EXPECT_EQ(shared.statistics, aloneOnMap.statistics);
      }
    }
  }
  return alone;
}

TEST(ReportReadingOnThreads, EveryOutputIsThatOfTheReadingOnOneThread) {
  // The end year's severe-report file of many blocks is ended early by a record in its third
  // block, the year before ends in a fragment, and the other years are files of a block and a
  // half and smaller. The heads of the two files of many blocks are read ahead, the second
  // while the first is read.
  std::mt19937 rng(15);
  auto records = [&](std::string_view yy, int count, int stopAt) { return VariedRecords(rng, yy, count, stopAt); };
  sm::test::TempDir dir;
  // Small files are read ahead, one year while the year before it is plotted: a file of one
  // whole block, a tornado file standing in for a missing severe-report file, a year without
  // any file, a file of a few records ending in a fragment.
  sm::test::WriteFile(dir / "SVR1984", records("84", 8192, -1));
  sm::test::WriteFile(dir / "TORN1985", records("85", 700, -1));
  sm::test::WriteFile(dir / "SVR1987", records("87", 3, -1) + "tail");
  sm::test::WriteFile(dir / "SVR1988", records("88", 12000, -1));
  sm::test::WriteFile(dir / "SVR1989", records("89", 30000, -1) + "fragment");
  sm::test::WriteFile(dir / "SVR1990", records("90", 40000, 20000));
  const std::string data = dir.Path().string() + "/";
  for (const char* symbols : {"", "values"}) {
    SCOPED_TRACE(symbols);
    common::RunSettings s = Period("031584 1200", "052090 1200");
    if (*symbols != '\0') s.plotFScale = s.plotHailSize = s.plotWindSpeed = true;
    const ReadingTrace alone = ExpectTheSameOnThreads(s, data);
    ASSERT_THAT(alone.errors, HasSubstr("SVR1989: ends in a fragment of 8 bytes after record 30000"));
    ASSERT_THAT(alone.errors, HasSubstr("SVR1987: ends in a fragment of 4 bytes after record 3"));
    ASSERT_THAT(alone.errors, HasSubstr("TORN1985 read instead"));
    ASSERT_THAT(alone.errors, HasSubstr("reports of 1986: no report file can be opened"));
    ASSERT_GT(alone.printed.size(), 82u * 1000) << alone.printed.size() / 82;
    ASSERT_LT(alone.printed.size(), 82u * 60000);  // the end year's file was ended early
  }
  // A first year of many blocks, whose head is read ahead only when the reading is begun early.
  const ReadingTrace fromLarge = ExpectTheSameOnThreads(Period("031589 1200", "052090 1200"), data);
  EXPECT_THAT(fromLarge.errors, HasSubstr("SVR1989: ends in a fragment of 8 bytes after record 30000"));
}

TEST(ReportReadingOnThreads, ManySmallYearsReadAheadGiveTheOutputsOfOneThread) {
  // Years of small files, read ahead of their turn several at a time: empty, one record, files
  // just under, at and over the size read ahead, fragments, a file of other bytes, a year
  // without a file, a tornado file in place of a severe-report file; the end year's small file
  // is ended early.
  std::mt19937 rng(1515);
  sm::test::TempDir dir;
  const int sizes[] = {0, 1, 50, 700, 4095, 4096, 4097, 6000, 300, 2, 1200, 900, 10};
  int year = 1970;
  for (const int size : sizes) {
    const std::string yy = std::to_string(year % 100);
    std::string text = VariedRecords(rng, yy, size, -1);
    if (year == 1973 || year == 1977) text += "frag";
    sm::test::WriteFile(dir / ("SVR" + std::to_string(year)), text);
    ++year;
  }
  std::string otherBytes(80 * 40, '\0');
  for (std::size_t i = 0; i < otherBytes.size(); ++i) otherBytes[i] = static_cast<char>(i * 7);
  sm::test::WriteFile(dir / "SVR1983", otherBytes);
  sm::test::WriteFile(dir / "TORN1985", VariedRecords(rng, "85", 400, -1));
  // The end year's records after one of a month past the period's end are not read.
  sm::test::WriteFile(dir / "SVR1986", Dated("86", "05", "01", "1300", "before") + VariedRecords(rng, "86", 600, -1) +
                                           Dated("86", "13", "01", "1300", "stop") +
                                           Dated("86", "05", "02", "1300", "after"));
  const std::string data = dir.Path().string() + "/";
  common::RunSettings s = Period("010170 0000", "123186 2359");
  const ReadingTrace alone = ExpectTheSameOnThreads(s, data);
  EXPECT_THAT(alone.errors, HasSubstr("SVR1973: ends in a fragment of 4 bytes after record 700"));
  EXPECT_THAT(alone.errors, HasSubstr("SVR1983: holds no report records"));
  EXPECT_THAT(alone.errors, HasSubstr("reports of 1984: no report file can be opened"));
  EXPECT_THAT(alone.errors, HasSubstr("TORN1985 read instead"));
  EXPECT_THAT(alone.printed, HasSubstr("before"));
  EXPECT_THAT(alone.printed, Not(HasSubstr("after")));
}

}  // namespace
}  // namespace sm::reports
