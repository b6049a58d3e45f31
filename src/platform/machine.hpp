// SPDX-License-Identifier: MIT
// The machine a program runs on: screen, keyboard, printer, diagnostics and file places.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "platform/clock.hpp"
#include "platform/diagnostics.hpp"
#include "platform/keyboard.hpp"
#include "platform/options.hpp"
#include "platform/pool.hpp"
#include "platform/printer.hpp"
#include "platform/screen.hpp"
#include "platform/window.hpp"

namespace sm::platform {

/// Everything of the old PC that the programs use, set up from our options.
class Machine {
 public:
  /// program: "stormap" or "mapshow" (names diagnostics and the default PNG).
  Machine(const std::string& program, const PlatformOptions& options, std::ostream* errors = nullptr);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Screen screen;
  Diagnostics diag;
  /// The threads of the run beside its own, within the budget of AvailableThreads. Declared
  /// after the screen and the diagnostics: its threads end before those go.
  Pool pool{AvailableThreads()};

  /// The keyboard: the key script first, then the window (if any); Esc once input has ended.
  [[nodiscard]] KeySource& Keys() { return *m_keys; }
  /// Replaces the keyboard (tests give keys that come at set moments of their own clock).
  void SetKeys(std::unique_ptr<KeySource> keys) { m_keys = std::move(keys); }
  /// The clock that waits are measured by: the system's, unless SetClock gave another.
  [[nodiscard]] Clock& GetClock() noexcept { return *m_clock; }
  void SetClock(Clock& clock) noexcept { m_clock = &clock; }
  /// The printer, opened on first use.
  [[nodiscard]] Printer& GetPrinter();
  /// Directory that stands for the fixed drive-and-directory prefix D:\GRAPHIC of the
  /// high-resolution section files.
  [[nodiscard]] const std::string& SectionsDirectory() const noexcept { return m_sections; }

  /// Switches to the graphics screen (opens the window when there is one). The final
  /// picture is only written for a program that reached the graphics screen.
  void EnterGraphics();
  /// Back to the text mode: the window closes; the last picture is kept for the PNG.
  void LeaveGraphics();
  [[nodiscard]] bool InGraphics() const noexcept { return m_graphics; }

  /// Refreshes the window, if any, with the screen as displayed now.
  void Refresh(bool force = false);

  /// Ends the program's use of the machine: writes the PNG of the final screen (to --png,
  /// or PROGRAM.PNG in the working directory when no window showed it), finishes the printer.
  /// Called once; the destructor calls it if nobody did.
  void Finish();
  /// Ends the program's use of the machine after a failure: the window closes and no final
  /// picture is written (the screen shows no finished picture); the printer is finished.
  void Abandon();
  /// Ends the program's use of the machine when it did not come to its end (the destructor
  /// does it when an exception passes): no final picture, and nothing of the print-out.
  void Discard();

 private:
  std::string m_program;
  PlatformOptions m_options;
  std::string m_sections;
  std::unique_ptr<Window> m_window;
  std::unique_ptr<KeySource> m_keys;
  Clock* m_clock = &SystemClock();
  std::unique_ptr<Printer> m_printer;
  bool m_graphics = false;
  bool m_everGraphics = false;
  bool m_finished = false;
  bool m_windowShown = false;
  int m_exceptionsAtStart = std::uncaught_exceptions();
  friend class MachineKeys;
};

}  // namespace sm::platform
