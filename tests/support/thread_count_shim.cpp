// SPDX-License-Identifier: MIT
// Counts the threads a program starts: loaded before it (LD_PRELOAD), it stands in for
// pthread_create and, as the program ends, writes "created most-at-once" to the file named by
// SM_THREAD_COUNT_FILE.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<int> g_created{0};
std::atomic<int> g_alive{0};
std::atomic<int> g_most{0};

// Carries the program's function and argument through the one pointer a thread start takes.
struct Start {
  void* (*function)(void*);
  void* argument;
};

void* Counted(void* raw) {
  const Start start = *static_cast<Start*>(raw);
  delete static_cast<Start*>(raw);
  const int now = g_alive.fetch_add(1) + 1;
  int most = g_most.load();
  // A failed exchange reloads most, so the peak never drops: with now 3 and most 2, another thread
  // storing 4 first ends the loop without a write.
  while (now > most && !g_most.compare_exchange_weak(most, now)) {
  }
  void* result = start.function(start.argument);
  g_alive.fetch_sub(1);
  return result;
}

__attribute__((destructor)) void Report() {
  const char* path = std::getenv("SM_THREAD_COUNT_FILE");
  if (path == nullptr) return;
  if (std::FILE* file = std::fopen(path, "w")) {
    std::fprintf(file, "%d %d\n", g_created.load(), g_most.load());
    std::fclose(file);
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                                                     void* (*function)(void*), void* argument) {
  // RTLD_NEXT finds the definition after this library's own; calling pthread_create by name would
  // come back here.
  static const auto real = reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
  // On the heap, since the new thread may read it after this call has returned.
  auto* start = new (std::nothrow) Start{function, argument};
  if (real == nullptr || start == nullptr) {
    delete start;
    return EAGAIN;
  }
  const int failed = real(thread, attributes, &Counted, start);
  // After a failure Counted never runs, so the record is still owned here; after a success the new
  // thread frees it.
  if (failed != 0) {
    delete start;
  } else {
    g_created.fetch_add(1);
  }
  return failed;
}
