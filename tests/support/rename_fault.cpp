// SPDX-License-Identifier: MIT
// A rename(2) put in front of the C library's one (LD_PRELOAD) by the fault tests, so that a
// program is killed at exactly the rename chosen, or waits a moment at each one to widen the
// window between them:
//   SM_KILL_AT_RENAME=N    the program is killed (SIGKILL) instead of making its Nth rename
//   SM_RENAME_PAUSE_MS=M   every rename waits M milliseconds first
//   SM_FIRST_RENAME_PAUSE_MS=M   the first rename waits M milliseconds first
//   SM_RENAME_MATCH=TEXT   only renames whose new name holds TEXT count and wait
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

using RenameFunction = int (*)(const char*, const char*);

long Setting(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atol(text) : 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to) {
  static const auto real = reinterpret_cast<RenameFunction>(::dlsym(RTLD_NEXT, "rename"));
  static std::atomic<long> renames{0};
  const char* match = std::getenv("SM_RENAME_MATCH");
  if (match == nullptr || std::strstr(to, match) != nullptr) {
    const long number = ++renames;
    if (Setting("SM_KILL_AT_RENAME") == number) ::raise(SIGKILL);
    const long pause = Setting(number == 1 ? "SM_FIRST_RENAME_PAUSE_MS" : "") + Setting("SM_RENAME_PAUSE_MS");
    if (pause > 0) ::usleep(static_cast<useconds_t>(pause) * 1000);
  }
  return real(from, to);
}
