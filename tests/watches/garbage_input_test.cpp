// SPDX-License-Identifier: MIT
// Both passes over files of arbitrary bytes and extreme fields: they end, copy what they
// select whole, and never crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "common/run_settings.hpp"
#include "platform/machine.hpp"
#include "support/test_support.hpp"
#include "watches/watch_fixtures.hpp"
#include "watches/watch_pass.hpp"

namespace sm::watches {
namespace {

// A fixed pseudo-random byte sequence (64-bit linear congruential generator), so every run
// reads the same files.
std::string Bytes(std::uint64_t seed, std::size_t size, std::string_view alphabet) {
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    out += alphabet[static_cast<std::size_t>(seed >> 33) % alphabet.size()];
  }
  return out;
}

platform::PlatformOptions Headless() {
  platform::PlatformOptions options;
  options.window = platform::WindowMode::Never;
  return options;
}

TEST(GarbageInput, BothPassesEndOnAnyBytes) {
  // Digits, blanks, signs, line ends and 9s, so that many lines look like records, headers
  // and closing marks; then any byte at all.
  const std::string kRecordLike(" 0123456789999999-+.E\n\n\r\t ");
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::string files[] = {Bytes(1, 200000, kRecordLike), Bytes(2, 200000, all), std::string(100000, ' '),
                               std::string(100000, '9'), "\n\n\n", ""};
  for (std::size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE("file " + std::to_string(i));
    sm::test::TempDir dir;
    sm::test::ScopedWorkingDirectory cwd(dir.Path());
    sm::test::WriteFile(dir / "WW1990", files[i]);
    sm::test::WriteFile(dir / "ACS1990", files[i]);
    std::ostringstream errors;
    platform::Machine machine("stormap", Headless(), &errors);
    const map::Projection projection = test::TestProjection();
    common::RunSettings s = test::Period("010190 0000", "123190 2359");
    s.outlookTime = 0;
    // A whole year and outlook time 0, so that many of the record-like lines are selected,
    // copied and drawn.
    RunOutlookPass(s, projection, machine);
    RunWatchPass(s, projection, machine);
    EXPECT_TRUE(std::filesystem::exists(dir / "CUROTLK.TXT"));
    EXPECT_TRUE(std::filesystem::exists(dir / "CURWATCH.TXT"));
    // The only failures are lines longer than any line of the two files' kinds, where reading
    // stops; each is reported once.
    std::size_t overlong = 0;
    for (std::size_t at = errors.str().find("characters, which no line of this file's kind is"); at != std::string::npos;
         at = errors.str().find("characters, which no line of this file's kind is", at + 1)) {
      ++overlong;
    }
    EXPECT_EQ(static_cast<std::size_t>(machine.diag.SkipCount()), overlong) << errors.str();
  }
}

TEST(GarbageInput, ExtremeWatchFieldsAreDrawnClipped) {
  sm::test::TempDir dir;
  sm::test::ScopedWorkingDirectory cwd(dir.Path());
  const std::string lines[] = {
      test::WatchLine({.lat1 = "-9000", .lon1 = "99999", .lat2 = "9000", .lon2 = "-9999", .halfWidth = "999"}),
      test::WatchLine({.lat1 = "9999", .lon1 = "00000", .lat2 = "9999", .lon2 = "00000", .orientation = "1"}),
      test::WatchLine({.lat1 = "1E38", .lon1 = "1E38", .lat2 = "-1E38", .lon2 = "1D38", .orientation = "2",
                       .halfWidth = "1E9"}),
  };
  std::string file;
  for (const std::string& line : lines) file += line + "\n";
  sm::test::WriteFile(dir / "WW1990", file);
  std::ostringstream errors;
  platform::Machine machine("stormap", Headless(), &errors);
  machine.screen.SetClip(1, 1, 639, 465);
  RunWatchPass(test::Period("041090 1200", "041290 1800"), test::TestProjection(), machine);
  EXPECT_EQ(sm::test::ReadFile(dir / "CURWATCH.TXT"), lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n");
  for (int x = 0; x < platform::Screen::kWidth; ++x) EXPECT_EQ(machine.screen.Pixel(x, 470), 0);
}

}  // namespace
}  // namespace sm::watches
