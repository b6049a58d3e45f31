// SPDX-License-Identifier: MIT
// Both programs in real windows on a private X server: stormap draws a map and saves it with
// the M key, mapshow shows the saved image and switches the print palette, keys typed into
// the windows drive them, and screenshots of the windows are checked against the pictures
// that headless runs leave.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.hpp"
#include "support/xvfb_display.hpp"

namespace sm::mapshow {
namespace {

namespace fs = std::filesystem;

// Generous deadlines of waits that end as soon as what they wait for is there.
constexpr double kAppearSeconds = 60;  // a program starts and shows its window
constexpr double kShowSeconds = 60;    // the window shows what is expected
constexpr double kExitSeconds = 60;    // a program ends after its last key
constexpr int kScale = 2;              // 640 x 480 fits a 1280 x 1024 desktop twice

// The colour a displayed colour takes under the print palette: black stays, the dark grey
// of colour 8 turns green, every other colour white.
long UnderPrintPalette(long rgb) {
  if (rgb == 0x000000) return 0x000000;
  if (rgb == 0x555555) return 0x00FF00;
  return 0xFFFFFF;
}

// True when the screenshot shows the 640 x 480 picture scaled by kScale, each colour mapped.
bool ShowsScaled(const test::Picture& shot, const test::Picture& picture, const std::function<long(long)>& map) {
  if (shot.width != picture.width * kScale || shot.height != picture.height * kScale) return false;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (shot.At(x, y) != map(picture.At(x / kScale, y / kScale))) return false;
    }
  }
  return true;
}

long Same(long rgb) { return rgb; }

class WindowSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = test::MissingWindowTools(); !missing.empty()) {
      GTEST_SKIP() << "the window session needs " << missing;
    }
    m_x = std::make_unique<test::XvfbDisplay>();
    if (!m_x->Ok()) GTEST_SKIP() << "no X server for the window session: " << m_x->Reason();
    // A small installation: OKC, a projection, a base map of one box around Oklahoma.
    test::WriteFile(m_dir / "STANDARD.STN", test::StationFileWith("OKC", 72353, 3539, 9760));
    test::WriteFile(m_dir / "PCCARTO.DAT", "35,97.5\r\n100\r\n0,0\r\n0,0\r\n");
    test::WriteFile(m_dir / "PCMAP.DAT", "OKLAHOMA\n5\n37,103\n37,94.6\n33.6,94.6\n33.6,103\n37,103\nEND\n");
    test::WriteFile(m_dir / "stormap.cfg", "data\\\ngrids\\\nimages\\\n");
    fs::create_directories(m_dir / "data");
    fs::create_directories(m_dir / "images");
  }

  // Starts a program with a window on the private display (no --no-window: the display
  // alone opens it).
  std::unique_ptr<test::BackgroundProcess> Start(const std::string& exe, const std::vector<std::string>& args,
                                                 const std::string& log) {
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), args.begin(), args.end());
    // Libraries of the display keep memory until the end; that is not ours to report.
    return std::make_unique<test::BackgroundProcess>(
        argv, m_dir.Path(), test::EnvironmentWith({m_x->EnvironmentEntry(), "ASAN_OPTIONS=detect_leaks=0"}),
        m_dir / log);
  }

  // Types a key into the window.
  void Key(const std::string& window, const std::string& keysym) {
    const test::RunResult typed = test::RunXTool(*m_x, "xdotool", {"key", "--window", window, keysym});
    ASSERT_EQ(typed.exitCode, 0) << "key " << keysym << ": " << typed.err;
  }

  // Types the key that ends the program and returns the program's exit status (nullopt when
  // it does not end). The program may close its window on the key's press, before xdotool
  // has sent the release: xdotool then reports a failure and leaves the key held down, and
  // the server would repeat it into the next window that gets the focus. Once the program has
  // ended, the key is let go.
  std::optional<int> EndWith(const std::string& window, const std::string& keysym, test::BackgroundProcess& process) {
    test::RunXTool(*m_x, "xdotool", {"key", "--window", window, keysym});
    const std::optional<int> status = process.WaitForExit(kExitSeconds);
    const test::RunResult released = test::RunXTool(*m_x, "xdotool", {"keyup", keysym});
    EXPECT_EQ(released.exitCode, 0) << "keyup " << keysym << ": " << released.err;
    return status;
  }

  // Waits until the window shows the picture (colours mapped); keeps the screenshot under
  // the name, and a copy in $SM_SCREENSHOT_DIR when that is set, for a person to look at.
  bool Shows(const std::string& window, const test::Picture& picture, const std::function<long(long)>& map,
             const std::string& name) {
    test::Picture shot;
    const bool shown = test::WaitForPicture(*m_x, window, m_dir / name, shot, kShowSeconds,
                                            [&](const test::Picture& p) { return ShowsScaled(p, picture, map); });
    if (const char* keep = std::getenv("SM_SCREENSHOT_DIR"); keep != nullptr && *keep != '\0') {
      std::error_code ec;
      fs::copy_file(m_dir / name, fs::path(keep) / name, fs::copy_options::overwrite_existing, ec);
    }
    return shown;
  }

  std::string Log(const std::string& name) { return test::ReadFile(m_dir / name); }

  // Whether the program still runs, and what it wrote, for a failure message.
  std::string Status(test::BackgroundProcess& process, const std::string& log) {
    const std::optional<int> status = process.WaitForExit(0);
    return (status ? "ended with status " + std::to_string(*status) : std::string("still running")) + "; output: " +
           Log(log);
  }

  std::unique_ptr<test::XvfbDisplay> m_x;
  test::TempDir m_dir;
};

TEST_F(WindowSession, StormapMapSavedAndShownByMapshow) {
  const std::vector<std::string> commandLine = {"052090", "1200", "052190", "1200", "OKC", "5"};

  // The picture the map must show, from a headless run.
  std::vector<std::string> headless = {"--no-window", "--png", (m_dir / "reference.png").string(), "--keys", "x"};
  headless.insert(headless.end(), commandLine.begin(), commandLine.end());
  const test::RunResult reference = test::RunProgram(SM_STORMAP_EXE, headless, m_dir.Path());
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  test::Picture map;
  ASSERT_TRUE(test::ReadPngRgb(m_dir / "reference.png", map.width, map.height, map.rgb));
  // The base map is there to be seen: the outline colour inside the map area's frame.
  int outlinePixels = 0;
  for (int y = 10; y < 450; ++y) {
    for (int x = 10; x < 630; ++x) outlinePixels += map.At(x, y) == 0x555555 ? 1 : 0;
  }
  ASSERT_GT(outlinePixels, 200) << "the reference map shows no outline";

  // stormap in a window: the map, then M saves it as TEMP and x ends the run.
  auto stormap = Start(SM_STORMAP_EXE, commandLine, "stormap.log");
  const std::string stormapWindow = test::FindWindow(*m_x, "^stormap$", kAppearSeconds);
  ASSERT_FALSE(stormapWindow.empty()) << "no stormap window; " << Status(*stormap, "stormap.log");
  EXPECT_TRUE(Shows(stormapWindow, map, Same, "stormap-map.png")) << "the stormap window does not show the map";
  Key(stormapWindow, "m");
  ASSERT_FALSE(HasFailure()) << Status(*stormap, "stormap.log");
  const auto saved = std::chrono::steady_clock::now() + std::chrono::duration<double>(kShowSeconds);
  while (!fs::exists(m_dir / "images" / "TEMP.BP3") && std::chrono::steady_clock::now() < saved) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(fs::exists(m_dir / "images" / "TEMP.BP3")) << "M did not save the map; " << Log("stormap.log");
  EXPECT_EQ(EndWith(stormapWindow, "x", *stormap), 0) << Log("stormap.log");
  EXPECT_FALSE(fs::exists(m_dir / "STORMAP.PNG")) << "a run shown in a window leaves no default picture";

  // mapshow in a window: the saved map as it was, then the print palette, then Esc ends.
  auto mapshow = Start(SM_MAPSHOW_EXE, {"SGL=TEMP"}, "mapshow.log");
  const std::string mapshowWindow = test::FindWindow(*m_x, "^mapshow$", kAppearSeconds);
  ASSERT_FALSE(mapshowWindow.empty()) << "no mapshow window; " << Status(*mapshow, "mapshow.log");
  EXPECT_TRUE(Shows(mapshowWindow, map, Same, "mapshow-map.png")) << "the mapshow window does not show the map";
  Key(mapshowWindow, "p");
  EXPECT_TRUE(Shows(mapshowWindow, map, UnderPrintPalette, "mapshow-print-palette.png"))
      << "P did not switch the window to the print palette";
  Key(mapshowWindow, "P");
  EXPECT_TRUE(Shows(mapshowWindow, map, Same, "mapshow-default-palette.png")) << "P again did not restore it";
  EXPECT_EQ(EndWith(mapshowWindow, "Escape", *mapshow), 0) << Log("mapshow.log");
  EXPECT_TRUE(test::FindWindow(*m_x, "^mapshow$", 0).empty()) << "the mapshow window is still there";
}

// The list stepped with the arrow keys of the window: Up from the last image wraps to the
// first. The images are maps of two scales saved by headless runs.
TEST_F(WindowSession, MapshowStepsThroughAList) {
  struct Saved {
    const char* name;
    const char* scale;
  };
  const Saved kSaved[] = {{"WIDE", "10"}, {"CLOSE", "2"}};
  std::vector<test::Picture> pictures;
  for (const Saved& saved : kSaved) {
    const std::string png = (m_dir / (std::string(saved.name) + ".png")).string();
    const test::RunResult run = test::RunProgram(
        SM_STORMAP_EXE,
        {"--no-window", "--png", png, "052090", "1200", "052190", "1200", "OKC", saved.scale,
         std::string("MAPSAVE=") + saved.name},
        m_dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(fs::exists(m_dir / "images" / (std::string(saved.name) + ".BP0"))) << run.err;
    test::Picture picture;
    ASSERT_TRUE(test::ReadPngRgb(png, picture.width, picture.height, picture.rgb));
    pictures.push_back(std::move(picture));
  }
  test::WriteFile(m_dir / "TWO.ITI", "WIDE\nCLOSE\n");

  auto mapshow = Start(SM_MAPSHOW_EXE, {"two"}, "mapshow.log");
  const std::string window = test::FindWindow(*m_x, "^mapshow$", kAppearSeconds);
  ASSERT_FALSE(window.empty()) << "no mapshow window; " << Status(*mapshow, "mapshow.log");
  EXPECT_TRUE(Shows(window, pictures[0], Same, "list-first.png"));
  Key(window, "Up");
  EXPECT_TRUE(Shows(window, pictures[1], Same, "list-second.png"));
  Key(window, "Up");
  EXPECT_TRUE(Shows(window, pictures[0], Same, "list-wrapped.png"));
  Key(window, "Down");
  EXPECT_TRUE(Shows(window, pictures[1], Same, "list-down.png"));
  // Waiting for the next key sleeps: a second of it costs little processor time.
  const double before = mapshow->CpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LT(mapshow->CpuSeconds() - before, 0.3) << "the key loop keeps the processor busy";
  EXPECT_EQ(EndWith(window, "q", *mapshow), 0) << Log("mapshow.log");

  // The same list as a slide show: the window shows its images, the pause after each pass
  // sleeps, and Esc ends the show.
  auto show = Start(SM_MAPSHOW_EXE, {"two", "loop"}, "show.log");
  const std::string showWindow = test::FindWindow(*m_x, "^mapshow$", kAppearSeconds);
  ASSERT_FALSE(showWindow.empty()) << "no slide show window; " << Status(*show, "show.log");
  test::Picture shot;
  EXPECT_TRUE(test::WaitForPicture(*m_x, showWindow, m_dir / "show.png", shot, kShowSeconds, [&](const test::Picture& p) {
    return ShowsScaled(p, pictures[0], Same) || ShowsScaled(p, pictures[1], Same);
  })) << "the slide show window shows neither image";
  const double showBefore = show->CpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_LT(show->CpuSeconds() - showBefore, 0.6) << "the slide show does not pause between passes";
  EXPECT_EQ(EndWith(showWindow, "Escape", *show), 0) << Log("show.log");
}

}  // namespace
}  // namespace sm::mapshow
