// SPDX-License-Identifier: MIT
// The probabilistic sections of outlook point products into the yearly probability files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "import/outlook_import.hpp"
#include "import/probability_import.hpp"
#include "support/test_support.hpp"

namespace sm::importer {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A day 1 product of 13Z on 6 May 2014 with every kind of area: an open line, rings, the
// hatched SIGN area, intensity groups (one of two areas), an empty hail section, and the
// wind probabilities of 75 and 90 percent of 2026.
constexpr const char* kProduct =
    "WUUS01 KWNS 061251\nPTSDY1\n\nDAY 1 CONVECTIVE OUTLOOK AREAL OUTLINE\n"
    "0750 AM CDT TUE MAY 06 2014\n\nVALID TIME 061300Z - 071200Z\n\n"
    "PROBABILISTIC OUTLOOK POINTS DAY 1\n\n"
    "... TORNADO ...\n\n"
    "0.02   35009700 36009600 35509500\n"
    "0.05   35109690 35909610 35409520 35109690\n"
    "SIGN   35209680 35809620 35309540 35209680\n"
    "CIG1   35209680 35809620 99999999 30001050 30101040\n"
    "       30201030\n"
    "&&\n\n"
    "... HAIL ...\n\n&&\n\n"
    "... WIND ...\n\n"
    "0.75   40008000 41007900 40507800 40008000\n"
    "0.90   40108000 40907900 40108000\n"
    "&&\n\n"
    "CATEGORICAL OUTLOOK POINTS DAY 1\n\n... CATEGORICAL ...\n\n"
    "SLGT   35009700 36009600 35509500 35009700\n"
    "&&\n";

TEST(ProbabilityLines, WriteEveryAreaAtTheProductsPrecision) {
  std::ostringstream messages;
  Reporter reporter(&messages);
  const auto product = ParseProbabilityProduct(kProduct, "PTSDY1.txt", reporter);
  ASSERT_TRUE(product.has_value());
  EXPECT_EQ(messages.str(), "");
  // Valid 13Z on the 6th is the 0700 CST outlook of 05/06/14, issued 0750 CDT = 0650 CST. A
  // ring keeps its repeated first point; the section without areas is one NONE line; points
  // are hundredths of a degree north and west (a longitude written 1050 is 110.50 W).
  const std::vector<std::string> expected = {
      "     1 14 05 06 0650 0700 TORN 0.02",
      "3500 09700 3600 09600 3550 09500",
      "     1 14 05 06 0650 0700 TORN 0.05",
      "3510 09690 3590 09610 3540 09520 3510 09690",
      "     1 14 05 06 0650 0700 TORN SIGN",
      "3520 09680 3580 09620 3530 09540 3520 09680",
      "     1 14 05 06 0650 0700 TORN CIG1",
      "3520 09680 3580 09620",
      "     1 14 05 06 0650 0700 TORN CIG1",
      "3000 11050 3010 11040 3020 11030",
      "     1 14 05 06 0650 0700 HAIL NONE",
      "     1 14 05 06 0650 0700 WIND 0.75",
      "4000 08000 4100 07900 4050 07800 4000 08000",
      "     1 14 05 06 0650 0700 WIND 0.90",
      "4010 08000 4090 07900 4010 08000",
  };
  EXPECT_EQ(ProbabilityLines(*product), expected);
}

TEST(ProbabilityLevelOf, TakesTwoDecimalProbabilitiesAndTheHatchedLevels) {
  for (const char* word : {"0.02", "0.25", "0.35", "0.60", "0.75", "0.90", "SIGN", "CIG1", "CIG2", "CIG3"}) {
    EXPECT_EQ(ProbabilityLevelOf(word), std::string(word));
  }
  for (const char* word : {"0.00", "0.5", "1.00", "CIG4", "SLGT", "0,05", "0.050"}) {
    EXPECT_FALSE(ProbabilityLevelOf(word).has_value()) << word;
  }
}

TEST(ParseProbabilityProduct, ReportsDamagedAreasAndLeavesThemOut) {
  const std::string head = "DAY 1 CONVECTIVE OUTLOOK AREAL OUTLINE\n0750 AM CDT TUE MAY 06 2014\nVALID TIME 061300Z - 071200Z\n"
                           "PROBABILISTIC OUTLOOK POINTS DAY 1\n";
  struct Case {
    std::string sections;
    const char* message;   // "" for none
    std::size_t areas;     // areas kept
  };
  const Case cases[] = {
      {"... TORNADO ...\n0.02   3500970 36009600 35509500\n&&\n", "PTS.txt:6: TORN 0.02 area: point \"3500970\" is not eight digits", 0},
      {"... HAIL ...\n0.05   35009700\n0.15   35009700 36009600\n&&\n", "PTS.txt:6: HAIL 0.05 area of fewer than two points", 1},
      {"... WIND ...\n0.7X   35009700 36009600\n       37009500\n0.05   35009700 36009600\n&&\n",
       "PTS.txt:6: WIND level \"0.7X\" is no probability, SIGN or CIG1-CIG3", 1},
      {"... FIRE ...\n0.05   35009700 36009600\n&&\n... TORNADO ...\n0.02   35009700 36009600\n&&\n",
       "PTS.txt:5: probabilistic section \"... FIRE ...\" is of no known hazard", 1},
      {"... TORNADO ...\n0.02   35009700 00009600 36009600\n&&\n", "point \"00009600\" has no latitude", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sections);
    std::ostringstream messages;
    Reporter reporter(&messages);
    const auto product = ParseProbabilityProduct(head + c.sections, "PTS.txt", reporter);
    ASSERT_TRUE(product.has_value());
    std::size_t areas = 0;
    for (const ProbabilitySection& s : product->sections) areas += s.areas.size();
    EXPECT_EQ(areas, c.areas);
    EXPECT_THAT(messages.str(), HasSubstr(c.message));
  }
}

TEST(ParseProbabilityProduct, EmptySectionsOfASyntheticProductSayNothing) {
  // The archives' products made afterwards from a text outlook have the sections, empty.
  const std::string text =
      "DAY 1 CONVECTIVE OUTLOOK AREAL OUTLINE\nIOWA MESONET SYNTHETIC PRODUCT FROM SWO V2021APR05\n"
      "0157 AM CDT WED JUN 03 1987\nVALID TIME 031200Z - 041200Z\nPROBABILISTIC OUTLOOK POINTS DAY 1\n"
      "... TORNADO ...\n&&\n... HAIL ...\n&&\nCATEGORICAL OUTLOOK POINTS DAY 1\n";
  Reporter reporter;
  const auto synthetic = ParseProbabilityProduct(text, "PTS.txt", reporter);
  ASSERT_TRUE(synthetic.has_value());
  EXPECT_TRUE(synthetic->sections.empty());
  // The same product issued as such forecasts less than the lowest level everywhere.
  std::string real = text;
  real.replace(real.find("IOWA MESONET"), std::string("IOWA MESONET SYNTHETIC PRODUCT FROM SWO V2021APR05").size(), "NWS");
  const auto issued = ParseProbabilityProduct(real, "PTS.txt", reporter);
  ASSERT_TRUE(issued.has_value());
  ASSERT_EQ(issued->sections.size(), 2U);
  EXPECT_EQ(issued->sections[0].hazard, "TORN");
  EXPECT_TRUE(issued->sections[0].areas.empty());
  // A product without probabilistic points has nothing to give.
  EXPECT_FALSE(ParseProbabilityProduct("DAY 1 CONVECTIVE OUTLOOK\n0157 AM CDT WED JUN 03 1987\nVALID TIME 031200Z - 041200Z\n",
                                       "PTS.txt", reporter)
                   .has_value());
}

TEST(ImportProbabilities, ReplacesAnOutlookOfTheSameKeyAndKeepsTheOthers) {
  test::TempDir dir;
  const fs::path first = dir / "first.txt";
  test::WriteFile(first, kProduct);
  std::string later = kProduct;
  later.replace(later.find("0.02   35009700"), 15, "0.02   34009700");
  std::string other = kProduct;
  other.replace(other.find("VALID TIME 061300Z"), 18, "VALID TIME 061630Z");  // the 1030 CST outlook
  test::WriteFile(dir / "later.txt", later);
  test::WriteFile(dir / "other.txt", other);
  Reporter reporter;
  ImportProbabilities(dir.Path().string(), {(dir / "other.txt").string(), first.string()}, false, reporter);
  ImportProbabilities(dir.Path().string(), {(dir / "later.txt").string()}, false, reporter);
  const std::string file = test::ReadFile(dir / "PRB2014");
  EXPECT_EQ(file.find("0650 0700 TORN 0.02\r\n3500 09700"), std::string::npos);
  const std::size_t replaced = file.find("0650 0700 TORN 0.02\r\n3400 09700");
  const std::size_t kept = file.find("0650 1030 TORN 0.02\r\n3500 09700");
  ASSERT_NE(replaced, std::string::npos);
  ASSERT_NE(kept, std::string::npos);
  EXPECT_LT(replaced, kept);  // ordered by outlook time
  // A day 2 product needs --all-days, and its damaged parts are not told without it.
  std::string dayTwo = kProduct;
  dayTwo.replace(dayTwo.find("DAY 1 CONVECTIVE"), 5, "DAY 2");
  dayTwo.replace(dayTwo.find("0.90   40108000"), 15, "0.90   4010800");
  test::WriteFile(dir / "day2.txt", dayTwo);
  std::ostringstream messages;
  Reporter told(&messages);
  EXPECT_EQ(ImportProbabilities(dir.Path().string(), {(dir / "day2.txt").string()}, false, told).outlooks, 0);
  EXPECT_EQ(messages.str(), "");
  EXPECT_EQ(ImportProbabilities(dir.Path().string(), {(dir / "day2.txt").string()}, true, told).outlooks, 1);
  EXPECT_THAT(messages.str(), HasSubstr("day2.txt:27: WIND 0.90 area: point \"4010800\" is not eight digits"));
}

TEST(ImportProbabilities, RealProductsWithIntensityGroups) {
  const fs::path shared = test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << test::SharedDataAbsent();
  const fs::path outlooks = shared / "spc/products/outlooks";
  test::TempDir dir;
  Reporter reporter;
  const ProbabilityImportSummary s = ImportProbabilities(
      dir.Path().string(), {(outlooks / "PTSDY1_gh1156.txt").string(), (outlooks / "PTSDY3_CIG1.txt").string()}, true, reporter);
  EXPECT_EQ(s.outlooks, 2);
  EXPECT_EQ(s.sections, 4);
  // Read off the products: PTSDY1_gh1156.txt, issued 0848 AM CDT (0748 CST), valid 141630Z
  // (1030 CST on 14 March 2025), has 8 tornado, 4 hail and 5 wind areas; PTSDY3_CIG1.txt,
  // issued 0127 PM CST 3 March 2026 for day 3 from 051200Z (0600 CST on 5 March), has three
  // any-severe areas.
  EXPECT_EQ(s.areas, 8 + 4 + 5 + 3);
  std::vector<std::string> headers;
  for (const std::string& line : SplitLines(test::ReadFile(dir / "PRB2025") + test::ReadFile(dir / "PRB2026"))) {
    if (!line.empty() && line[0] == ' ') headers.push_back(line.substr(26));
  }
  const std::vector<std::string> levels = {"TORN 0.02", "TORN 0.05", "TORN 0.10", "TORN 0.15", "TORN 0.30", "TORN CIG1",
                                           "TORN CIG2", "TORN CIG3", "HAIL 0.05", "HAIL 0.15", "HAIL 0.30", "HAIL CIG1",
                                           "WIND 0.05", "WIND 0.15", "WIND 0.30", "WIND 0.45", "WIND CIG1", "SVR  0.05",
                                           "SVR  0.15", "SVR  CIG1"};
  EXPECT_EQ(headers, levels);
  const std::string y2025 = test::ReadFile(dir / "PRB2025");
  EXPECT_THAT(y2025, HasSubstr("     1 25 03 14 0748 1030 TORN CIG3\r\n3156 09018 3226 09033 3299 08999"));
  EXPECT_THAT(test::ReadFile(dir / "PRB2026"), HasSubstr("     3 26 03 05 1327 0600 SVR  CIG1\r\n3420 09907 3275 09974"));
}

TEST(ImportOutlooks, CategoricalFilesAreAsBeforeTheProbabilities) {
  // The digest of every ACS file that all real products give with --all-days, recorded with
  // the importer before it read the probabilistic sections: the categorical files keep every byte.
  const fs::path shared = test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << test::SharedDataAbsent();
  test::TempDir dir;
  std::vector<std::string> inputs;
  for (const auto& entry : fs::directory_iterator(shared / "spc/products/outlooks")) inputs.push_back(entry.path().string());
  std::sort(inputs.begin(), inputs.end());
  Reporter reporter;
  ImportOutlooks(dir.Path().string(), inputs, true, reporter);
  ImportProbabilities(dir.Path().string(), inputs, true, reporter);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("ACS", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& name : names) all += test::ReadFile(dir / name);
  EXPECT_EQ(names.size(), 22U);
  EXPECT_EQ(test::Sha256Hex(all), "72cc5544af1fcb70d8281f5cc985dde544074ecd6afef6dc4aa56ada60c5e8d3");
}

}  // namespace
}  // namespace sm::importer
