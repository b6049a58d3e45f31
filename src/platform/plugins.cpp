// SPDX-License-Identifier: MIT
// Loading the libraries of the programs, each only by the program of its own build.
#include "platform/plugins.hpp"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <string>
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
  // Two parents up from the executable is its prefix: /opt/x/bin/prog gives /opt/x/lib/stormap. If
  // the link cannot be read, this place is left out and the two fixed ones still serve.
  if (!ec) dirs.push_back(program.parent_path().parent_path() / "lib/stormap");
  dirs.emplace_back(SM_PLATFORM_INSTALLED_LIBRARIES);
  dirs.emplace_back(SM_PLATFORM_BUILT_LIBRARIES);
  return dirs;
}

}  // namespace

void* PlatformLibraryFunction(const std::string& name, const char* symbol, std::string& error) {
  return LibraryFunctionIn(LibraryDirectories(), name, symbol, error);
}

void* LibraryFunctionIn(const std::vector<fs::path>& directories, const std::string& name, const char* symbol,
                        std::string& error) {
  const std::string file = "lib" + name + ".so";
  std::string reasons;
  auto because = [&](const std::string& reason) { reasons += (reasons.empty() ? "" : "; ") + reason; };
  for (const fs::path& dir : directories) {
    const fs::path path = dir / file;
    std::error_code ec;
    // A directory without the file adds no reason, so the final message says "not found" only when
    // no directory had it.
    if (!fs::is_regular_file(path, ec)) continue;
    // RTLD_NOW makes an unresolved symbol fail here, where the next directory can still be tried,
    // rather than at a later call.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      // dlerror clears its message when read, so it is called once and the result kept.
      const char* why = ::dlerror();
      because(why != nullptr ? why : path.string());
      continue;
    }
    using StampFunction = const char* (*)();
    const auto stamp = reinterpret_cast<StampFunction>(::dlsym(library, kBuildStampSymbol));
    const char* built = stamp != nullptr ? stamp() : nullptr;
    // A library without the stamp function counts as a mismatch, and nothing else in it is called
    // before the stamps agree.
    if (built == nullptr || std::strcmp(built, BuildStamp()) != 0) {
      // Told before the library goes, with the stamp it holds.
      because(path.string() + " is of another build of the programs" +
              (built != nullptr ? " (stamp " + std::string(built) + ", the program's " + BuildStamp() + ")" : ""));
      ::dlclose(library);
      continue;
    }
    void* function = ::dlsym(library, symbol);
    // The library is left open, since closing it could unmap the code this address points to.
    if (function != nullptr) return function;
    because(path.string() + " has no " + symbol);
  }
  // Reached only when every directory failed; on success error stays untouched, even if libraries
  // were passed over.
  error = "the library " + file + " cannot be loaded (" + (reasons.empty() ? "not found" : reasons) + ")";
  return nullptr;
}

const char* BuildStamp() noexcept { return SM_BUILD_STAMP; }

}  // namespace sm::platform
