// SPDX-License-Identifier: MIT
// The whole run of stormap, from the command line to the end.
#pragma once

namespace sm::scene {
class Listener;
}

namespace sm::stormap {

/// Exit statuses of a run.
constexpr int kExitNormal = 0;
constexpr int kExitFailure = 1;  ///< station not found, projection parameters unusable
constexpr int kExitUsage = 2;    ///< a usage error in our own "--" options

/// Runs stormap with the program's arguments and returns its exit status. observer, when
/// given, hears every mark of the run besides the listeners our options ask for.
[[nodiscard]] int RunStormap(int argc, const char* const* argv, scene::Listener* observer = nullptr);

}  // namespace sm::stormap
