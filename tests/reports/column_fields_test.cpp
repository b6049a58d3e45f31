// SPDX-License-Identifier: MIT
// The direct reading of numeric record fields gives exactly what ParseNumber gives.
#include "reports/detail/column_fields.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/degrees.hpp"
#include "common/numbers.hpp"

namespace sm::reports::detail {
namespace {

TEST(FieldNumber, SameAsParseNumberForEveryKindOfField) {
  const char* const fields[] = {
      "",        "   ",      "0",        "00000",    "  7",      "075",      "1 2",      "\t12\n",  "99999",
      "12345678", "0000012345678", "-5",  "+5",       " -12",     "1.5",      ".5",       "1E2",     "2d1",
      "abc",     "1a",       "a1",       "\r1",      "1\r",      "--1",      "9999999",  "99999999", "1 2 3 4",
  };
  for (const char* f : fields) {
    SCOPED_TRACE(std::string("\"") + f + "\"");
    const std::string record = std::string("xx") + f + "yy";
    const std::size_t width = std::char_traits<char>::length(f);
    EXPECT_EQ(FieldNumber(record, 3, width), common::ParseNumber(f));
  }
  // Columns past the end of the record are empty.
  EXPECT_EQ(FieldNumber("12", 2, 5), 2);
  EXPECT_EQ(FieldNumber("12", 5, 3), 0);
}

TEST(FieldNumber, EveryFiveDigitFieldWithBlanks) {
  // Every value of a five-column field, written with leading zeros and with leading blanks.
  for (int v = 0; v <= 99999; ++v) {
    std::string zeros = std::to_string(v), blanks = zeros;
    zeros.insert(0, 5 - zeros.size(), '0');
    blanks.insert(0, 5 - blanks.size(), ' ');
    ASSERT_EQ(FieldNumber(zeros, 1, 5), common::ParseNumber(zeros)) << zeros;
    ASSERT_EQ(FieldNumber(blanks, 1, 5), common::ParseNumber(blanks)) << blanks;
  }
}

}  // namespace
}  // namespace sm::reports::detail
