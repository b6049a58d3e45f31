// SPDX-License-Identifier: MIT
// stormap: draws the severe-weather database on a map.
#include <sys/resource.h>

#include <cstddef>
#include <iostream>
#include <new>

#include "stormap/run_stormap.hpp"

namespace {

// The stack a run uses, taken whole at its start: under a limit on the address space a stack
// that must grow once the memory has run out cannot, and the run would end without a word
// instead of with its message.
constexpr std::size_t kStackTaken = 512 * 1024;

// Its frame is the stack taken, made only when called. The system grows the stack's mapping
// down to a byte touched below it in one step, and counts the whole of it against the limit
// then: one byte at the far end takes it all, and its pages are given as they are first used
// (by then they are within the mapping, which no longer grows).
[[gnu::noinline]] void TouchStack() {
  char stack[kStackTaken];
  volatile char* const farEnd = stack;
  farEnd[0] = 0;
}

void TakeStack() {
  // Only well within the stack the system allows: a smaller one is left to grow as it must.
  rlimit limit{};
  const bool roomy = ::getrlimit(RLIMIT_STACK, &limit) == 0 &&
                     (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 4 * kStackTaken);
  if (roomy) TouchStack();
}

}  // namespace

int main(int argc, char** argv) {
  TakeStack();
  try {
    return sm::stormap::RunStormap(argc, argv);
  } catch (const std::bad_alloc&) {
    // Every file the run replaces is put in place only once complete: what it had not
    // finished is as it was.
    std::cerr << "stormap: out of memory: the run ends; every file it had not finished writing is as it was\n";
    return 1;
  }
}
