// SPDX-License-Identifier: MIT
// Closing the window as a window manager asks for it (WM_DELETE_WINDOW) ends either program
// as Esc does: the viewer's key loop and slide show, and stormap.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "support/xvfb_display.hpp"

// Xlib is opened at run time, so the tests need its header but not its library at link time.
#include <X11/Xlib.h>

namespace sm::mapshow {
namespace {

namespace fs = std::filesystem;

// Sends the window the message a window manager sends when the user clicks its close button.
// Empty on success, else the reason.
std::string AskToClose(const test::XvfbDisplay& x, const std::string& windowId) {
  void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (xlib == nullptr) return "libX11.so.6 cannot be opened";
  using OpenDisplayFn = Display* (*)(const char*);
  using InternAtomFn = Atom (*)(Display*, const char*, int);
  using SendEventFn = int (*)(Display*, Window, int, long, XEvent*);
  using DisplayFn = int (*)(Display*);
  const auto openDisplay = reinterpret_cast<OpenDisplayFn>(::dlsym(xlib, "XOpenDisplay"));
  const auto internAtom = reinterpret_cast<InternAtomFn>(::dlsym(xlib, "XInternAtom"));
  const auto sendEvent = reinterpret_cast<SendEventFn>(::dlsym(xlib, "XSendEvent"));
  const auto sync = reinterpret_cast<int (*)(Display*, int)>(::dlsym(xlib, "XSync"));
  const auto closeDisplay = reinterpret_cast<DisplayFn>(::dlsym(xlib, "XCloseDisplay"));
  std::string reason;
  if (openDisplay == nullptr || internAtom == nullptr || sendEvent == nullptr || sync == nullptr ||
      closeDisplay == nullptr) {
    reason = "libX11.so.6 lacks a function";
  } else if (Display* display = openDisplay(x.Name().c_str()); display == nullptr) {
    reason = "cannot open display " + x.Name();
  } else {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::strtoul(windowId.c_str(), nullptr, 10);
    event.xclient.message_type = internAtom(display, "WM_PROTOCOLS", 0);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(internAtom(display, "WM_DELETE_WINDOW", 0));
    event.xclient.data.l[1] = CurrentTime;
    if (sendEvent(display, event.xclient.window, 0, NoEventMask, &event) == 0) reason = "XSendEvent failed";
    sync(display, 0);
    closeDisplay(display);
  }
  ::dlclose(xlib);
  return reason;
}

class WindowClose : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = test::MissingWindowTools(); !missing.empty()) {
      GTEST_SKIP() << "the window tests need " << missing;
    }
    m_x = std::make_unique<test::XvfbDisplay>();
    if (!m_x->Ok()) GTEST_SKIP() << "no X server for the window tests: " << m_x->Reason();
    test::WriteFile(m_dir / "stormap.cfg", "data\\\ngrids\\\nimages\\\n");
    fs::create_directories(m_dir / "data");
    // One plain image: the top half colour 8, the rest 0.
    std::string plane = {'\xFD', '\x00', '\xA0', '\x00', '\x00', '\x00', '\x96'};
    for (int p = 0; p < 4; ++p) {
      std::string bytes = plane + std::string(38400 / 2, p == 3 ? '\xFF' : '\0') + std::string(38400 / 2, '\0');
      test::WriteFile(m_dir / "images" / ("HALF.BP" + std::to_string(p)), bytes);
    }
    test::WriteFile(m_dir / "ONE.ITI", "HALF\n");
  }

  // Starts the program in a window, waits for the window, asks it to close and returns the
  // exit status (-1 when the program did not end within 60 seconds).
  int RunAndClose(const std::string& exe, const std::vector<std::string>& args, const std::string& title) {
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), args.begin(), args.end());
    test::BackgroundProcess process(argv, m_dir.Path(),
                                    test::EnvironmentWith({m_x->EnvironmentEntry(), "ASAN_OPTIONS=detect_leaks=0"}),
                                    m_dir / "run.log");
    const std::string window = test::FindWindow(*m_x, "^" + title + "$", 60);
    if (window.empty()) {
      ADD_FAILURE() << "no " << title << " window; " << test::ReadFile(m_dir / "run.log");
      return -1;
    }
    const std::string refused = AskToClose(*m_x, window);
    if (!refused.empty()) {
      ADD_FAILURE() << refused;
      return -1;
    }
    const std::optional<int> status = process.WaitForExit(60);
    if (!status) ADD_FAILURE() << title << " did not end when its window was closed";
    if (status && *status != 0) ADD_FAILURE() << title << " ended with " << *status << "; " << test::ReadFile(m_dir / "run.log");
    return status.value_or(-1);
  }

  std::unique_ptr<test::XvfbDisplay> m_x;
  test::TempDir m_dir;
};

TEST_F(WindowClose, EndsTheViewer) {
  struct Case {
    std::vector<std::string> commandLine;
  };
  const Case kCases[] = {{{"SGL=HALF"}}, {{"ONE"}}, {{"ONE", "LOOP"}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.commandLine.back());
    EXPECT_EQ(RunAndClose(SM_MAPSHOW_EXE, c.commandLine, "mapshow"), 0);
  }
}

TEST_F(WindowClose, EndsStormap) {
  // OKC (station 72353 at 35.39 N 97.60 W) right after the table entry of the letter O.
  const std::string okc = std::string("OKC   ") + std::string("\xA1\x1A\x01\x00", 4) + "  " +
                          std::string("\xD3\x0D\x20\x26", 4);
  test::WriteFile(m_dir / "STANDARD.STN", std::string(1117 * 16, ' ') + okc);
  test::WriteFile(m_dir / "PCCARTO.DAT", "35,97.5\r\n100\r\n0,0\r\n0,0\r\n");
  EXPECT_EQ(RunAndClose(SM_STORMAP_EXE, {"052090", "1200", "052190", "1200", "OKC", "5"}, "stormap"), 0);
}

}  // namespace
}  // namespace sm::mapshow
