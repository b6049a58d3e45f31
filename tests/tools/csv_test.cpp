// SPDX-License-Identifier: MIT
// Comma-separated lines: fields and strict numbers.
#include "import/csv.hpp"
#include "import/import_common.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace sm::importer {
namespace {

using Fields = std::vector<std::string>;

TEST(SplitCsvLine, QuotesCommasAndBlanks) {
  struct Case {
    const char* line;
    Fields fields;
  };
  const Case cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a,b,,c,", {"a", "b", "", "c", ""}},
      {" a , b ", {" a ", " b "}},
      {"\"x,y\",z", {"x,y", "z"}},
      {"\"say \"\"hi\"\"\",2", {"say \"hi\"", "2"}},
      {"ab\"c,d\"e,f", {"abc,de", "f"}},
      {"\"\"", {""}},
      {"\"\"\"\"", {"\""}},
      {"\"open,to the end", {"open,to the end"}},
      {"1950,1,3,\"1950-01-03\",11:00:00", {"1950", "1", "3", "1950-01-03", "11:00:00"}},
  };
  // Each line split alone and split over the fields of a longer line before it: the reused
  // strings keep nothing of the line before.
  Fields reused = {"left", "over", "from", "before", "with", "more", "fields", "than", "any", "case", "has", "here"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SplitCsvLine(c.line), c.fields);
    SplitCsvLine(c.line, reused);
    EXPECT_EQ(reused, c.fields);
    SplitCsvLine("p,q,r,s,t,u,v,w,x,y,z,\"long quoted field\"", reused);
  }
}

TEST(SplitCsvLine, ViewsHoldWhatTheCopiesHold) {
  // The views of a field without quotes point into the line, the others into the storage:
  // both give the copying form's fields, for the table above and for lines of every mix of
  // quotes, doubled quotes, commas, blanks and carriage returns.
  std::vector<std::string> lines = {"", ",", "\"", "\"\"", "a\"\"b", "\"a\"b\"c\"", "x,\"y,z", "\"a\",", ",\"\"\"\",",
                                    "1950,1,3,\"1950-01-03\",11:00:00\r", " a , \"b \"\" c\" ,d\"e\"f"};
  std::uint64_t state = 7;
  auto pick = [&](int count) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(count));
  };
  const char alphabet[] = {'a', '1', ',', '"', ' ', '\r', '.'};
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    for (int n = pick(24); n > 0; --n) line += alphabet[pick(static_cast<int>(std::size(alphabet)))];
    lines.push_back(line);
  }
  std::vector<std::string_view> views = {"left", "over"};
  std::string storage = "from before";
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const Fields copies = SplitCsvLine(line);
    SplitCsvLine(line, views, storage);
    ASSERT_EQ(Fields(views.begin(), views.end()), copies);
    for (const std::string_view field : views) {
      const bool inLine = field.data() >= line.data() && field.data() + field.size() <= line.data() + line.size();
      const bool inStorage = field.data() >= storage.data() && field.data() + field.size() <= storage.data() + storage.size();
      ASSERT_TRUE(inLine || inStorage);
    }
  }
}

TEST(LineSplitter, PiecesCutAnywhereGiveTheLinesOfTheWhole) {
  // Lines handed on where they lie in a piece and lines put together across pieces are the
  // same lines, whatever the cut: every end (LF, CR LF, a lone CR, none at the end), an empty
  // line, a CR LF cut between its two bytes, lines of the longest length allowed and one more.
  const std::string text = "om,yr\n1,\"a\"\r\n\r\n2,b\r3,c\n" + std::string(40, 'x') + "\n" + std::string(32, 'y') + "\r\n" +
                           std::string(33, 'z') + "\n4,d\r\n\"e,f\"";
  constexpr std::size_t kLongest = 32;
  std::vector<std::string> expected;
  for (const std::string& line : SplitLines(text)) expected.push_back(line.size() > kLongest ? "(overlong)" : line);
  for (std::size_t first = 0; first <= text.size(); ++first) {
    for (std::size_t second = first; second <= text.size(); second += 3) {
      SCOPED_TRACE(std::to_string(first) + " " + std::to_string(second));
      std::vector<std::string> lines;
      std::vector<long> numbers;
      LineSplitter splitter(
          kLongest,
          [&](std::string_view line, long number) {
            lines.emplace_back(line);
            numbers.push_back(number);
          },
          [&](long number) {
            lines.emplace_back("(overlong)");
            numbers.push_back(number);
          });
      const std::string_view all(text);
      splitter.Add(all.substr(0, first));
      splitter.Add(all.substr(first, second - first));
      splitter.Add(all.substr(second));
      splitter.Finish();
      ASSERT_EQ(lines, expected);
      for (std::size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], static_cast<long>(i + 1));
    }
  }
}

// The reading of a number by the C library alone, as the importer read every field before.
bool LibraryNumber(std::string_view field, double& value) {
  std::size_t first = 0, last = field.size();
  while (first < last && (field[first] == ' ' || field[first] == '\t')) ++first;
  while (last > first && (field[last - 1] == ' ' || field[last - 1] == '\t' || field[last - 1] == '\r')) --last;
  if (first == last) return false;
  const std::string text(field.substr(first, last - first));
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  }
  errno = 0;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

TEST(ParseCsvNumber, GivesWhatTheLibraryGivesForEveryText) {
  std::vector<std::string> texts = {"",      " ",     "0",        "-0",     "+0.0",   "5.",     ".5",      "-.5",
                                    ".",     "+",     "-",        "1e5",    "1E-3",   "2.5e",   "1e400",   "1e-400",
                                    "UNK",   "12a",   "0x10",     "inf",    "nan",    "1.2.3",  "--1",     " 35.25\r",
                                    "\t-97.5 ", "1 2", "123456789012345", "1234567890123456", ".0000000000000000000001",
                                    ".00000000000000000000001", "999999999999999.9", "-9", "1950-01-03"};
  // Random decimals of the database's shapes and beyond: signs, up to 20 digits, a point anywhere.
  std::uint64_t state = 15;
  auto pick = [&](int count) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(count));
  };
  for (int i = 0; i < 100000; ++i) {
    std::string text = pick(3) == 0 ? "-" : pick(8) == 0 ? "+" : "";
    const int length = 1 + pick(20);
    const int pointAt = pick(length + 2) - 1;
    for (int d = 0; d < length; ++d) {
      if (d == pointAt) text += '.';
      text += static_cast<char>('0' + pick(10));
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    double expected = 12345, actual = 12345;
    const bool expectedOk = LibraryNumber(text, expected);
    ASSERT_EQ(ParseCsvNumber(text, actual), expectedOk);
    ASSERT_EQ(actual, expected);
    ASSERT_EQ(std::signbit(actual), std::signbit(expected));
  }
}

}  // namespace
}  // namespace sm::importer
