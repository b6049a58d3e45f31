// SPDX-License-Identifier: MIT
// Placeholder until the desktop window lands: no window can be opened.
#include "platform/window.hpp"

namespace sm::platform {

bool DisplayAvailable() { return false; }

std::unique_ptr<Window> OpenWindow(const std::string&, std::string& error) {
  error = "this build has no window support";
  return nullptr;
}

}  // namespace sm::platform
