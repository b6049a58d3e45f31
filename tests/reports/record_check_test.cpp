// SPDX-License-Identifier: MIT
// Yearly files that are plainly no report records are told apart from those that are.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "reports/record_check.hpp"

namespace sm::reports {
namespace {

using ::testing::HasSubstr;

// Each record is exactly 80 bytes with its ending included, so the result holds count whole
// records. The ending must leave room for the filled columns at the start.
std::string Records(int count, std::string_view ending) {
  std::string record(80 - ending.size(), ' ');
  const std::string_view start = "90   400520150000 1";  // year, state, date, time, kind
  record.replace(0, start.size(), start);
  record += ending;
  std::string out;
  for (int i = 0; i < count; ++i) out += record;
  return out;
}

TEST(NotReportRecordsReason, NamesFilesMostOfWhoseFirstRecordsAreNone) {
  // The fixed seed gives the same bytes on every run, so the expected count of 62 stays stable.
  std::mt19937 random(1990);
  std::string noise(5000, '\0');
  for (char& c : noise) c = static_cast<char>(random() % 256);
  std::string csv;
  for (int i = 0; i < 100; ++i) csv += "1,1990,5,20,1990-05-20,15:30:00,3,OK,40,1,2,0,0,0,0,35.5,-97.5,0,0,1,10\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;  // empty: none
  };
  // Only whole 80-byte records count, and at most the first 64: 5000 random bytes give 62, while
  // the CSV's 7200 bytes would make 90 but are reported as 64. More than half must be bad: 2 of 4
  // gives no reason, 3 of 5 does.
  const Case kCases[] = {
      {"records ending in a line feed", Records(100, "\n"), ""},
      {"records ending in CR LF", Records(3, "\r\n"), ""},
      {"records ending in a blank, and a fragment", Records(2, " ") + "90", ""},
      {"half of the records others", Records(2, "\n") + std::string(160, '\0'), ""},
      {"no whole record", std::string(79, '\x01'), ""},
      {"nothing", "", ""},
      {"random bytes", noise, "holds no report records: 62 of its first 62 records of 80 bytes"},
      {"lines of a CSV file", csv, "holds no report records: 64 of its first 64 records of 80 bytes"},
      {"records after others", std::string(240, '\xff') + Records(2, "\n"), "3 of its first 5 records"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string reason = NotReportRecordsReason(c.bytes);
    if (c.reason.empty()) {
      EXPECT_EQ(reason, "");
    } else {
      EXPECT_THAT(reason, HasSubstr(c.reason));
      // The reason is a notice and not a refusal, so it must also tell the reader that the file is
      // still used.
      EXPECT_THAT(reason, HasSubstr("read as records all the same"));
    }
  }
}

}  // namespace
}  // namespace sm::reports
