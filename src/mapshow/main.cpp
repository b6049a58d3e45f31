// SPDX-License-Identifier: MIT
// mapshow: start-up only; the viewer itself lives in the mapshow module.
int main() { return 0; }
