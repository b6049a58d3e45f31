// SPDX-License-Identifier: MIT
// The installation of the whole-run tests, its projection, and stormap run inside the test
// process, told to a listener.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "map/carto2/projection.hpp"
#include "support/test_support.hpp"

namespace sm::scene {
class Listener;
}

namespace sm::test {

/// Writes the installation of the whole-run tests into dir: a stormap.cfg naming data/,
/// grids/ and images/, OKC (station 723) at 35 00 N 97 30 W as the only station, the
/// projection "35,97.5 / 100 / 0,0 / 0,0", and an empty grids directory.
void WriteRunInstallation(const std::filesystem::path& dir);

/// The projection of the runs on that installation: centred on the station, at scale 1.
[[nodiscard]] map::Projection RunProjection(const std::filesystem::path& dir);

/// Runs stormap inside this process on the installation in dir with the given words after
/// "--no-window --dir DIR --keys x --printer DIR/print.txt", telling listener what it draws.
/// Its standard output and error are captured, and the working directory is restored after.
[[nodiscard]] RunResult RunStormapHeard(const std::filesystem::path& dir, const std::vector<std::string>& words,
                                        scene::Listener* listener);

}  // namespace sm::test
