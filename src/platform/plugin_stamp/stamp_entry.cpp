// SPDX-License-Identifier: MIT
// The stamp of the build a library the program loads comes from, given under a C name.
extern "C" __attribute__((visibility("default"))) const char* sm_plugin_build_stamp() { return SM_BUILD_STAMP; }
