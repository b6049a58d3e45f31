// SPDX-License-Identifier: MIT
// The database's values of the reports of a period, found on the pool beside the reading.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "common/years.hpp"
#include "platform/machine.hpp"
#include "reports/database_values.hpp"
#include "reports/period_reading.hpp"
#include "reports/report_fixtures.hpp"
#include "reports/report_record.hpp"
#include "reports/tornado_counts.hpp"
#include "scene/scene.hpp"
#include "support/test_support.hpp"

namespace sm::reports {
namespace {

using ::testing::HasSubstr;
using test::Period;
using test::VariedRecords;

/// What an output asks for: the count of whole tornadoes alone (a run summary), the tornado of
/// each segment, their whole tracks (a figure), or every value (an export).
enum class Wants { Counts, Tornadoes, Tracks, Every };

/// What a mark carried: its record, the id of its whole tornado ("-": none) and the tornado and
/// start latitude of its values ("-": none).
struct Heard {
  std::string record, tornado, values;
  friend bool operator==(const Heard&, const Heard&) = default;
  friend void PrintTo(const Heard& h, std::ostream* out) {
    *out << "tornado " << h.tornado << ", values " << h.values << ", record " << h.record.substr(0, 79);
  }
};

class ValuesHeard final : public scene::Listener {
 public:
  explicit ValuesHeard(Wants wants) : m_wants(wants) {}
  [[nodiscard]] bool WantsDatabaseValues() const override { return m_wants == Wants::Every; }
  [[nodiscard]] bool WantsTornadoTracks() const override { return m_wants == Wants::Tracks || m_wants == Wants::Every; }
  [[nodiscard]] bool WantsTornadoes() const override { return m_wants != Wants::Counts; }
  void Report(const scene::ReportMark& mark) override {
    // Without asking for them, a mark may or may not carry its tornado.
    const bool tornado = mark.tornado != nullptr && m_wants != Wants::Counts;
    Heard h{std::string(mark.recordText), tornado ? mark.tornado->id : "-", "-"};
    if (mark.values != nullptr) {
      h.values = mark.values->tornado + " " + common::NumberText(static_cast<float>(mark.values->startLatitude.value_or(0)));
    }
    heard.push_back(std::move(h));
  }
  std::vector<Heard> heard;

 private:
  Wants m_wants;
};

struct ValuesTrace {
  std::vector<Heard> heard;
  TornadoCounts counts;
  std::string errors;
  StatisticsTable statistics{};
};

ValuesTrace ReadWithValues(common::RunSettings s, const std::string& data, int threads, Wants wants, bool early) {
  ::setenv("STORMAP_THREADS", std::to_string(threads).c_str(), 1);
  sm::test::TempDir out;
  std::ostringstream errors;
  ValuesTrace trace;
  {
    platform::Machine machine("stormap", test::Headless((out / "print.raw").string()), &errors);
    s.dataDirectory = data;
    ReportFileState state;
    ChooseYearFile(s, common::FullYear(common::ParseNumber(s.beginYearText)), state);
    const map::Projection projection = test::TestProjection();
    TornadoTally tally;
    ValuesHeard listener(wants);
    PeriodReading reading(s, state, projection, 0, trace.statistics, machine, nullptr, &tally, &listener);
    if (early) reading.Begin();
    reading.Read();
    trace.heard = std::move(listener.heard);
    trace.counts = tally.Counts();
    machine.Finish();
  }
  ::unsetenv("STORMAP_THREADS");
  trace.errors = errors.str();
  return trace;
}

/// A values line of a record: its hash, kind and tornado, its start latitude, and the rating of
/// its whole track (none when negative).
std::string ValuesLine(std::string_view record, std::string_view tornado, int latitude, int trackRating) {
  std::vector<std::string> f(kValuesColumns);
  f[0] = HashText(RecordHash(record));
  f[1] = std::string(1, record[17]);
  f[static_cast<std::size_t>(ValuesColumn::tornado)] = std::string(tornado);
  f[static_cast<std::size_t>(ValuesColumn::slat)] = std::to_string(latitude);
  if (trackRating >= 0) f[static_cast<std::size_t>(ValuesColumn::trackMag)] = std::to_string(trackRating);
  std::string line;
  for (std::size_t i = 0; i < f.size(); ++i) line += (i == 0 ? "" : ",") + f[i];
  return line + "\n";
}

std::vector<std::string> RecordsOf(const std::string& text) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + kReportRecordSize <= text.size(); at += kReportRecordSize) {
    records.push_back(text.substr(at, kReportRecordSize));
  }
  return records;
}

/// The values of the records asked for, as reading each values file line by line from after
/// the line found last finds them, its first line of the record's hash (for the tornado alone,
/// one whose tornado is not in quotes); four records in a row without a line give the year up.
class PlainValues {
 public:
  PlainValues(std::string data, Wants wants) : m_data(std::move(data)), m_wants(wants) {}

  /// What a mark of record should carry.
  Heard Expected(const std::string& record) {
    const int year = common::FullYear(common::ParseNumber(record.substr(0, 2)));
    if (year != m_year) {
      m_year = year;
      m_text = sm::test::ReadFile(m_data + ValuesFileName(year));
      m_next = m_text.find('\n');
      m_next = m_next == std::string::npos ? m_text.size() : m_next + 1;
      m_misses = 0;
      m_givenUp = !m_text.starts_with(ValuesHeaderLine() + "\n");
    }
    const bool tornado = record[17] == '1';
    Heard h{record, "-", "-"};
    if (m_wants == Wants::Counts) return h;  // the marks carry neither
    std::optional<std::string> line;
    if (m_wants == Wants::Every || tornado) line = Find(record);
    DatabaseValues values;
    std::uint64_t hash = 0;
    if (line && m_wants != Wants::Tornadoes && m_wants != Wants::Counts) {
      EXPECT_TRUE(ParseValuesLine(*line, hash, values));
      h.values = values.tornado + " " + common::NumberText(static_cast<float>(values.startLatitude.value_or(0)));
    }
    if (tornado) {
      std::string id;
      if (line && m_wants != Wants::Tornadoes) {
        id = values.tornado;
      } else if (line) {
        id = Field(*line, 2);
      }
      if (id.empty()) id = std::to_string(year) + "-" + std::to_string(std::stoi(record.substr(41, 6)));
      h.tornado = id;
    }
    return h;
  }

 private:
  static std::string Field(const std::string& line, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) at = line.find(',', at) + 1;
    return line.substr(at, line.find(',', at) - at);
  }

  std::optional<std::string> Find(const std::string& record) {
    if (m_givenUp) return std::nullopt;
    const std::string key = HashText(RecordHash(record)) + ",";
    for (std::size_t at = m_next; at < m_text.size();) {
      std::size_t end = m_text.find('\n', at);
      if (end == std::string::npos) end = m_text.size();
      const std::string line = m_text.substr(at, end - at);
      const bool readable = (m_wants != Wants::Tornadoes && m_wants != Wants::Counts) || (line.find(',', 17) != std::string::npos && Field(line, 2).find('"') != 0);
      if (line.starts_with(key) && readable) {
        m_next = end + 1;
        m_misses = 0;
        return line;
      }
      at = end + 1;
    }
    m_givenUp = ++m_misses >= 4;
    return std::nullopt;
  }

  std::string m_data;
  Wants m_wants;
  int m_year = 0;
  std::string m_text;
  std::size_t m_next = 0;
  int m_misses = 0;
  bool m_givenUp = true;
};

TEST(ReportReadingOnThreads, EachReportHasTheValuesOfTheReadingInOrderOnAnyNumberOfThreads) {
  std::mt19937 rng(2626);
  sm::test::TempDir dir;
  auto write = [&](const std::string& name, const std::string& text) { sm::test::WriteFile(dir / name, text); };
  const std::string header = ValuesHeaderLine() + "\n";
  // 1984: a file of several pieces with a line for each record; pairs of tornado segments of
  // one whole tornado, and whole tracks rated.
  const std::string svr84 = VariedRecords(rng, "84", 7000, -1);
  std::string values84 = header;
  int at = 0;
  for (const std::string& r : RecordsOf(svr84)) {
    const bool tornado = r[17] == '1';
    values84 += ValuesLine(r, tornado ? "1984-9" + std::to_string(at - at % 2) : "", at, tornado && at % 3 == 0 ? at % 6 : -1);
    ++at;
  }
  write("SVR1984", svr84);
  write("VALUES1984.csv", values84);
  // 1985: a tornado file, whose values file holds the lines of the severe-report file.
  std::string torn85, values85 = header;
  at = 0;
  for (const std::string& r : RecordsOf(VariedRecords(rng, "85", 900, -1))) {
    if (r[17] == '1') torn85 += r;
    values85 += ValuesLine(r, r[17] == '1' ? "1985-9" + std::to_string(at) : "", at, -1);
    ++at;
  }
  write("TORN1985", torn85);
  write("VALUES1985.csv", values85);
  // 1986: a file of pieces with records without a line, lines whose hash is in capitals or
  // whose tornado is in quotes before the line of their record, and one record four times: in
  // the first piece, at the head of the second (whose line lies before the place the piece
  // looks from, so that the piece finds the line of a copy after it, which the reading does not
  // take), at once after it and well after.
  std::vector<std::string> records86 = RecordsOf(VariedRecords(rng, "86", 5000, -1));
  std::size_t first86 = 0;
  while (records86[first86][17] != '1') ++first86;
  for (const std::size_t copy : {2048, 2049, 2400}) records86[copy] = records86[first86];
  std::string svr86, values86 = header;
  at = 0;
  for (const std::string& r : records86) {
    svr86 += r;
    const std::string id = r[17] == '1' ? "1986-9" + std::to_string(at) : "";
    if (at % 11 == 0) {
      std::string capitals = ValuesLine(r, "1986-8" + std::to_string(at), -at, -1);
      for (std::size_t i = 0; i < 16; ++i) capitals[i] = static_cast<char>(std::toupper(capitals[i]));
      values86 += capitals;
    }
    if (at % 29 == 0) values86 += ValuesLine(r, "\"1986-7" + std::to_string(at) + "\"", -at, 2);
    if (at % 7 != 3 || r == records86[first86]) values86 += ValuesLine(r, id, at, -1);
    ++at;
  }
  write("SVR1986", svr86);
  write("VALUES1986.csv", values86);
  // 1987: a values file of another version of its yearly file; 1988: none; 1989: the lines of
  // the first half of its records only.
  write("SVR1987", VariedRecords(rng, "87", 800, -1));
  std::string values87 = header;
  for (const std::string& r : RecordsOf(VariedRecords(rng, "87", 800, -1))) values87 += ValuesLine(r, "1987-1", 1, -1);
  write("VALUES1987.csv", values87);
  write("SVR1988", VariedRecords(rng, "88", 500, -1));
  const std::string svr89 = VariedRecords(rng, "89", 2500, -1);
  std::string values89 = header;
  at = 0;
  for (const std::string& r : RecordsOf(svr89)) {
    if (at++ < 1250) values89 += ValuesLine(r, r[17] == '1' ? "1989-9" + std::to_string(at) : "", at, 1);
  }
  write("SVR1989", svr89);
  write("VALUES1989.csv", values89);

  const std::string data = dir.Path().string() + "/";
  const common::RunSettings s = Period("031584 1200", "123189 1200");
  // The counts of the tornadoes heard with each segment: those counted beside the plotting.
  std::optional<TornadoCounts> heardCounts;
  for (const Wants wants : {Wants::Tornadoes, Wants::Counts, Wants::Tracks, Wants::Every}) {
    SCOPED_TRACE(wants == Wants::Counts      ? "the count of tornadoes alone"
                 : wants == Wants::Tornadoes ? "the tornadoes alone"
                 : wants == Wants::Tracks    ? "their tracks"
                                             : "every value");
    const ValuesTrace alone = ReadWithValues(s, data, 1, wants, false);
    PlainValues plain(data, wants);
    ASSERT_GT(alone.heard.size(), 2000U);
    std::size_t named = 0, withValues = 0;
    for (std::size_t i = 0; i < alone.heard.size(); ++i) {
      const Heard expected = plain.Expected(alone.heard[i].record);
      ASSERT_EQ(alone.heard[i], expected) << "report " << i;
      named += expected.tornado.find("-9") != std::string::npos;
      withValues += expected.values != "-";
    }
    if (wants == Wants::Tornadoes) heardCounts = alone.counts;
    if (wants == Wants::Counts) {
      ASSERT_TRUE(heardCounts);
      EXPECT_EQ(alone.counts.tornadoes, heardCounts->tornadoes);
      EXPECT_EQ(alone.counts.byRating, heardCounts->byRating);
      EXPECT_EQ(alone.counts.fromSegments, heardCounts->fromSegments);
      EXPECT_EQ(alone.counts.fatalities, heardCounts->fatalities);
    } else {
      EXPECT_GT(named, 500U);  // the values named most tornadoes
    }
    if (wants == Wants::Tracks || wants == Wants::Every) {
      EXPECT_GT(withValues, 500U);
    }
    EXPECT_THAT(alone.errors, HasSubstr("VALUES1987.csv: holds no line for 4 records of its yearly file in a row"));
    EXPECT_THAT(alone.errors, HasSubstr("VALUES1989.csv: holds no line for 4 records"));
    for (const int threads : {2, 3, 7}) {
      for (const bool early : {false, true}) {
        SCOPED_TRACE(std::to_string(threads) + (early ? " threads, begun early" : " threads"));
        const ValuesTrace shared = ReadWithValues(s, data, threads, wants, early);
        EXPECT_TRUE(shared.heard == alone.heard);
        EXPECT_EQ(shared.errors, alone.errors);
        EXPECT_EQ(shared.statistics, alone.statistics);
        EXPECT_EQ(shared.counts.tornadoes, alone.counts.tornadoes);
        EXPECT_EQ(shared.counts.byRating, alone.counts.byRating);
        EXPECT_EQ(shared.counts.fromSegments, alone.counts.fromSegments);
      }
    }
  }
}

}  // namespace
}  // namespace sm::reports
