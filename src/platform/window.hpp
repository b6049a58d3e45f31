// SPDX-License-Identifier: MIT
// A real window that shows the screen and reads the keyboard (kept out of other headers).
#pragma once

#include <memory>
#include <string>

namespace sm::platform {

class Screen;

/// A desktop window showing the screen, scaled by a whole factor.
class Window {
 public:
  virtual ~Window() = default;
  /// Shows the screen as displayed now. Cheap to call often: it refreshes at most at the
  /// window's frame rate unless force is set.
  virtual void Present(const Screen& screen, bool force = false) = 0;
  /// Handles pending window events and returns the next key text, or empty when none.
  /// Once the window has been closed every call returns Esc.
  virtual std::string PollKey() = 0;
  /// Waits up to the given seconds for an event (no busy loop).
  virtual void WaitForEvent(double seconds) = 0;
  /// True once the user has closed the window.
  [[nodiscard]] virtual bool Closed() const = 0;
};

/// True when a desktop display seems available (DISPLAY or WAYLAND_DISPLAY is set).
[[nodiscard]] bool DisplayAvailable();

/// Opens a window titled title. Returns null and sets error when none can be opened.
[[nodiscard]] std::unique_ptr<Window> OpenWindow(const std::string& title, std::string& error);

}  // namespace sm::platform
