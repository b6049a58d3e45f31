// SPDX-License-Identifier: MIT
// A library for the loading tests: one C function, built with this build's stamp, another's,
// or none.
extern "C" __attribute__((visibility("default"))) int sm_test_answer() { return 42; }
