// SPDX-License-Identifier: MIT
// Loading the window and PDF libraries of the platform.
#include "platform/plugins.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace sm::platform {

namespace {

namespace fs = std::filesystem;

/// Where the libraries may be, in the order they are tried.
std::vector<fs::path> LibraryDirectories() {
  std::vector<fs::path> dirs;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  // Two steps up from the program file: /opt/bin/stormap gives /opt/lib/stormap.
  if (!ec) dirs.push_back(program.parent_path().parent_path() / "lib/stormap");
  dirs.emplace_back(SM_PLATFORM_INSTALLED_LIBRARIES);
  dirs.emplace_back(SM_PLATFORM_BUILT_LIBRARIES);
  return dirs;
}

}  // namespace

// A library that fails to load or lacks the symbol does not end the search; its reason is kept and
// the next directory tried. The error is set only when every directory has failed.
void* PlatformLibraryFunction(const std::string& name, const char* symbol, std::string& error) {
  const std::string file = "lib" + name + ".so";
  std::string reasons;
  for (const fs::path& dir : LibraryDirectories()) {
    const fs::path path = dir / file;
    std::error_code ec;
    // Adds no reason, so a file absent everywhere is reported as "not found".
    if (!fs::is_regular_file(path, ec)) continue;
    // RTLD_NOW makes unresolved symbols fail here, where another directory can still be tried,
    // instead of at a later call.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = ::dlerror();
      reasons += std::string(reasons.empty() ? "" : "; ") + (why != nullptr ? why : path.string());
      continue;
    }
    void* function = ::dlsym(library, symbol);
    // The handle is not closed, since the returned address is valid only while the library stays
    // loaded.
    if (function != nullptr) return function;
    reasons += std::string(reasons.empty() ? "" : "; ") + path.string() + " has no " + symbol;
  }
  error = "the library " + file + " cannot be loaded (" + (reasons.empty() ? "not found" : reasons) + ")";
  return nullptr;
}

}  // namespace sm::platform
