// SPDX-License-Identifier: MIT
// Tests of the map attribute file.
#include "map/map_attributes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "platform/diagnostics.hpp"
#include "support/test_support.hpp"

namespace sm::map {
namespace {

using test::ReadFile;
using test::TempDir;

TEST(WriteMapAttributes, ThreeLinesFromTheCommandLineColumns) {
  struct Case {
    const char* commandLine;
    const char* expected;
  };
  // Columns 25-27 hold the station, 29-31 the scale.
  const Case kCases[] = {
      {"052090 1200 052190 1200 ABC 1.5 FSCALE", "052090 1200 052190 1200 ABC 1.5 FSCALE\r\nABC\r\n 1.5 \r\n"},
      {"052090 1200 052190 1200 OKC 2", "052090 1200 052190 1200 OKC 2\r\nOKC\r\n 2 \r\n"},
      {"052090 1200 052190 1200 OKC .5 CNTY", "052090 1200 052190 1200 OKC .5 CNTY\r\nOKC\r\n .5 \r\n"},
      {"052090 1200 052190 1200 OKC 10 GRID=X", "052090 1200 052190 1200 OKC 10 GRID=X\r\nOKC\r\n 10 \r\n"},
      {"052090 1200 052190 1200 OK", "052090 1200 052190 1200 OK\r\nOK\r\n 0 \r\n"},
      {"0520", "0520\r\n\r\n 0 \r\n"},
  };
  TempDir dir;
  platform::Diagnostics diag("test");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.commandLine);
    // All cases write the same PROD.ATT, so the last two, shorter than those before them, would
    // show any bytes left over from an earlier case.
    WriteMapAttributes(c.commandLine, (dir / "PROD").string(), diag);
    EXPECT_EQ(ReadFile(dir / "PROD.ATT"), c.expected);
  }
}

TEST(ReadMapAttributes, GivesBackStationAndScale) {
  TempDir dir;
  platform::Diagnostics diag("test");
  WriteMapAttributes("052090 1200 052190 1200 ABC 10  MAPSAVE=X", (dir / "IMG").string(), diag);
  // Written as IMG but read as img: the file has to be found even where the file system tells
  // upper from lower case.
  const MapAttributes a = ReadMapAttributes((dir / "img").string(), diag);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.commandLine, "052090 1200 052190 1200 ABC 10  MAPSAVE=X");
  EXPECT_EQ(a.stationText, "ABC");
  // Columns 29-31 hold "10" and a blank, and the file line is " 10 "; reading keeps the leading
  // blank and drops the trailing one.
  EXPECT_EQ(a.scaleText, " 10");
  EXPECT_EQ(diag.SkipCount(), 0);
}

TEST(ReadMapAttributes, ReadsItemsAsTheFileHoldsThem) {
  struct Case {
    const char* contents;
    const char* station;
    const char* scale;
    bool ok;
  };
  const Case kCases[] = {
      {"A, B, C\r\n  XYZ\r\n .5 \r\n", "XYZ", " .5", true},  // line 1 whole, commas included
      {"line\nDEF\n3\n", "DEF", " 3", true},
      {"line\r\n\r\n 2 \r\n", "", " 2", true},
      {"only one line\r\n", "", " 0", false},
  };
  TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.contents);
    test::WriteFile(dir / "F.ATT", c.contents);
    std::ostringstream errors;
    // A new Diagnostics for each case keeps the skip count at 0 or 1 instead of adding up over the
    // loop.
    platform::Diagnostics diag("stormap", &errors);
    const MapAttributes a = ReadMapAttributes((dir / "F").string(), diag);
    EXPECT_EQ(a.stationText, c.station);
    EXPECT_EQ(a.scaleText, c.scale);
    EXPECT_EQ(a.ok, c.ok);
    EXPECT_EQ(diag.SkipCount(), c.ok ? 0 : 1);
  }
}

TEST(ReadMapAttributes, MissingFileGivesEmptyStationAndScaleZero) {
  TempDir dir;
  std::ostringstream errors;
  platform::Diagnostics diag("stormap", &errors);
  const MapAttributes a = ReadMapAttributes((dir / "NONE").string(), diag);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.stationText, "");
  // The same fallback as for a file cut short, so callers need ok to tell it from a stored scale
  // of 0.
  EXPECT_EQ(a.scaleText, " 0");
  EXPECT_THAT(errors.str(), testing::HasSubstr("NONE.ATT"));
}

TEST(WriteMapAttributes, ReplacesAnOlderLongerFileAndReportsAnUnwritableOne) {
  TempDir dir;
  // 500 bytes against the 45 written next: any part of the old text that survived would make the
  // comparison fail.
  test::WriteFile(dir / "OLD.ATT", std::string(500, 'x'));
  platform::Diagnostics diag("test");
  WriteMapAttributes("052090 1200 052190 1200 ABC 1.5", (dir / "OLD").string(), diag);
  EXPECT_EQ(ReadFile(dir / "OLD.ATT"), "052090 1200 052190 1200 ABC 1.5\r\nABC\r\n 1.5 \r\n");

  std::ostringstream errors;
  // Separate from the first Diagnostics, so the count of 1 below belongs to the failed write
  // alone.
  platform::Diagnostics failing("stormap", &errors);
  WriteMapAttributes("X", (dir / "no-such-dir" / "P").string(), failing);
  EXPECT_THAT(errors.str(), testing::HasSubstr("P.ATT"));
  EXPECT_EQ(failing.SkipCount(), 1);
}

}  // namespace
}  // namespace sm::map
