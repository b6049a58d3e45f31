// SPDX-License-Identifier: MIT
// Whole tornadoes beside the tornado segments.
#include "reports/tornado_counts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/calendar.hpp"

#include "reports/database_values.hpp"
#include "reports/report_record.hpp"

namespace sm::reports {
namespace {

/// A tornado segment record of a date (yymmdd) with its database number (blank: none), F-scale
/// column and casualties.
ReportRecord Segment(const std::string& yymmdd, const std::string& number, char fScale, int fatalities = 0,
                     int injuries = 0) {
  std::string r(kReportRecordSize - 1, ' ');
  r.replace(0, 2, yymmdd.substr(0, 2));
  r.replace(7, 4, yymmdd.substr(2, 4));
  r.replace(11, 4, "1200");
  r[17] = '1';
  r.replace(47 - number.size(), number.size(), number);
  const std::string fat = std::to_string(fatalities), inj = std::to_string(injuries);
  r.replace(54 - fat.size(), fat.size(), fat);
  r.replace(58 - inj.size(), inj.size(), inj);
  r[74] = fScale;
  return ParseReportRecord(r + "\n");
}

DatabaseValues Track(const std::string& tornado, int rating, double fatalities, double injuries) {
  DatabaseValues v;
  v.kind = 1;
  v.tornado = tornado;
  v.om = "1";
  if (rating >= 0) v.track.rating = rating;
  v.track.fatalities = fatalities;
  v.track.injuries = injuries;
  v.track.lengthMiles = 10;
  return v;
}

TEST(TornadoTally, CountsATornadoOnceByItsWholeTrackOrByItsSegments) {
  TornadoTally tally;
  // 3 April 1974: a tornado of two states, its segments F3 and F4 and its whole track F5 with
  // 36 deaths; a one-state tornado; a record without a database number.
  const DatabaseValues whole = Track("1974-116", 5, 36, 1150);
  EXPECT_EQ(tally.Add(Segment("740403", "116", '3', 20, 900), &whole)->segments, 1);
  EXPECT_EQ(tally.Add(Segment("740403", "116", '4', 16, 250), &whole)->segments, 2);
  const DatabaseValues single = Track("1974-117", 2, 0, 1);
  tally.Add(Segment("740403", "117", '2', 0, 1), &single);
  tally.Add(Segment("740403", "", '1'), nullptr);
  // Without values: one tornado of a year and number, rated by its highest segment, its
  // casualties summed; unrated segments do not lower the rating.
  tally.Add(Segment("740404", "200", '2', 1, 2), nullptr);
  tally.Add(Segment("740404", "200", '9', 0, 3), nullptr);
  tally.Add(Segment("740404", "200", '3', 2, 0), nullptr);
  // Two tornadoes that the database numbers alike, told apart by their values.
  const DatabaseValues first = Track("1974-300", 1, 0, 0), second = Track("1974-300-2", -1, 0, 0);
  tally.Add(Segment("740404", "300", '1'), &first);
  tally.Add(Segment("740404", "300", '9'), &second);
  // Hail is no tornado.
  ReportRecord hail = Segment("740404", "5", ' ');
  hail.kind = 6;
  EXPECT_EQ(tally.Add(hail, nullptr), nullptr);

  const TornadoCounts c = tally.Counts();
  EXPECT_EQ(c.tornadoes, 6);
  EXPECT_EQ(c.byRating[5], 1);
  EXPECT_EQ(c.byRating[3], 1);  // 1974-200, by its segments
  EXPECT_EQ(c.byRating[2], 1);
  EXPECT_EQ(c.byRating[1], 2);  // the record without a number and 1974-300
  EXPECT_EQ(c.unrated, 1);      // 1974-300-2
  EXPECT_EQ(c.fatalities, 36 + 0 + 0 + 3 + 0 + 0);
  EXPECT_EQ(c.injuries, 1150 + 1 + 0 + 5 + 0 + 0);
  EXPECT_EQ(c.fromSegments, 2);  // 1974-200 and the one without a number
  EXPECT_EQ(c.withoutNumber, 1);
  EXPECT_EQ(c.fujitaScale, 6);
  EXPECT_EQ(c.enhancedScale, 0);
}

TEST(TornadoTally, ATornadoClosesTwoDaysAfterItsFirstSegmentAndTheScaleChangesOn1February2007) {
  TornadoTally tally(true);
  tally.Add(Segment("070131", "10", '2'), nullptr);
  tally.Add(Segment("070201", "10", '3'), nullptr);  // the next day: the same tornado
  tally.Add(Segment("070201", "11", '1'), nullptr);
  // Four days later the same number is another tornado (the database's 1995 9999 is such).
  tally.Add(Segment("070204", "10", '0'), nullptr);
  const TornadoCounts c = tally.Counts();
  EXPECT_EQ(c.tornadoes, 3);
  EXPECT_EQ(c.fujitaScale, 1);  // by the date of its first segment
  EXPECT_EQ(c.enhancedScale, 2);
  const std::vector<TornadoEntry> all = tally.Tornadoes();
  ASSERT_EQ(all.size(), 3U);
  EXPECT_EQ(all[0].id, "2007-10");
  EXPECT_EQ(all[0].segments, 2);
  EXPECT_EQ(all[0].rating, 3);
  EXPECT_EQ(all[2].id, "2007-10");
  EXPECT_EQ(all[2].segments, 1);

  EXPECT_EQ(ScaleOfPeriod(19740403, 19740404), "F");
  EXPECT_EQ(ScaleOfPeriod(20070201, 20070201), "EF");
  EXPECT_EQ(ScaleOfPeriod(20070131, 20070201), "F/EF");
  EXPECT_EQ(RatingLabel("F/EF", 3), "F/EF3");
  EXPECT_EQ(UnratedLabel("EF"), "EFU");
}

TEST(TornadoTally, ThousandsOfTornadoesOpenAtOnceAreKeptApartAsTheyOpenAndClose) {
  // 40 days of 600 segments each, of 3000 numbers scattered over the database's six digits, so
  // that one number is often open again within two days (the same tornado) and after them
  // (another), and many share a place in the tally's table: the tally against the rule,
  // counted here by number.
  std::mt19937 rng(26);
  std::uniform_int_distribution<int> scattered(1, 999999), rating(0, 9), casualties(0, 3);
  std::vector<int> numbers(3000);
  for (int& n : numbers) n = scattered(rng);
  std::uniform_int_distribution<std::size_t> pick(0, numbers.size() - 1);
  auto number = [&](std::mt19937& r) { return numbers[pick(r)]; };
  struct Reference {
    std::string id;
    long firstDay;
    int segments = 0, rating = -1;
    float fatalities = 0;
  };
  std::vector<Reference> expected;  // every tornado, in the order of its first segment
  std::map<int, std::size_t> open;   // number -> its tornado in expected
  TornadoTally tally(true);
  for (int day = 0; day < 40; ++day) {
    const int month = day < 31 ? 3 : 4, dayOfMonth = day % 31 + 1;
    const std::string yymmdd = "110" + std::to_string(month) + (dayOfMonth < 10 ? "0" : "") + std::to_string(dayOfMonth);
    const long days = common::DaysFromCivil(2011, month, dayOfMonth);
    std::erase_if(open, [&](const auto& entry) { return expected[entry.second].firstDay < days - 2; });
    for (int i = 0; i < 600; ++i) {
      const int n = number(rng), f = rating(rng), dead = casualties(rng);
      tally.Add(Segment(yymmdd, std::to_string(n), static_cast<char>('0' + f), dead), nullptr);
      const auto [it, added] = open.try_emplace(n, expected.size());
      if (added) expected.push_back(Reference{"2011-" + std::to_string(n), days});
      Reference& r = expected[it->second];
      ++r.segments;
      if (f <= 5) r.rating = std::max(r.rating, f);
      r.fatalities += static_cast<float>(dead);
    }
  }
  const std::vector<TornadoEntry> all = tally.Tornadoes();
  ASSERT_EQ(all.size(), expected.size());
  float fatalities = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(all[i].id, expected[i].id);
    EXPECT_EQ(all[i].segments, expected[i].segments);
    EXPECT_EQ(all[i].rating, expected[i].rating);
    EXPECT_EQ(all[i].fatalities, expected[i].fatalities);
    fatalities += expected[i].fatalities;
  }
  EXPECT_EQ(tally.Counts().tornadoes, static_cast<float>(expected.size()));
  EXPECT_EQ(tally.Counts().fatalities, fatalities);
}

}  // namespace
}  // namespace sm::reports
