// SPDX-License-Identifier: MIT
// mapshow: shows the screen images that stormap saved.
#include "mapshow/mapshow.hpp"

int main(int argc, char** argv) { return sm::mapshow::RunMapshow(argc, argv); }
