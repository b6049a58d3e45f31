// SPDX-License-Identifier: MIT
// The whole run of stormap, from the command line to the end.
#pragma once

namespace sm::scene {
class Listener;
}

namespace sm::stormap {

/// Exit statuses of a run.
constexpr int kExitNormal = 0;           ///< a normal end, the usage text included
/// An output our options asked for (--export, --figure, --png, --stats, the printer's file)
/// could not be written; the rest of the run went on to its end.
constexpr int kExitOutputFailed = 1;
constexpr int kExitUsage = 2;            ///< a usage error: our options, a named option, a warning under --strict
constexpr int kExitStationNotFound = 3;  ///< the station at the centre is not in the station file
constexpr int kExitInstallation = 4;     ///< no stormap.cfg, an unusable PCCARTO.DAT or station file, an unreadable data directory

/// Runs stormap with the program's arguments and returns its exit status. observer, when
/// given, hears every mark of the run besides the listeners our options ask for.
[[nodiscard]] int RunStormap(int argc, const char* const* argv, scene::Listener* observer = nullptr);

}  // namespace sm::stormap
