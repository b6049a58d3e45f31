// SPDX-License-Identifier: MIT
// The image viewer: command line, list files, stepping, print palette, slide show, failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/plane_files.hpp"
#include "mapshow/mapshow.hpp"
#include "platform/clock.hpp"
#include "platform/diagnostics.hpp"
#include "platform/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/options.hpp"
#include "platform/screen.hpp"
#include "support/test_support.hpp"

namespace sm::mapshow {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// What the PNG shows of the default and the print palette (6-bit values scaled to 8 bits).
struct Rgb {
  int red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << '(' << c.red << ',' << c.green << ',' << c.blue << ')';
}
constexpr Rgb kDefaultRed{170, 0, 0};       // colour 4
constexpr Rgb kDefaultGreen{0, 170, 0};     // colour 2
constexpr Rgb kDefaultBlue{0, 0, 170};      // colour 1
constexpr Rgb kDefaultDarkGrey{85, 85, 85};  // colour 8
constexpr Rgb kDefaultYellow{255, 255, 85};  // colour 14
constexpr Rgb kPrintWhite{255, 255, 255};    // colours 1-15 but 8 under the print palette
constexpr Rgb kPrintGreen{0, 255, 0};        // colour 8 under the print palette
constexpr Rgb kBlack{0, 0, 0};

// The sample images: dark grey (colour 8) everywhere, a marker block at the top left in the
// image's own colour, and yellow on the pixel rows of text row 60 that the viewer must keep.
struct SampleImage {
  const char* name;
  int colour;
};
constexpr SampleImage kOne{"ONE", 4}, kTwo{"TWO", 2}, kThree{"THREE", 1};
constexpr int kMarkerX = 50, kMarkerY = 50, kBackgroundX = 400, kBackgroundY = 300;
constexpr int kStatusRowTop = 472;  // text row 60: pixel rows 472-479

void SaveSample(const fs::path& directory, const SampleImage& image) {
  platform::Screen screen;
  for (int y = 0; y < platform::Screen::kHeight; ++y) {
    for (int x = 0; x < platform::Screen::kWidth; ++x) {
      screen.SetPixel(x, y, y >= kStatusRowTop ? 14 : x < 100 && y < 100 ? image.colour : 8);
    }
  }
  platform::Diagnostics diag("test");
  ASSERT_TRUE(common::SaveImage(screen, (directory / image.name).string(), diag));
}

// An installation in a temporary directory: stormap.cfg naming "maps\" (written in lower
// case and with a backslash) as the image directory, and the three sample images in it.
class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(m_dir / "stormap.cfg", "data\\\ngrids\\\nmaps\\\n");
    fs::create_directories(m_dir / "maps");
    for (const SampleImage& image : {kOne, kTwo, kThree}) SaveSample(m_dir / "maps", image);
    test::WriteFile(m_dir / "three.iti", "ONE\r\ntwo\r\nThree\r\n");
  }

  // Runs the viewer headless with a key script; the final screen goes to final.png.
  test::RunResult Run(const std::string& keys, const std::vector<std::string>& commandLine) {
    std::vector<std::string> args = {"--no-window", "--png", (m_dir / "final.png").string()};
    if (!keys.empty()) {
      args.push_back("--keys");
      args.push_back(keys);
    }
    args.insert(args.end(), commandLine.begin(), commandLine.end());
    return test::RunProgram(SM_MAPSHOW_EXE, args, m_dir.Path());
  }

  // The colour of a pixel of the final PNG.
  Rgb FinalPixel(int x, int y) {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    if (!test::ReadPngRgb(m_dir / "final.png", width, height, rgb) || width != 640 || height != 480) {
      ADD_FAILURE() << "no 640 x 480 final.png";
      return {-1, -1, -1};
    }
    const std::size_t at = (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
  }

  test::TempDir m_dir;
};

// Stepping through a list of three and the print palette toggle, seen in the final picture:
// the marker block tells the image, the background tells the palette.
TEST_F(Viewer, SteppingAndPrintPalette) {
  struct Case {
    const char* keys;
    Rgb marker;
    Rgb background;
  };
  const Case kCases[] = {
      {"", kDefaultRed, kDefaultDarkGrey},                        // the first image, then Esc (input ended)
      {"{UP}", kDefaultGreen, kDefaultDarkGrey},                  // the second
      {"{UP}{UP}", kDefaultBlue, kDefaultDarkGrey},               // the third
      {"{UP}{UP}{UP}", kDefaultRed, kDefaultDarkGrey},            // Up from the third: the first
      {"{DOWN}", kDefaultBlue, kDefaultDarkGrey},                 // Down from the first: the third
      {"{DOWN}{DOWN}{DOWN}{DOWN}", kDefaultBlue, kDefaultDarkGrey},
      {"P", kPrintWhite, kPrintGreen},                            // print palette on
      {"p", kPrintWhite, kPrintGreen},                            // lower case too
      {"PP", kDefaultRed, kDefaultDarkGrey},                      // P twice: default again
      {"P{UP}", kPrintWhite, kPrintGreen},                        // the palette survives a change of image
      {"P{UP}P", kPrintWhite, kPrintGreen},                       // ... and the toggle starts from off
      {"P{UP}PP", kDefaultGreen, kDefaultDarkGrey},
      {"x{UP}P", kDefaultRed, kDefaultDarkGrey},                  // any other key ends at once
      {"{F1}P", kDefaultRed, kDefaultDarkGrey},
      {"{ENTER}{UP}", kDefaultRed, kDefaultDarkGrey},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("keys ") + c.keys);
    const test::RunResult result = Run(c.keys, {"three"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FinalPixel(kMarkerX, kMarkerY), c.marker);
    EXPECT_EQ(FinalPixel(kBackgroundX, kBackgroundY), c.background);
  }
}

// The viewer shows the images as saved, text row 60 included (stormap's loading blanks it).
TEST_F(Viewer, KeepsTheStatusRow) {
  const test::RunResult result = Run("", {"SGL=ONE"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(FinalPixel(3, 475), kDefaultYellow);
  EXPECT_EQ(FinalPixel(kMarkerX, kMarkerY), kDefaultRed);
}

// SGL= shows the one image whatever else is on the line: LOOP is ignored, no list is read,
// the arrow keys keep the image, P still toggles.
TEST_F(Viewer, SingleImage) {
  struct Case {
    const char* keys;
    std::vector<std::string> commandLine;
    Rgb marker;
    Rgb background;
  };
  const Case kCases[] = {
      {"", {"SGL=TWO", "LOOP"}, kDefaultGreen, kDefaultDarkGrey},
      {"{UP}{DOWN}", {"nolist", "sgl=three"}, kDefaultBlue, kDefaultDarkGrey},
      {"{UP}P", {"SGL=TWO", "LOOP"}, kPrintWhite, kPrintGreen},
      {"P{DOWN}P", {"SGL=TWO"}, kDefaultGreen, kDefaultDarkGrey},
      {"", {"SGL=THREE456789"}, kDefaultBlue, kDefaultDarkGrey},  // cut after 8 characters
  };
  // A file named after the first 8 characters, to be shown for the over-long name.
  SaveSample(m_dir / "maps", {"THREE456", 1});
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("keys ") + c.keys + " line " + c.commandLine[0]);
    const test::RunResult result = Run(c.keys, c.commandLine);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FinalPixel(kMarkerX, kMarkerY), c.marker);
    EXPECT_EQ(FinalPixel(kBackgroundX, kBackgroundY), c.background);
  }
}

// With --dwell 0 the slide show is as it always was: it reads one key after each image and
// ends on Esc after the image shown; a key that comes during the pause after a pass ends the
// pause and counts as the key read after the next image. Other keys, P included, are
// dropped; the palette is left as it is. With the default dwell, a key ends an image's wait
// and a key that ends the pause is dropped before the next image waits as any other.
TEST_F(Viewer, SlideShow) {
  struct Case {
    const char* dwell;
    const char* keys;
    Rgb marker;
  };
  const Case kCases[] = {
      {"0", "{ESC}", kDefaultRed},           // Esc after the first image
      {"0", "", kDefaultRed},                // input ended: Esc after the first image
      {"0", "ab{ESC}", kDefaultBlue},        // after the third
      {"0", "Pq", kDefaultBlue},             // P does nothing in the show
      {"0", "abc{ESC}", kDefaultRed},        // Esc in the pause: after the first of the next pass
      {"0", "abcd{ESC}", kDefaultGreen},     // 'd' ends the pause and is dropped after the first
      {"0", "abcdefg{ESC}", kDefaultGreen},  // two full passes
      {"1", "{ESC}", kDefaultRed},
      {"1", "", kDefaultRed},
      {"1", "ab{ESC}", kDefaultBlue},        // each key ends one image's wait
      {"1", "abc{ESC}", kDefaultRed},        // Esc in the pause: after the first of the next pass
      {"1", "abcd{ESC}", kDefaultRed},       // 'd' ends the pause; the first image waits again
      {"1", "abcde{ESC}", kDefaultGreen},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("dwell ") + c.dwell + " keys " + c.keys);
    const test::RunResult result = Run(c.keys, {"--dwell", c.dwell, "THREE", "LOOP"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FinalPixel(kMarkerX, kMarkerY), c.marker);
    EXPECT_EQ(FinalPixel(kBackgroundX, kBackgroundY), kDefaultDarkGrey);
  }
}

// A clock that moves only when the keyboard waits.
class FakeClock final : public platform::Clock {
 public:
  double Seconds() override { return now; }
  double now = 0;
};

// Keys that come at set moments of the fake clock. Every poll notes which sample image is on
// the screen (by its marker colour), so the test sees when each image appeared.
class TimedKeys final : public platform::KeySource {
 public:
  struct Key {
    double at;
    std::string key;
  };
  struct Shown {
    double at;
    int colour;
    friend bool operator==(const Shown&, const Shown&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Shown& s) {
      return out << "colour " << s.colour << " at " << s.at << " s";
    }
  };
  TimedKeys(FakeClock& clock, const platform::Screen& screen, std::vector<Key> keys)
      : m_clock(clock), m_screen(screen), m_keys(std::move(keys)) {}

  // Notes the image on the screen now, if it is another than the one noted last.
  void NoteScreen() {
    const int colour = m_screen.Pixel(kMarkerX, kMarkerY);
    if (shown.empty() || shown.back().colour != colour) shown.push_back({m_clock.now, colour});
  }

  std::string ReadKey() override {
    NoteScreen();
    if (++m_polls > kMostPolls) return platform::kKeyEsc;  // a show that never ends fails below
    if (m_next < m_keys.size() && m_keys[m_next].at <= m_clock.now) return m_keys[m_next++].key;
    return {};
  }
  // Time passes until the wait is over or the next key comes, whichever is first.
  void WaitForKey(double seconds) override {
    double until = m_clock.now + seconds;
    if (m_next < m_keys.size() && m_keys[m_next].at < until) until = m_keys[m_next].at;
    if (until > m_clock.now) m_clock.now = until;
  }
  [[nodiscard]] bool AllKeysRead() const noexcept { return m_next == m_keys.size() && m_polls <= kMostPolls; }

  std::vector<Shown> shown;

 private:
  static constexpr int kMostPolls = 10000;
  FakeClock& m_clock;
  const platform::Screen& m_screen;
  std::vector<Key> m_keys;
  std::size_t m_next = 0;
  int m_polls = 0;
};

// The order and the moments at which the slide show shows its images: each for the dwell
// time, a key ending an image's wait or the pause after a pass, Esc ending the show.
TEST_F(Viewer, SlideShowDwellTiming) {
  using Shown = TimedKeys::Shown;
  constexpr int kRed = 4, kGreen = 2, kBlue = 1;  // ONE, TWO, THREE
  struct Case {
    const char* what;
    double dwell;
    std::vector<TimedKeys::Key> keys;
    std::vector<Shown> shown;
  };
  const std::string esc = platform::kKeyEsc;
  const Case kCases[] = {
      {"one second each, two seconds after a pass", 1.0, {{6.5, esc}},
       {{0, kRed}, {1, kGreen}, {2, kBlue}, {5, kRed}, {6, kGreen}}},
      {"a key ends an image's wait", 1.0, {{0.25, "x"}, {1.5, esc}}, {{0, kRed}, {0.25, kGreen}, {1.25, kBlue}}},
      {"a key ends the pause and is dropped", 1.0, {{3.5, "x"}, {4.0, esc}},
       {{0, kRed}, {1, kGreen}, {2, kBlue}, {3.5, kRed}}},
      {"Esc in the pause ends after the next image", 1.0, {{4.0, esc}},
       {{0, kRed}, {1, kGreen}, {2, kBlue}, {4, kRed}}},
      {"a longer dwell", 2.5, {{6.0, esc}}, {{0, kRed}, {2.5, kGreen}, {5, kBlue}}},
      {"dwell 0: only the pause waits", 0.0, {{2.5, esc}},
       {{0, kRed}, {0, kGreen}, {0, kBlue}, {2, kRed}, {2, kGreen}, {2, kBlue}, {2.5, kRed}}},
  };
  test::ScopedWorkingDirectory inside(m_dir.Path());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    platform::PlatformOptions options;
    options.window = platform::WindowMode::Never;
    options.png = (m_dir / "final.png").string();
    std::ostringstream errors;
    platform::Machine machine("mapshow", options, &errors);
    FakeClock clock;
    auto keys = std::make_unique<TimedKeys>(clock, machine.screen, c.keys);
    TimedKeys& timed = *keys;
    machine.SetKeys(std::move(keys));
    machine.SetClock(clock);
    ViewerState state;
    state.imageDirectory = "maps/";
    ReadViewerCommandLine("three loop", state);
    ReadImageList(state, machine.diag);
    EXPECT_EQ(RunViewer(state, machine, c.dwell), kExitNormal);
    timed.NoteScreen();  // the image the show ended on
    EXPECT_TRUE(timed.AllKeysRead());
    EXPECT_EQ(timed.shown, c.shown);
  }
}

// An empty list shows nothing and must not fail: the arrow keys do nothing, another key
// ends; an empty slide show ends on Esc (here when the key script is used up).
TEST_F(Viewer, EmptyList) {
  test::WriteFile(m_dir / "EMPTY.ITI", "\r\n  \r\n");
  for (const std::vector<std::string>& line : {std::vector<std::string>{"EMPTY"}, {"EMPTY", "LOOP"}}) {
    SCOPED_TRACE(line.size() == 1 ? "stepping" : "slide show");
    const test::RunResult result = Run("{UP}{DOWN}P", line);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FinalPixel(kMarkerX, kMarkerY), kBlack);
  }
}

// List files: items end at commas and line ends, quoted names may hold commas, blanks around
// names and empty items are passed over; names after the 100th are ignored with a note.
TEST_F(Viewer, ListFiles) {
  SaveSample(m_dir / "maps", {"A,B", 14});
  test::WriteFile(m_dir / "mixed.iti", "  one , \"A,B\"\n\nthree,\n");
  struct Case {
    const char* keys;
    Rgb marker;
  };
  const Case kCases[] = {{"{UP}", kDefaultYellow}, {"{UP}{UP}", kDefaultBlue}, {"{DOWN}", kDefaultBlue},
                         {"{UP}{UP}{UP}", kDefaultRed}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("keys ") + c.keys);
    const test::RunResult result = Run(c.keys, {"MIXED"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FinalPixel(kMarkerX, kMarkerY), c.marker);
  }

  // 105 names: the 100th is TWO, the five after it name no image and are never reached.
  std::string names;
  for (int i = 1; i <= 105; ++i) names += i < 100 ? "ONE\n" : i == 100 ? "TWO\n" : "MISSING\n";
  test::WriteFile(m_dir / "long.iti", names);
  const test::RunResult result = Run("{DOWN}", {"long"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(FinalPixel(kMarkerX, kMarkerY), kDefaultGreen);
  EXPECT_THAT(result.err, HasSubstr("long.iti: more than 100 image names; the 5 after the 100th are ignored"));
  // One name too many is told as one.
  names.resize(names.size() - 4 * std::string("MISSING\n").size());
  test::WriteFile(m_dir / "long.iti", names);
  EXPECT_THAT(Run("{DOWN}", {"long"}).err,
              HasSubstr("long.iti: more than 100 image names; the 1 after the 100th is ignored\n"));
}

// The list file: a first word holding a '/' is its path, whole and as typed (".ITI" added
// unless it ends so); a bare name is looked for where the viewer was started, then in the
// installation.
TEST_F(Viewer, ListFileByPathOrName) {
  test::WriteFile(m_dir / "lists" / "StormDays.iti", "two\n");
  test::WriteFile(m_dir / "lists" / "LOOPS.ITI", "three\n");
  struct Case {
    std::vector<std::string> commandLine;
    Rgb marker;
  };
  const Case kCases[] = {
      {{(m_dir / "lists" / "StormDays.iti").string()}, kDefaultGreen},
      {{"lists/StormDays"}, kDefaultGreen},
      {{"./lists/StormDays.ITI"}, kDefaultGreen},
      {{"lists/LOOPS"}, kDefaultBlue},  // LOOP inside the path is no slide show
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.commandLine[0]);
    const test::RunResult result = Run("", c.commandLine);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FinalPixel(kMarkerX, kMarkerY), c.marker);
  }
  const test::RunResult missing = Run("", {"lists/Nothing"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_THAT(missing.err, HasSubstr("mapshow: " + (m_dir / "lists" / "Nothing.ITI").string() + ": No such file or directory"));

  // From another directory with --dir: that directory's list first, else the installation's.
  test::TempDir elsewhere;
  test::WriteFile(elsewhere / "three.iti", "TWO\n");
  for (const auto& [name, marker] : {std::pair{"three", kDefaultGreen}, {"StormDay", kDefaultRed}}) {
    SCOPED_TRACE(name);
    if (std::string(name) == "StormDay") test::WriteFile(m_dir / "STORMDAY.ITI", "ONE\n");
    const test::RunResult result = test::RunProgram(
        SM_MAPSHOW_EXE, {"--no-window", "--dir", m_dir.Path().string(), "--png", (m_dir / "final.png").string(), name},
        elsewhere.Path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FinalPixel(kMarkerX, kMarkerY), marker);
  }
}

// Every failure ends the viewer with one line naming the file and the reason, status 1.
TEST_F(Viewer, Failures) {
  test::WriteFile(m_dir / "gap.iti", "ONE\nNOPE\nTWO\n");
  test::WriteFile(m_dir / "maps" / "BAD.BP0", std::string(7 + 38400, '\0'));
  for (const char* plane : {"BAD.BP1", "BAD.BP2", "BAD.BP3"}) {
    test::WriteFile(m_dir / "maps" / plane, test::ReadFile(m_dir / "maps" / "ONE.BP0"));
  }
  struct Case {
    const char* keys;
    std::vector<std::string> commandLine;
    const char* message;
  };
  const Case kCases[] = {
      {"", {"NOSUCH"}, "mapshow: NOSUCH.ITI: No such file or directory\n"},
      {"", {"SGL=NOPE"}, "mapshow: maps/NOPE.BP0: No such file or directory\n"},
      {"{UP}", {"GAP"}, "mapshow: maps/NOPE.BP0: No such file or directory\n"},
      {"{DOWN}{DOWN}", {"GAP"}, "mapshow: maps/NOPE.BP0: No such file or directory\n"},
      {"a", {"GAP", "LOOP"}, "mapshow: maps/NOPE.BP0: No such file or directory\n"},
      {"", {"SGL=BAD"}, "mapshow: maps/BAD.BP0: not a plane file (first byte is not FD hex)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("keys ") + c.keys + " line " + c.commandLine[0]);
    fs::remove(m_dir / "final.png");
    const test::RunResult result = Run(c.keys, c.commandLine);
    EXPECT_EQ(result.exitCode, 1);
    // The failure is all that is told and all that happens: no picture of the screen it left.
    EXPECT_EQ(result.err, c.message);
    EXPECT_FALSE(fs::exists(m_dir / "final.png"));
  }
  // Without --png, no MAPSHOW.PNG either.
  const test::RunResult bare = test::RunProgram(SM_MAPSHOW_EXE, {"--no-window", "SGL=NOPE"}, m_dir.Path());
  EXPECT_EQ(bare.exitCode, 1);
  EXPECT_EQ(bare.err, "mapshow: maps/NOPE.BP0: No such file or directory\n");
  EXPECT_FALSE(fs::exists(m_dir / "MAPSHOW.PNG"));
  // A list item that is reached only later does no harm before.
  const test::RunResult early = Run("", {"GAP"});
  EXPECT_EQ(early.exitCode, 0) << early.err;
  EXPECT_THAT(early.err, Not(HasSubstr("NOPE")));
}

TEST_F(Viewer, ConfigurationFailures) {
  struct Case {
    const char* configuration;  // nullptr: no file
    const char* message;
  };
  const Case kCases[] = {
      {nullptr, "mapshow: stormap.cfg: No such file or directory\n"},
      {"data\\\ngrids\\\n", "mapshow: stormap.cfg: 2 lines; the viewer needs three"},
      {"", "mapshow: stormap.cfg: 0 lines; the viewer needs three"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.configuration == nullptr ? "no file" : c.configuration);
    fs::remove(m_dir / "stormap.cfg");
    if (c.configuration != nullptr) test::WriteFile(m_dir / "stormap.cfg", c.configuration);
    const test::RunResult result = Run("", {"SGL=ONE"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
  // An empty third line is the working directory.
  test::WriteFile(m_dir / "stormap.cfg", "a\nb\n\n");
  fs::copy(m_dir / "maps", m_dir.Path(), fs::copy_options::recursive);
  const test::RunResult result = Run("", {"SGL=THREE"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(FinalPixel(kMarkerX, kMarkerY), kDefaultBlue);
}

TEST_F(Viewer, UsageErrors) {
  const test::RunResult noLine = Run("", {});
  EXPECT_EQ(noLine.exitCode, 2);
  EXPECT_THAT(noLine.err, HasSubstr("no image list or SGL= image named"));
  EXPECT_THAT(noLine.err, HasSubstr("Usage: mapshow"));

  const test::RunResult badOption = test::RunProgram(SM_MAPSHOW_EXE, {"--bogus", "three"}, m_dir.Path());
  EXPECT_EQ(badOption.exitCode, 2);

  // The dwell's range in whole seconds, as the help gives it.
  for (const char* dwell : {"99999", "-1"}) {
    const test::RunResult badDwell = test::RunProgram(SM_MAPSHOW_EXE, {"--dwell", dwell, "three", "LOOP"}, m_dir.Path());
    EXPECT_EQ(badDwell.exitCode, 2);
    EXPECT_THAT(badDwell.err, HasSubstr(std::string("--dwell: Value ") + dwell + " not in range 0 to 86400"));
  }
  const test::RunResult badKeys = Run("{NOPE}", {"three"});
  EXPECT_EQ(badKeys.exitCode, 2);
  EXPECT_THAT(badKeys.err, HasSubstr("{NOPE}"));

  const test::RunResult help = test::RunProgram(SM_MAPSHOW_EXE, {"--help"}, m_dir.Path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_THAT(help.out, HasSubstr("--keys"));
  EXPECT_THAT(help.out, HasSubstr("SGL=IMAGE"));
}

// A run without --png and without a window leaves MAPSHOW.PNG in the working directory.
TEST_F(Viewer, DefaultPicture) {
  const test::RunResult result = test::RunProgram(SM_MAPSHOW_EXE, {"--no-window", "--keys", "{UP}", "three"}, m_dir.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.err, HasSubstr("MAPSHOW.PNG"));
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(test::ReadPngRgb(m_dir / "MAPSHOW.PNG", width, height, rgb));
  EXPECT_EQ((Rgb{rgb[(50 * 640 + 50) * 3], rgb[(50 * 640 + 50) * 3 + 1], rgb[(50 * 640 + 50) * 3 + 2]}), kDefaultGreen);
}

// The command line read in place: SGL= and its name, the list name, LOOP.
TEST(ReadViewerCommandLine, Modes) {
  struct Case {
    const char* text;
    float singleImage;
    const char* singleImageName;
    const char* listName;
    float loopShow;
  };
  const Case kCases[] = {
      {"storms", 0, "", "STORMS.ITI", -1},
      {"  storms loop  ", 0, "", "STORMS.ITI", 1},
      {"STORMSXYZ LOOP", 0, "", "STORMSXY.ITI", 1},
      {"a b", 0, "", "A.ITI", -1},
      {"loopy", 0, "", "LOOPY.ITI", 1},
      {"sgl=abc loop", 1, "IMG\\ABC", "", 0},
      {"LOOP SGL=ABCDEFGHIJ", 1, "IMG\\ABCDEFGH", "", 0},
      {"x sgl=ab cd", 1, "IMG\\AB", "", 0},
      {"SGL=", 1, "IMG\\", "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    ViewerState state;
    state.imageDirectory = "IMG\\";
    ReadViewerCommandLine(c.text, state);
    EXPECT_EQ(state.singleImage, c.singleImage);
    EXPECT_EQ(state.singleImageName, c.singleImageName);
    EXPECT_EQ(state.imageList[0], c.listName);
    EXPECT_EQ(state.loopShow, c.loopShow);
  }
}

}  // namespace
}  // namespace sm::mapshow
