// SPDX-License-Identifier: MIT
// Whole runs of the stormap program in a temporary installation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.hpp"

namespace sm::stormap {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Runs the built stormap executable as a child process in a fresh temporary directory, then checks
// its exit status, its captured output and the files it left. SetUp writes the station list,
// projection parameters and configuration, and Run makes that directory the child's working
// directory, so a relative name such as map.png lands there. Tests of an incomplete installation
// delete a file after SetUp and before Run. The directory disappears with the fixture, so files
// must be examined inside the test body.
class StormapRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // OKC sits right after the table entry of the letter O (record 1117).
    test::WriteOkcInstallation(m_dir.Path());
  }
  test::RunResult Run(const std::vector<std::string>& args) {
    return test::RunProgram(SM_STORMAP_EXE, args, m_dir.Path());
  }
  test::TempDir m_dir;
};

TEST_F(StormapRun, DrawsTheMapAreaOutlineAndWritesThePng) {
  const auto result = Run({"--no-window", "--png", "map.png", "--keys", "x", "052090 1200 052190 1200 OKC 1"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(test::ReadPngRgb(m_dir / "map.png", w, h, rgb)) << result.err;
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  // Rows are packed, 640 pixels of three bytes each: (639,465) starts at byte (465 * 640 + 639) *
  // 3 = 894717. The two size assertions above keep these indexes inside the buffer.
  auto pixel = [&](int x, int y) { return &rgb[(static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 3]; };
  // The outline of the map area (1,1)-(639,465) in colour 8, dark grey 85/85/85.
  for (auto [x, y] : {std::pair{1, 1}, {639, 1}, {1, 465}, {639, 465}, {320, 1}, {320, 465}, {1, 200}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(pixel(x, y)[0], 85);
    EXPECT_EQ(pixel(x, y)[1], 85);
    EXPECT_EQ(pixel(x, y)[2], 85);
  }
  // One pixel outside the corner of the outline stays black, so an outline shifted up and left by
  // one would fail here.
  EXPECT_EQ(pixel(0, 0)[0], 0);
  EXPECT_THAT(result.err, HasSubstr("screen written to"));
  // The reference latitude and longitude were written on the text screen first.
  EXPECT_THAT(result.out, HasSubstr(" 35.39  97.6 "));
}

TEST_F(StormapRun, UnknownStationEndsWithTheMessageAndNoPicture) {
  const auto result = Run({"--no-window", "--png", "map.png", "052090 1200 052190 1200 XYZ 1"});
  EXPECT_NE(result.exitCode, 0);
  EXPECT_THAT(result.out, HasSubstr("XYZ NOT FOUND IN MASTER LIST - PROGRAM ABORTED"));
  // Both the requested name and the default name are checked, so a picture written under either
  // one fails the test.
  EXPECT_FALSE(fs::exists(m_dir / "map.png"));
  EXPECT_FALSE(fs::exists(m_dir / "STORMAP.PNG"));
}

TEST_F(StormapRun, WithoutPngOptionThePictureGoesToStormapPng) {
  const auto result = Run({"--no-window", "052090 1200 052190 1200 OKC 1"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(fs::exists(m_dir / "STORMAP.PNG"));
  EXPECT_THAT(result.err, HasSubstr("STORMAP.PNG"));
}

TEST_F(StormapRun, UsageShortLinesAndBadOptions) {
  auto usage = Run({"help"});
  EXPECT_EQ(usage.exitCode, 0);
  EXPECT_THAT(usage.out, HasSubstr("ZEPH Database Display Program"));
  EXPECT_FALSE(fs::exists(m_dir / "STORMAP.PNG"));
  auto empty = Run({});
  EXPECT_THAT(empty.out, HasSubstr("<--Begin--> <---End--->"));
  auto tooShort = Run({"0520"});
  EXPECT_EQ(tooShort.exitCode, 0);
  EXPECT_EQ(tooShort.out, "");
  auto help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_THAT(help.out, HasSubstr("--printer"));
  EXPECT_THAT(help.out, HasSubstr("STORMAP mmddyy hhmm"));
  // The request after the option is one that other tests run successfully, so status 2 is down to
  // the unknown option alone.
  auto bad = Run({"--bogus", "052090 1200 052190 1200 OKC 1"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_THAT(bad.err, HasSubstr("--bogus"));
}

TEST_F(StormapRun, CentreFromXlatXlonNeedsNoStation) {
  // With no station list and an identifier that was never in it, the run can succeed only by
  // taking its centre from XLAT and XLON. Both are degrees and minutes: 3530 is 35 + 30/60 = 35.5.
  fs::remove(m_dir / "STANDARD.STN");
  const auto result = Run({"--no-window", "--png", "map.png", "052090 1200 052190 1200 ZZZ 1 XLAT=3530 XLON=09730"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(fs::exists(m_dir / "map.png"));
  // 09730 / 100 is 97.3 only to single precision, so the minutes come out a hair over 30.
  EXPECT_THAT(result.out, HasSubstr(" 35.5  97.50001 "));
}

TEST_F(StormapRun, MissingProjectionParametersStopBeforeTheScreen) {
  fs::remove(m_dir / "PCCARTO.DAT");
  const auto result = Run({"--no-window", "--png", "map.png", "052090 1200 052190 1200 OKC 1"});
  EXPECT_NE(result.exitCode, 0);
  EXPECT_THAT(result.err, HasSubstr("PCCARTO.DAT"));
  EXPECT_FALSE(fs::exists(m_dir / "map.png"));
}

TEST_F(StormapRun, LoadsTheWindowAndPdfLibrariesOnlyWhenWanted) {
  // The dynamic loader names every library it loads (LD_DEBUG=files).
  const std::vector<std::string> loaderLog = {"LD_DEBUG=files"};
  const auto headless = test::RunProgram(
      SM_STORMAP_EXE, {"--no-window", "--png", "map.png", "--printer", "print.raw", "052090 1200 052190 1200 OKC 1 PRINT"},
      m_dir.Path(), loaderLog);
  // Checked before the log is searched: a run that failed early might have loaded few libraries,
  // and the absence checks below would then prove nothing.
  ASSERT_EQ(headless.exitCode, 0) << headless.err;
  // The loader writes its log to standard error, so the captured err holds the library names next
  // to the program's own messages.
  for (const char* library : {"libstormap-window", "libSDL2", "libstormap-pdf", "libcairo", "libX11", "libfontconfig"}) {
    EXPECT_THAT(headless.err, Not(HasSubstr(library)));
  }
  // Differs from the first run only in the printer file name, print.pdf instead of print.raw, so
  // that name alone accounts for the PDF and cairo libraries being loaded.
  const auto printed = test::RunProgram(
      SM_STORMAP_EXE, {"--no-window", "--png", "map.png", "--printer", "print.pdf", "052090 1200 052190 1200 OKC 1 PRINT"},
      m_dir.Path(), loaderLog);
  ASSERT_EQ(printed.exitCode, 0) << printed.err;
  EXPECT_THAT(printed.err, HasSubstr("libstormap-pdf.so"));
  EXPECT_THAT(printed.err, HasSubstr("libcairo.so"));
  EXPECT_THAT(printed.err, Not(HasSubstr("libSDL2")));
  EXPECT_TRUE(fs::exists(m_dir / "print.pdf"));
}

}  // namespace
}  // namespace sm::stormap
