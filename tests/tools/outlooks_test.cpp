// SPDX-License-Identifier: MIT
// Outlook point products into the areas of the yearly outlook files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "import/outlook_import.hpp"
#include "support/test_support.hpp"

namespace sm::importer {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Seven labels fall onto five codes, so a code cannot be turned back into its label: 5 is MRGL or
// SEE TEXT, 6 is SLGT or ENH. A probability such as "0.05" must come back as an empty optional,
// since 0 is already the code of TSTM.
TEST(RiskCodeOf, MapsTheCategoriesOntoTheFiveCodes) {
  EXPECT_EQ(RiskCodeOf("TSTM"), 0);
  EXPECT_EQ(RiskCodeOf("MRGL"), 5);
  EXPECT_EQ(RiskCodeOf("SEE TEXT"), 5);
  EXPECT_EQ(RiskCodeOf("SLGT"), 6);
  EXPECT_EQ(RiskCodeOf("ENH"), 6);
  EXPECT_EQ(RiskCodeOf("MDT"), 7);
  EXPECT_EQ(RiskCodeOf("HIGH"), 8);
  EXPECT_FALSE(RiskCodeOf("0.05").has_value());
}

// Each eight-digit group is a latitude and a longitude in hundredths of a degree, the longitude
// without its leading hundred: 30000500 is 30.00 N, 105.00 W. The group 99999999 parts two lines
// of one category, and an indented line carries on the category above it.
constexpr const char* kProduct =
    "WUUS01 KWNS 061251\nPTSDY1\n\nDAY 1 CONVECTIVE OUTLOOK AREAL OUTLINE\n"
    "0750 AM CDT TUE MAY 06 2014\n\nVALID TIME 061300Z - 071200Z\n\n"
    "CATEGORICAL OUTLOOK POINTS DAY 1\n\n... CATEGORICAL ...\n\n"
    "SLGT   35009700 36009600 35509500 35009700\n"
    "TSTM   30000500 31000400 99999999 40009000 41008900 42008800\n"
    "       43008700 44008600 45008500 46008400\n"
    "&&\n";

// The SLGT point 35509500 lies at 35.50 degrees and is written 3530, in degrees and minutes. A
// point takes eleven characters and a line holds six of them, so the seventh point of the second
// TSTM line, 46008400, goes onto a line of its own.
TEST(OutlookLines, WriteHeadersPointsAndClosingMarks) {
  std::ostringstream messages;
  Reporter reporter(&messages);
  const auto product = ParseOutlookProduct(kProduct, "PTSDY1.txt", reporter);
  ASSERT_TRUE(product.has_value()) << messages.str();
  // One SLGT area and two TSTM lines, since 99999999 splits the TSTM group.
  ASSERT_EQ(product->areas.size(), 3U);
  const std::vector<std::string> lines = OutlookLines(*product);
  // Valid 13Z on the 6th is the 0700 CST outlook of 05/06/14; issued 0750 CDT = 0650 CST.
  // A closed area (first point = last) ends in the 9999 mark; an open line does not.
  const std::vector<std::string> expected = {
      " 6   1 14 05 06 0650 0700 SLGT",
      "3500  097003600  096003530  095009999  00000",
      " 0   1 14 05 06 0650 0700 TSTM",
      "3000  105003100  10400",
      " 0   1 14 05 06 0650 0700 TSTM",
      "4000  090004100  089004200  088004300  087004400  086004500  08500",
      "4600  08400",
  };
  EXPECT_EQ(lines, expected);
}

TEST(ParseOutlookProduct, ReportsDamagedProductsAndAreas) {
  std::ostringstream messages;
  Reporter reporter(&messages);
  struct Case {
    std::string text;
    const char* message;
  };
  // These three lines are a sound opening, so each case built on them fails only through what it
  // adds or lacks after them.
  const std::string head = "DAY 1 CONVECTIVE OUTLOOK AREAL OUTLINE\n0750 AM CDT TUE MAY 06 2014\nVALID TIME 061300Z - 071200Z\n";
  const Case cases[] = {
      {"", "no issue date line or no VALID TIME"},
      {head, "no CATEGORICAL OUTLOOK POINTS"},
      {head + "CATEGORICAL OUTLOOK POINTS DAY 1\n&&\n", "no usable categorical area"},
      {head + "CATEGORICAL OUTLOOK POINTS DAY 1\nSLGT   3500970 36009600 35509500\n&&\n", "point \"3500970\" is not eight digits"},
      {head + "CATEGORICAL OUTLOOK POINTS DAY 1\nSLGT   35009700\n&&\n", "SLGT area of fewer than two points"},
      {head + "CATEGORICAL OUTLOOK POINTS DAY 1\nWOW    35009700 36009600\n&&\n", "category \"WOW\" has no risk code"},
      {"DAY 1 CONVECTIVE OUTLOOK\n0750 AM CDT TUE MAY 36 2014\n", "is not a date"},
  };
  // The message stream is not emptied between cases, so an expected text must differ from what the
  // earlier cases print, or an old message would satisfy it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(ParseOutlookProduct(c.text, "bad.txt", reporter).has_value());
    EXPECT_THAT(messages.str(), HasSubstr(c.message));
  }
}

TEST(ImportOutlooks, EveryRealProductIsImportedOrReported) {
  const fs::path shared = test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << test::SharedDataAbsent();
  test::TempDir dir;
  std::vector<std::string> inputs;
  for (const auto& entry : fs::directory_iterator(shared / "spc/products/outlooks")) inputs.push_back(entry.path().string());
  // Directory iteration has no specified order; sorting gives each run the same import order.
  std::sort(inputs.begin(), inputs.end());
  std::ostringstream messages;
  Reporter reporter(&messages);
  const OutlookImportSummary s = ImportOutlooks(dir.Path().string(), inputs, false, reporter);
  EXPECT_EQ(s.outlooks + s.skipped, s.products);
  // The sum above would also hold if all products were skipped, so a minimum of imported ones is
  // asked for as well.
  EXPECT_GT(s.outlooks, 30);
  // Every file either filed an outlook or was named in a message.
  for (const std::string& input : inputs) {
    // A file that no message names counts as imported, and its text must then at least contain the
    // word CATEGORICAL.
    const std::string name = fs::path(input).filename().string();
    if (messages.str().find(name) != std::string::npos) continue;
    const std::string text = test::ReadFile(input);
    EXPECT_NE(text.find("CATEGORICAL"), std::string::npos) << name;
  }
  EXPECT_THAT(messages.str(), HasSubstr("PFWF38.txt: no CATEGORICAL OUTLOOK POINTS"));
  EXPECT_THAT(messages.str(), HasSubstr("PTSD48.txt:5: a day 4-8 outlook has no categorical areas"));

  // PTSDY1.txt (0750 AM CDT May 6 2014, valid 13Z): the 0700 CST outlook of 05/06/14 with its
  // four general-thunderstorm areas, each line a header or six points at most.
  const std::string file = test::ReadFile(dir / "ACS2014");
  const std::string header = " 0   1 14 05 06 0650 0700 TSTM";
  std::size_t areas = 0;
  for (std::size_t at = file.find(header); at != std::string::npos; at = file.find(header, at + 1)) ++areas;
  EXPECT_EQ(areas, 4U);
  std::istringstream lines(file);
  std::string line;
  while (std::getline(lines, line)) {
    // An empty line ends the test here, because back() and line[0] need a character. getline
    // removes only the newline, so the carriage return of each line is still there to be checked.
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r');
    // A header starts with a blank, as its one-digit code fills two columns; a point line starts
    // with a latitude digit. Six points of eleven characters and the carriage return make 67.
    if (line[0] != ' ') {
      EXPECT_LE(line.size(), 6U * 11U + 1U) << line;
    }
  }
  // Importing the same products again gives the same files.
  const std::string before = test::ReadFile(dir / "ACS2014") + test::ReadFile(dir / "ACS2019");
  Reporter quiet;
  // The contents were read before this second run, which must neither add the areas again nor
  // reorder them.
  ImportOutlooks(dir.Path().string(), inputs, false, quiet);
  EXPECT_EQ(test::ReadFile(dir / "ACS2014") + test::ReadFile(dir / "ACS2019"), before);
}

}  // namespace
}  // namespace sm::importer
