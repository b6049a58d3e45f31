// SPDX-License-Identifier: MIT
#include "common/text_reader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "common/configuration.hpp"
#include "platform/diagnostics.hpp"
#include "support/test_support.hpp"

namespace sm::common {
namespace {

using ::testing::HasSubstr;

// Checks that a line may end in CR LF, LF or a lone CR, and that a last line without an ending
// still counts.
TEST(TextReader, ReadsLinesEndingInCrLfOrLf) {
  test::TempDir dir;
  // After "three" the first CR ends that line, and the CR LF behind it ends an empty one, hence
  // the "" expected before "last".
  test::WriteFile(dir / "t.txt", "one\r\ntwo\nthree\r\r\nlast");
  TextReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open((dir / "T.TXT").string(), error)) << error;  // letter case ignored
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "", "last"}));
  EXPECT_TRUE(reader.AtEnd());
}

// Reads items and then numbers through one reader, so the second Open must also start afresh after
// the first file was read to its end.
TEST(TextReader, ReadsItemsAndNumbers) {
  test::TempDir dir;
  test::WriteFile(dir / "items.txt", "  alpha , beta\n\"a, quoted\" rest,next\n\nlast");
  TextReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open((dir / "items.txt").string(), error));
  std::vector<std::string> items;
  std::string item;
  while (reader.ReadItem(item)) items.push_back(item);
  // Quotes keep the comma inside an item, the text between the closing quote and the next comma is
  // dropped, and a blank line counts as an empty item.
  EXPECT_EQ(items, (std::vector<std::string>{"alpha", "beta", "a, quoted", "next", "", "last"}));

  test::WriteFile(dir / "numbers.txt", "35,97.5\r\n100\n 1 , 2\n\n-3E1 x");
  ASSERT_TRUE(reader.Open((dir / "numbers.txt").string(), error));
  std::vector<float> numbers;
  float value = 0;
  while (reader.ReadNumber(value)) numbers.push_back(value);
  // Unlike ReadItem, ReadNumber passes over the blank line. A blank also ends a number, so "-3E1
  // x" gives -30 and then 0 for the x.
  EXPECT_EQ(numbers, (std::vector<float>{35.f, 97.5f, 100.f, 1.f, 2.f, -30.f, 0.f}));
}

TEST(TextReader, MissingFileGivesReason) {
  TextReader reader;
  std::string error;
  EXPECT_FALSE(reader.Open("/nonexistent/dir/file.txt", error));
  EXPECT_THAT(error, HasSubstr("No such file"));
  float v = 1;
  // After a failed Open the reader acts like one at its end instead of needing a separate check.
  EXPECT_FALSE(reader.ReadNumber(v));
  EXPECT_TRUE(reader.AtEnd());
}

TEST(ReadConfiguration, UpperCasesTrimsAndCutsAtCommas) {
  test::TempDir dir;
  // ReadConfiguration is called without a path here, so the test has to run inside the directory
  // that holds the file.
  test::ScopedWorkingDirectory cwd(dir.Path());
  test::WriteFile(dir / "stormap.cfg", "  data/ \n\"grids/a,b/\"\nimages/,ignored\nfourth line\n");
  const Configuration config = ReadConfiguration();
  EXPECT_EQ(config.dataDirectory, "DATA/");
  EXPECT_EQ(config.gridDirectory, "GRIDS/A,B/");
  EXPECT_EQ(config.imageDirectory, "IMAGES/");
  // Reading stops after the three directories; the fourth line is not counted.
  EXPECT_EQ(config.linesRead, 3);
}

TEST(ReadConfiguration, ShortOrMissingFileLeavesFieldsEmpty) {
  test::TempDir dir;
  test::ScopedWorkingDirectory cwd(dir.Path());
  std::ostringstream errors;
  platform::Diagnostics diag("stormap", &errors);
  Configuration config = ReadConfiguration(&diag);
  EXPECT_FALSE(config.fileFound);
  EXPECT_THAT(errors.str(), HasSubstr("stormap.cfg"));
  // The upper-case name must be found too, and lines the file lacks leave their fields empty.
  test::WriteFile(dir / "STORMAP.CFG", "d/\r\n");
  config = ReadConfiguration();
  EXPECT_EQ(config.dataDirectory, "D/");
  EXPECT_EQ(config.gridDirectory, "");
  EXPECT_EQ(config.imageDirectory, "");
  EXPECT_EQ(config.linesRead, 1);
}

}  // namespace
}  // namespace sm::common
