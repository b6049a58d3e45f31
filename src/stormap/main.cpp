// SPDX-License-Identifier: MIT
// stormap: draws the severe-weather database on a map.
#include <iostream>
#include <new>

#include "stormap/run_stormap.hpp"

int main(int argc, char** argv) {
  try {
    return sm::stormap::RunStormap(argc, argv);
  } catch (const std::bad_alloc&) {
    // Every file the run replaces is put in place only once complete: what it had not
    // finished is as it was.
    std::cerr << "stormap: out of memory: the run ends; every file it had not finished writing is as it was\n";
    return 1;
  }
}
