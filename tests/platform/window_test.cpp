// SPDX-License-Identifier: MIT
// The desktop window, opened on a private X server: picture, scale, keys, closing, waiting.
#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/keyboard.hpp"
#include "platform/screen.hpp"
#include "platform/window.hpp"
#include "support/test_support.hpp"
#include "support/xvfb_display.hpp"

namespace sm::platform {
namespace {

// The display libraries (D-Bus, the X input method, the GL driver) keep a few allocations to
// the end of the process, some in libraries they have unloaded by then: theirs, not ours.
// While a window is open, allocations are left out of the leak check.
class LibraryAllocations {
 public:
  LibraryAllocations() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
  }
  ~LibraryAllocations() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }
  LibraryAllocations(const LibraryAllocations&) = delete;
  LibraryAllocations& operator=(const LibraryAllocations&) = delete;
};

std::unique_ptr<Window> OpenWindowForTest(const std::string& title, std::string& error) {
  LibraryAllocations libraries;
  return OpenWindow(title, error);
}

// Sets (or, with nullptr, removes) an environment variable for the lifetime of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (m_old) {
      ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

TEST(DisplayAvailable, FollowsTheEnvironment) {
  struct Case {
    const char* display;
    const char* wayland;
    bool available;
  };
  const Case kCases[] = {
      {nullptr, nullptr, false}, {"", "", false},          {":0", nullptr, true},
      {nullptr, "wayland-0", true}, {"", "wayland-0", true}, {":1", "", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.display ? c.display : "(unset)") + " / " + (c.wayland ? c.wayland : "(unset)"));
    ScopedEnvironment display("DISPLAY", c.display);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(DisplayAvailable(), c.available);
  }
}

// No window either where the library, left to choose, would fall back to drawing into memory
// (a window nobody sees, waiting for keys that never come).
TEST(OpenWindow, WithoutAServerGivesAReason) {
  ScopedEnvironment display("DISPLAY", ":9876");
  ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
  for (const char* videoDriver : {"x11", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(videoDriver != nullptr ? videoDriver : "(unset)");
    ScopedEnvironment driver("SDL_VIDEODRIVER", videoDriver);
    std::string error;
    EXPECT_EQ(OpenWindowForTest("no server", error), nullptr);
    EXPECT_THAT(error, ::testing::StartsWith("cannot start the display: "));
  }
}

// A window opened in this process on a private Xvfb of 1280 x 1024: the screen fits twice.
class WindowOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = test::MissingWindowTools(); !missing.empty()) {
      GTEST_SKIP() << "window tests need " << missing;
    }
    m_x = std::make_unique<test::XvfbDisplay>();
    if (!m_x->Ok()) GTEST_SKIP() << "no X server for the window tests: " << m_x->Reason();
    m_display.emplace("DISPLAY", m_x->Name().c_str());
    m_wayland.emplace("WAYLAND_DISPLAY", nullptr);
    m_driver.emplace("SDL_VIDEODRIVER", "x11");
    m_libraries.emplace();
    std::string error;
    m_window = OpenWindowForTest(m_title, error);
    ASSERT_NE(m_window, nullptr) << error;
    m_window->Present(m_screen, true);
    m_id = test::FindWindow(*m_x, "^" + m_title + "$", 60);
    ASSERT_FALSE(m_id.empty()) << "the window did not appear";
  }
  void TearDown() override {
    m_window.reset();
    m_libraries.reset();
    m_driver.reset();
    m_wayland.reset();
    m_display.reset();
    m_x.reset();
  }

  // Keys read from the window until count have come or 60 seconds have passed.
  std::vector<std::string> ReadKeys(std::size_t count) {
    std::vector<std::string> keys;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (keys.size() < count && std::chrono::steady_clock::now() < end) {
      std::string key = m_window->PollKey();
      if (key.empty()) {
        m_window->WaitForEvent(0.1);
      } else {
        keys.push_back(std::move(key));
      }
    }
    return keys;
  }

  std::unique_ptr<test::XvfbDisplay> m_x;
  std::optional<ScopedEnvironment> m_display, m_wayland, m_driver;
  std::optional<LibraryAllocations> m_libraries;
  const std::string m_title = "sm-window-test";
  Screen m_screen;
  std::unique_ptr<Window> m_window;
  std::string m_id;
  test::TempDir m_dir;
};

// The window shows the displayed screen (palette applied), each pixel as a 2 x 2 block.
TEST_F(WindowOnXvfb, ShowsTheScreenScaledByTwo) {
  for (int y = 0; y < 240; ++y) m_screen.Line(0, static_cast<float>(y), 319, static_cast<float>(y), 4);
  m_screen.SetPixel(639, 479, 15);
  m_screen.SetPixel(320, 240, 14);
  m_screen.SetPaletteEntry(4, {63, 0, 63});
  m_window->Present(m_screen, true);
  struct Probe {
    int x, y;
    long rgb;
  };
  const Probe kProbes[] = {
      {0, 0, 0xFF00FF},       {639, 479, 0xFF00FF},   // screen pixel (0,0) and (319,239), colour 4 re-set to magenta
      {640, 0, 0x000000},     {1278, 958, 0xFFFFFF},  // right of it black; screen pixel (639,479) white
      {1279, 959, 0xFFFFFF},  {1277, 957, 0x000000},
      {640, 480, 0xFFFF55},   {641, 481, 0xFFFF55},   // screen pixel (320,240) yellow
      {642, 480, 0x000000},
  };
  test::Picture picture;
  const bool shown = test::WaitForPicture(*m_x, m_id, m_dir / "shot.png", picture, 10, [&](const test::Picture& p) {
    for (const Probe& probe : kProbes) {
      if (p.At(probe.x, probe.y) != probe.rgb) return false;
    }
    return true;
  });
  ASSERT_EQ(picture.width, 1280);
  ASSERT_EQ(picture.height, 960);
  EXPECT_TRUE(shown);
  for (const Probe& probe : kProbes) {
    EXPECT_EQ(picture.At(probe.x, probe.y), probe.rgb) << "at " << probe.x << "," << probe.y;
  }
}

// Keys typed into the window come out as key texts: printable characters as themselves
// (case and shifted symbols right), the others as control characters or 0 + scan code.
TEST_F(WindowOnXvfb, ReadsKeysAsKeyTexts) {
  struct Case {
    const char* keysym;
    std::string text;
  };
  const Case kCases[] = {
      {"a", "a"},          {"A", "A"},          {"semicolon", ";"}, {"less", "<"},       {"greater", ">"},
      {"space", " "},      {"p", "p"},          {"P", "P"},         {"Escape", kKeyEsc}, {"Return", kKeyEnter},
      {"F1", kKeyF1},      {"F2", kKeyF2},      {"F3", kKeyF3},     {"F4", kKeyF4},      {"Up", kKeyUp},
      {"Down", kKeyDown},  {"BackSpace", "\b"}, {"ctrl+c", "\x03"}, {"KP_Enter", kKeyEnter},
      {"KP_Up", kKeyUp},   {"KP_Down", kKeyDown},  // the keypad without Num Lock
  };
  std::vector<std::string> args = {"key", "--window", m_id, "--delay", "5"};
  for (const Case& c : kCases) args.emplace_back(c.keysym);
  const test::RunResult typed = test::RunXTool(*m_x, "xdotool", args);
  ASSERT_EQ(typed.exitCode, 0) << typed.err;
  const std::vector<std::string> keys = ReadKeys(std::size(kCases));
  ASSERT_EQ(keys.size(), std::size(kCases));
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], kCases[i].text) << "key " << kCases[i].keysym;
  // Shift alone gives no key text.
  ASSERT_EQ(test::RunXTool(*m_x, "xdotool", {"key", "--window", m_id, "Shift_L", "x"}).exitCode, 0);
  EXPECT_EQ(ReadKeys(1), std::vector<std::string>{"x"});
}

// Closing the window ends the program as Esc does: every poll is Esc from then on, and the
// window is gone.
TEST_F(WindowOnXvfb, ClosingGivesEscFromThenOn) {
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(SDL_PushEvent(&close), 1) << SDL_GetError();
  EXPECT_EQ(m_window->PollKey(), kKeyEsc);
  EXPECT_TRUE(m_window->Closed());
  EXPECT_EQ(m_window->PollKey(), kKeyEsc);
  m_window->Present(m_screen, true);  // harmless now
  m_window->WaitForEvent(5);          // returns at once
  EXPECT_EQ(m_window->PollKey(), kKeyEsc);
  EXPECT_TRUE(test::FindWindow(*m_x, "^" + m_title + "$", 0).empty());
}

// Waiting for a key sleeps in the event wait: a second of polling uses little processor time
// and few polls.
TEST_F(WindowOnXvfb, WaitingDoesNotSpin) {
  auto cpuSeconds = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  const double cpuBefore = cpuSeconds();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  int polls = 0;
  while (std::chrono::steady_clock::now() < end) {
    EXPECT_EQ(m_window->PollKey(), "");
    m_window->WaitForEvent(0.25);
    ++polls;
  }
  EXPECT_LT(polls, 40);
  EXPECT_LT(cpuSeconds() - cpuBefore, 0.5);
}

}  // namespace
}  // namespace sm::platform
