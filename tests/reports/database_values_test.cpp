// SPDX-License-Identifier: MIT
// Reading the values files beside the yearly files.
#include "reports/database_values.hpp"

#include <cctype>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reports/report_record.hpp"
#include "support/test_support.hpp"

namespace sm::reports {
namespace {

using ::testing::HasSubstr;

/// An 80-byte record of a kind whose columns 42-47 hold number (so that records differ).
std::string Record(int kind, int number) {
  std::string r(kReportRecordSize - 1, ' ');
  r.replace(0, 2, "11");
  r[17] = static_cast<char>('0' + kind);
  const std::string n = std::to_string(number);
  r.replace(47 - n.size(), n.size(), n);
  return r + "\n";
}

/// A values line for a record: its hash, kind, and the given tornado, slat and len columns.
std::string Line(const std::string& record, const std::string& tornado, const std::string& slat, const std::string& len) {
  std::vector<std::string> f(kValuesColumns);
  f[0] = HashText(RecordHash(record));
  f[1] = std::string(1, record[17]);
  f[static_cast<std::size_t>(ValuesColumn::tornado)] = tornado;
  f[static_cast<std::size_t>(ValuesColumn::om)] = "7";
  f[static_cast<std::size_t>(ValuesColumn::slat)] = slat;
  f[static_cast<std::size_t>(ValuesColumn::slon)] = "-90.4135";
  f[static_cast<std::size_t>(ValuesColumn::len)] = len;
  f[static_cast<std::size_t>(ValuesColumn::loss)] = "0.07";
  f[static_cast<std::size_t>(ValuesColumn::lossUnit)] = "million USD";
  f[static_cast<std::size_t>(ValuesColumn::trackMag)] = "3";
  std::string line;
  for (std::size_t i = 0; i < f.size(); ++i) line += (i == 0 ? "" : ",") + f[i];
  return line + "\n";
}

TEST(ValuesReader, FindsTheLineOfEachRecordInTheOrderOfEitherYearlyFile) {
  test::TempDir dir;
  const std::string t1 = Record(1, 1), h = Record(6, 2), t2 = Record(1, 3), w = Record(7, 4);
  test::WriteFile(dir / "VALUES2011.csv", ValuesHeaderLine() + "\n" + Line(t1, "2011-1", "32.9045", "9.66") +
                                              Line(h, "", "33.5", "") + Line(t2, "2011-3", "35.25", "1.5") +
                                              Line(w, "", "36.5", ""));
  const std::string prefix = (dir.Path() / "").string();
  // The severe-report file: every record, some of them not asked for.
  ValuesReader severe;
  severe.Start(prefix, 2011);
  const DatabaseValues* first = severe.Find(ParseReportRecord(t1));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->tornado, "2011-1");
  EXPECT_EQ(first->kind, 1);
  EXPECT_DOUBLE_EQ(*first->startLatitude, 32.9045);
  EXPECT_DOUBLE_EQ(*first->startLongitude, -90.4135);
  EXPECT_FALSE(first->endLatitude.has_value());
  EXPECT_DOUBLE_EQ(*first->lengthMiles, 9.66);
  EXPECT_EQ(first->lossUnit, MoneyUnit::MillionDollars);
  EXPECT_DOUBLE_EQ(*Dollars(first->loss, first->lossUnit), 70000);
  EXPECT_EQ(first->track.rating, 3);
  const DatabaseValues* wind = severe.Find(ParseReportRecord(w));
  ASSERT_NE(wind, nullptr);
  EXPECT_DOUBLE_EQ(*wind->startLatitude, 36.5);
  EXPECT_EQ(severe.Problem(), "");
  // The tornado file: the tornado lines, past the others.
  ValuesReader tornado;
  tornado.Start(prefix, 2011);
  ASSERT_NE(tornado.Find(ParseReportRecord(t1)), nullptr);
  const DatabaseValues* second = tornado.Find(ParseReportRecord(t2));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->tornado, "2011-3");
  EXPECT_DOUBLE_EQ(*second->lengthMiles, 1.5);
}

TEST(ValuesReader, AYearWithoutAValuesFileHasNoneAndAFileOfAnotherVersionIsGivenUp) {
  test::TempDir dir;
  const std::string prefix = (dir.Path() / "").string();
  ValuesReader none;
  none.Start(prefix, 1974);
  EXPECT_EQ(none.Find(ParseReportRecord(Record(1, 1))), nullptr);
  EXPECT_EQ(none.Problem(), "");

  // A values file whose lines belong to other records: no line is taken for a record it does
  // not name, and after a few records in a row it is given up, once.
  const std::string mine = Record(1, 1);
  std::string other = ValuesHeaderLine() + "\n";
  for (int n = 100; n < 110; ++n) other += Line(Record(1, n), "2011-" + std::to_string(n), "30", "1");
  other += Line(mine, "2011-1", "31", "2");
  test::WriteFile(dir / "VALUES2011.csv", other);
  ValuesReader stale;
  stale.Start(prefix, 2011);
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(stale.Find(ParseReportRecord(Record(1, 200 + n))), nullptr);
  EXPECT_THAT(stale.Problem(), HasSubstr("holds no line for 4 records of its yearly file in a row"));
  EXPECT_EQ(stale.Find(ParseReportRecord(mine)), nullptr);  // given up for the rest of the year
  EXPECT_THAT(stale.TakeProblem(), HasSubstr("left out for the rest of this year"));
  EXPECT_EQ(stale.Problem(), "");

  // A file that is no values file.
  test::WriteFile(dir / "VALUES2012.csv", "om,yr,mo\n1,2012,1\n");
  ValuesReader foreign;
  foreign.Start(prefix, 2012);
  EXPECT_EQ(foreign.Find(ParseReportRecord(mine)), nullptr);
  EXPECT_THAT(foreign.Problem(), HasSubstr("its first line is not the header of a values file"));
}

TEST(ValuesReader, TakesALineFoundBesideItOnlyWhereFindWouldFindIt) {
  // A line of each record but for some: one whose hash is in capitals (never looked for), one
  // whose tornado is in quotes (read for every value, passed over for the tornado alone), and two
  // lines of one record (records that are alike, in a file, have a line each, in order).
  const std::string a = Record(1, 1), b = Record(1, 2), c = Record(6, 3), d = Record(1, 4), e = Record(1, 5);
  std::string capitals = Line(b, "t-b0", "30", "1");
  for (std::size_t i = 0; i < 16; ++i) capitals[i] = static_cast<char>(std::toupper(capitals[i]));
  const std::string text = ValuesHeaderLine() + "\n" + Line(a, "t-a", "30", "1") + capitals + Line(b, "t-b", "30", "1") +
                           Line(c, "", "30", "") + Line(d, "\"q-d\"", "30", "1") + Line(d, "t-d", "30", "1") +
                           Line(e, "t-e1", "30", "1") + Line(e, "t-e2", "30", "1");
  test::TempDir dir;
  test::WriteFile(dir / "VALUES2011.csv", text);
  const std::string prefix = (dir.Path() / "").string();
  ValuesFile file;
  ASSERT_TRUE(file.Read(prefix + ValuesFileName(2011)));
  ASSERT_TRUE(file.Usable());
  EXPECT_EQ(file.Lines(), 8U);  // the header is no line of a record
  const std::string x = Record(1, 90), y = Record(1, 91), z = Record(1, 92), w = Record(1, 93);
  using Detail = ValuesReader::Detail;
  struct Case {
    const char* what;
    Detail detail;
    std::vector<std::string> asked;
    std::size_t from;  // where the lines are first looked for beside the reader
    std::vector<std::string> tornadoes;  // what each record's values name ("-": none)
  };
  const Case cases[] = {
      {"every record asked, the tornado alone", Detail::Tornado, {a, b, d, e, e}, 0, {"t-a", "t-b", "t-d", "t-e1", "t-e2"}},
      {"every record asked, every value", Detail::All, {a, b, d, e, e}, 0, {"t-a", "t-b", "q-d", "t-e1", "t-e2"}},
      {"records left out between", Detail::Tornado, {e, e}, 0, {"t-e1", "t-e2"}},
      {"looked for beside it from too late a line", Detail::Tornado, {e, e}, 6, {"t-e1", "t-e2"}},
      {"a hail report, every value", Detail::All, {c, e}, 2, {"", "t-e1"}},
      {"four records without a line give it up", Detail::Tornado, {x, y, z, w, a}, 0, {"-", "-", "-", "-", "-"}},
  };
  for (const Case& c0 : cases) {
    SCOPED_TRACE(c0.what);
    ValuesReader reader;
    reader.Start(prefix, 2011);
    reader.Attach(file);
    std::size_t from = c0.from;
    for (std::size_t i = 0; i < c0.asked.size(); ++i) {
      const ReportRecord record = ParseReportRecord(c0.asked[i]);
      // As a piece finds it: the first line of the record's hash from where the last one ended.
      const std::ptrdiff_t line = file.FirstMatch(from, RecordHash(record.Text()), c0.detail == Detail::Tornado);
      if (line >= 0) from = static_cast<std::size_t>(line) + 1;
      const DatabaseValues* values = nullptr;
      if (line >= 0 && reader.Takes(static_cast<std::size_t>(line), c0.detail)) {
        values = &reader.Read(static_cast<std::size_t>(line), c0.detail);
      } else {
        values = reader.Find(record, c0.detail);
      }
      EXPECT_EQ(values != nullptr ? values->tornado : "-", c0.tornadoes[i]) << "record " << i;
    }
  }
}

TEST(ParseValuesLine, ReadsQuotedFieldsAndLeavesWhatIsNoNumberEmpty) {
  const std::string record = Record(7, 9);
  std::string line = Line(record, "", "34.5", "x");
  line.pop_back();
  // The state in quotes, with a comma in it (the database has none; the reader takes it).
  const std::size_t stateAt = [&] {
    std::size_t at = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(ValuesColumn::st); ++i) at = line.find(',', at) + 1;
    return at;
  }();
  line.insert(stateAt, "\"O,K\"");
  std::uint64_t hash = 0;
  DatabaseValues v;
  ASSERT_TRUE(ParseValuesLine(line, hash, v));
  EXPECT_EQ(hash, RecordHash(record));
  EXPECT_EQ(v.state, "O,K");
  EXPECT_DOUBLE_EQ(*v.startLatitude, 34.5);
  EXPECT_FALSE(v.lengthMiles.has_value());
  EXPECT_FALSE(ParseValuesLine(ValuesHeaderLine(), hash, v));
}

}  // namespace
}  // namespace sm::reports
