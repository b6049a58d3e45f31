// SPDX-License-Identifier: MIT
// stormap: draws the severe-weather database on a map.
#include "stormap/run_stormap.hpp"

int main(int argc, char** argv) { return sm::stormap::RunStormap(argc, argv); }
