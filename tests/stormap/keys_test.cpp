// SPDX-License-Identifier: MIT
// Tests of the keys after plotting: which key runs which action, and when the loop ends.
#include "stormap/keys_after_plotting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/plane_files.hpp"
#include "common/run_settings.hpp"
#include "platform/machine.hpp"
#include "support/test_support.hpp"

namespace sm::stormap {
namespace {

using test::ReadFile;
using test::TempDir;

constexpr const char* kCommandLine = "052090 1200 052190 1200 ABC 1.5";
constexpr const char* kTotalsStart = "052090 1200 052190 1200 ABC 1.5\r\nTOT=";
constexpr const char* kStatisticsStart = "Page  1\r\n";

/// What one key loop left behind.
struct Outcome {
  std::string printed;  // the raw printer stream
  int screenPrints = 0;
  bool imageSaved = false;
  std::string attributes;
  std::string errors;
  platform::Palette paletteAfter;
};

Outcome RunKeys(const std::string& script) {
  TempDir dir;
  platform::PlatformOptions options;
  options.keys = script;
  options.printer = (dir / "out.prn").string();
  options.window = platform::WindowMode::Never;
  std::ostringstream errors;
  Outcome outcome;
  {
    platform::Machine machine("stormap", options, &errors);
    machine.screen.SetPixel(10, 10, 8);
    machine.screen.SetPixel(11, 10, 2);
    common::RunSettings settings;
    settings.commandLine = kCommandLine;
    settings.imageDirectory = (dir.Path() / "img").string() + "/";
    std::filesystem::create_directory(dir / "img");
    reports::StatisticsTable statistics{};
    statistics[1] = 3;
    WaitForKeys(settings, statistics, "PERIOD", machine);
    outcome.paletteAfter = machine.screen.GetPalette();
    machine.Finish();
  }
  outcome.printed = ReadFile(dir / "out.prn");
  while (std::filesystem::exists(dir / ("out.prn-" + std::to_string(outcome.screenPrints + 1) + ".png"))) {
    ++outcome.screenPrints;
  }
  if (outcome.screenPrints > 0) {
    // The screen print shows the print palette: colour 8 green, other colours white.
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    EXPECT_TRUE(test::ReadPngRgb(dir / "out.prn-1.png", width, height, rgb));
    const std::size_t at8 = (10u * 640u + 10u) * 3u, at2 = at8 + 3;
    EXPECT_EQ(std::vector<unsigned char>(rgb.begin() + at8, rgb.begin() + at8 + 3), (std::vector<unsigned char>{0, 255, 0}));
    EXPECT_EQ(std::vector<unsigned char>(rgb.begin() + at2, rgb.begin() + at2 + 3),
              (std::vector<unsigned char>{255, 255, 255}));
  }
  outcome.imageSaved = std::filesystem::exists(dir / "img" / "TEMP.BP0") && std::filesystem::exists(dir / "img" / "TEMP.BP3");
  outcome.attributes = ReadFile(dir / "img" / "TEMP.ATT");
  outcome.errors = errors.str();
  return outcome;
}

int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST(WaitForKeys, EachKeyRunsItsAction) {
  struct Case {
    const char* script;
    int totals;
    int statistics;
    int screenPrints;
    bool saved;
  };
  const Case kCases[] = {
      {"p", 1, 0, 1, false},     {"P", 1, 0, 1, false},    {"{F1}", 1, 0, 1, false}, {";", 1, 0, 1, false},
      {"s", 0, 1, 0, false},     {"S", 0, 1, 0, false},    {"{F2}", 0, 1, 0, false}, {"<", 0, 1, 0, false},
      {"m", 0, 0, 0, true},      {"M", 0, 0, 0, true},     {"{F4}", 0, 0, 0, true},  {">", 0, 0, 0, true},
      {"{F3}ps", 0, 0, 0, false}, {"{ESC}p", 0, 0, 0, false}, {"{ENTER}p", 0, 0, 0, false}, {"xp", 0, 0, 0, false},
      {"pps", 2, 1, 2, false},   {"spm{F1}q", 2, 1, 2, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    const Outcome o = RunKeys(c.script);
    EXPECT_EQ(Count(o.printed, kTotalsStart), c.totals);
    EXPECT_EQ(Count(o.printed, kStatisticsStart), c.statistics);
    EXPECT_EQ(o.screenPrints, c.screenPrints);
    EXPECT_EQ(o.imageSaved, c.saved);
    EXPECT_EQ(o.attributes, c.saved ? "052090 1200 052190 1200 ABC 1.5\r\nABC\r\n 1.5 \r\n" : "");
    EXPECT_EQ(o.paletteAfter, platform::DefaultPalette());
  }
}

TEST(WaitForKeys, TotalsComeBeforeTheScreenPrintOnTheSameLine) {
  const Outcome o = RunKeys("p");
  EXPECT_EQ(o.printed,
            "052090 1200 052190 1200 ABC 1.5\r\n"
            "TOT=     3          TORN=     0          HAIL=     0          WIND=     0\r\n"
            "FATALITIES=     0          INJURIES=     0          ");
  EXPECT_THAT(o.errors, testing::HasSubstr("out.prn"));
}

TEST(WaitForKeys, SavingTwiceLeavesOneTempImage) {
  TempDir dir;
  platform::PlatformOptions options;
  options.keys = "mm";
  options.window = platform::WindowMode::Never;
  platform::Machine machine("stormap", options);
  common::RunSettings settings;
  settings.commandLine = kCommandLine;
  settings.imageDirectory = dir.Path().string() + "/";
  reports::StatisticsTable statistics{};
  machine.screen.SetPixel(5, 5, 12);
  WaitForKeys(settings, statistics, "", machine);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"TEMP.ATT", "TEMP.BP0", "TEMP.BP1", "TEMP.BP2", "TEMP.BP3"}));
  platform::Screen loaded;
  ASSERT_TRUE(common::LoadPlanes(loaded, settings.imageDirectory + "TEMP").complete);
  EXPECT_EQ(loaded.Pixel(5, 5), 12);
}

}  // namespace
}  // namespace sm::stormap
