// SPDX-License-Identifier: MIT
// The desktop window: found on the display, opened through the window library.
#include "platform/window.hpp"

#include <cstdlib>

#include "platform/plugins.hpp"

namespace sm::platform {

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

std::unique_ptr<Window> OpenWindow(const std::string& title, std::string& error) {
  // The window library (and the display libraries it needs) is loaded only now: a run
  // without a window never loads it.
  using OpenFunction = Window* (*)(const char*, std::string*);
  void* function = PlatformLibraryFunction(kWindowLibrary, kOpenWindowSymbol, error);
  if (function == nullptr) return nullptr;
  return std::unique_ptr<Window>(reinterpret_cast<OpenFunction>(function)(title.c_str(), &error));
}

}  // namespace sm::platform
