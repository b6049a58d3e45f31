// SPDX-License-Identifier: MIT
#include "common/numbers.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/years.hpp"

namespace sm::common {
namespace {

TEST(ParseNumber, ConvertsTrickyTexts) {
  struct Case {
    const char* text;
    float value;
  };
  // Expected values worked out by hand from the conversion rules: blanks, tabs and line
  // feeds are ignored anywhere; E or D start an exponent; the first character that cannot
  // continue the number ends it; no digits give 0.
  const Case kCases[] = {
      {"", 0.f},          {"   ", 0.f},        {"abc", 0.f},        {"-", 0.f},        {".", 0.f},
      {"42", 42.f},       {" 1 2.5", 12.5f},   {"1D2", 100.f},      {"1d2", 100.f},    {"2E-1", .2f},
      {"1.5e+3", 1500.f}, {"-0.25", -.25f},    {"+.5", .5f},        {"\t7\n8", 78.f},  {"12AB", 12.f},
      {"1E", 1.f},        {"1E+", 1.f},        {"3.4.5", 3.4f},     {"--5", 0.f},      {"0830", 830.f},
      {"1 E 2", 100.f},   {"9999", 9999.f},    {"175", 175.f},      {" -1", -1.f},     {"1,5", 1.f},
      {"\r5", 0.f},       {"1e999", FLT_MAX},  {"-1e999", -FLT_MAX}, {"1e-999", 0.f},   {"005", 5.f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseNumber(c.text), c.value);
  }
}

TEST(ParseNumber, DecimalsAreTheNearestFloatOfTheirCorrectlyRoundedDouble) {
  // Decimal texts of every shape the files hold (signs, up to 19 digits, a point anywhere,
  // exponents, blanks inside), each compared with the C library's correctly rounded reading
  // of the same number rounded to single precision.
  std::uint64_t state = 42;
  auto pick = [&](int count) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(count));
  };
  // The edges of the exact readings: 15 and 16 significant digits, powers of ten 22 and 23,
  // products at and beyond 2^53, leading and trailing zeros, negative zero.
  for (const char* text : {"123456789012345", "1234567890123456", ".123456789012345", "1.234567890123456",
                           "1e-22", "1e-23", "1E22", "1E23", "9007199254740992", "9007199254740993",
                           "900719925474099E1", "900719925474099.3E1", "0.0000000000000000000000000001e20",
                           "000000000000000000000036.5", "-97.2500000000000000000", "-0.0", "-.0E5",
                           "3.4028235E38", "3.4028236E38", "1.17549435E-38", "1D-45", "7.0064923E-46"}) {
    double reference = std::strtod(text, nullptr);
    if (std::string(text).find('D') != std::string::npos) reference = 1e-45;
    if (reference > FLT_MAX) reference = FLT_MAX;
    SCOPED_TRACE(text);
    ASSERT_EQ(ParseNumber(text), static_cast<float>(reference));
    EXPECT_EQ(std::signbit(ParseNumber(text)), std::signbit(reference));
  }
  for (int round = 0; round < 200000; ++round) {
    std::string digits;
    const int length = 1 + pick(19);
    for (int d = 0; d < length; ++d) digits += static_cast<char>('0' + pick(10));
    const int pointAt = pick(length + 2) - 1;  // -1: no point
    std::string number = digits;
    if (pointAt >= 0) number.insert(static_cast<std::size_t>(pointAt), ".");
    std::string exponent;
    if (pick(4) == 0) exponent = std::string(pick(2) == 0 ? "E" : "e") + (pick(2) == 0 ? "-" : "") + std::to_string(pick(40));
    const std::string sign = pick(3) == 0 ? "-" : pick(5) == 0 ? "+" : "";
    double reference = std::strtod((sign + number + (exponent.empty() ? "" : "e" + exponent.substr(1))).c_str(), nullptr);
    if (reference > FLT_MAX) reference = FLT_MAX;
    if (reference < -FLT_MAX) reference = -FLT_MAX;
    // Blanks anywhere but inside the sign are ignored.
    std::string text = sign + number + exponent;
    if (pick(4) == 0) text.insert(sign.size() + static_cast<std::size_t>(pick(static_cast<int>(number.size()) + 1)), " ");
    SCOPED_TRACE(text);
    ASSERT_EQ(ParseNumber(text), static_cast<float>(reference));
  }
}

TEST(ParseNumber, HugeTextsStayBounded) {
  std::string digits(1'000'000, '9');
  EXPECT_EQ(ParseNumber(digits), FLT_MAX);
  std::string exponent = "1E" + std::string(100'000, '9');
  EXPECT_EQ(ParseNumber(exponent), FLT_MAX);
}

TEST(RoundToWhole, HalvesGoToEven) {
  struct Case {
    double value;
    int whole;
  };
  const Case kCases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {319.5, 320}, {232.5, 232},
                         {2.4999, 2}, {1e300, 2147483647}, {-1e300, -2147483648}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RoundToWhole(c.value), c.whole);
  }
}

TEST(NumberText, IsTheShortestDecimalForm) {
  struct Case {
    float value;
    const char* text;
  };
  const Case kCases[] = {{0.f, "0"},         {2.f, "2"},          {-2.f, "-2"},         {.5f, ".5"},
                         {-.25f, "-.25"},    {1.5f, "1.5"},       {175.f, "175"},       {35.4f, "35.4"},
                         {97.5f, "97.5"},    {1234567.f, "1234567"}, {12345678.f, "1.234568E+07"},
                         {0.1f, ".1"},       {1e-3f, ".001"},     {1e10f, "1E+10"},     {66.1636f, "66.1636"},
                         {20.f, "20"},       {1000000.f, "1000000"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NumberText(c.value), c.text);
  }
}

TEST(PrintForm, HasSignBlankAndTrailingBlank) {
  EXPECT_EQ(PrintForm(2.f), " 2 ");
  EXPECT_EQ(PrintForm(.5f), " .5 ");
  EXPECT_EQ(PrintForm(1.5f), " 1.5 ");
  EXPECT_EQ(PrintForm(-.5f), "-.5 ");
  EXPECT_EQ(PrintForm(0.f), " 0 ");
  EXPECT_EQ(PrintForm(-97.5f), "-97.5 ");
}

TEST(Columns, CutsOneBasedFields) {
  EXPECT_EQ(Columns("ABCDEF", 1, 2), "AB");
  EXPECT_EQ(Columns("ABCDEF", 5, 4), "EF");  // partly covered field keeps what is there
  EXPECT_EQ(Columns("ABCDEF", 7, 2), "");
  EXPECT_EQ(Columns("ABCDEF", 0, 2), "");
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(UpperCase("okc é1"), "OKC é1");
}

TEST(CenturyWindow, NamesYearsOfBothCenturies) {
  struct Case {
    float twoDigits;
    int year;
    const char* fileText;
  };
  const Case kCases[] = {{90, 1990, "1990"}, {99, 1999, "1999"}, {0, 2000, "2000"},
                         {5, 2005, "2005"},  {49, 2049, "2049"}, {50, 1950, "1950"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(FullYear(c.twoDigits), c.year);
    EXPECT_EQ(YearFileText(FullYear(c.twoDigits)), c.fileText);
  }
  EXPECT_EQ(FullYear(100), 100);  // not a two-digit year: kept, names no file
}

}  // namespace
}  // namespace sm::common
