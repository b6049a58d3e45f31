// SPDX-License-Identifier: MIT
// stormap: start-up only; the run itself lives in the stormap module.
int main() { return 0; }
