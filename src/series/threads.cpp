// Worker threads that live for one call: POSIX threads, or Win32 threads on
// Windows (kernel32.dll, so the DLL needs no C++ or threads run time).
// WebAssembly built without threads has the calling thread alone.
// Started and joined within the call, they leave nothing behind: no pool
// outlives a call, so fork, unloading the library and concurrent callers
// need no care.
#include "threads.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define KESTRAVANE_ONE_THREAD
#else
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#endif

namespace kestravane::series {

#ifndef KESTRAVANE_ONE_THREAD
namespace {
// More threads than this never pay for their start-up here.
constexpr int kMostThreads = 256;

struct Task {
  void (*work)(void*);
  void* context;
};
}  // namespace
#endif

#if defined(KESTRAVANE_ONE_THREAD)

int available_processors() { return 1; }

void run_on_threads(int, void (*work)(void*), void* context) { work(context); }

#elif defined(_WIN32)

int available_processors() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  int n = 0;
  for (; process; process &= process - 1) ++n;
  return n;
}

namespace {
DWORD WINAPI trampoline(LPVOID task) {
  static_cast<Task*>(task)->work(static_cast<Task*>(task)->context);
  return 0;
}
}  // namespace

void run_on_threads(int threads, void (*work)(void*), void* context) {
  Task task = {work, context};
  HANDLE started[kMostThreads];
  int n = 0;
  for (int i = 1; i < threads && i < kMostThreads; ++i) {
    HANDLE h = CreateThread(nullptr, 0, trampoline, &task, 0, nullptr);
    if (h) started[n++] = h;
  }
  work(context);
  for (int i = 0; i < n; ++i) {
    WaitForSingleObject(started[i], INFINITE);
    CloseHandle(started[i]);
  }
}

#else

int available_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

namespace {
void* trampoline(void* task) {
  static_cast<Task*>(task)->work(static_cast<Task*>(task)->context);
  return nullptr;
}
}  // namespace

void run_on_threads(int threads, void (*work)(void*), void* context) {
  Task task = {work, context};
  pthread_t started[kMostThreads];
  int n = 0;
  for (int i = 1; i < threads && i < kMostThreads; ++i)
    if (pthread_create(&started[n], nullptr, trampoline, &task) == 0) ++n;
  work(context);
  for (int i = 0; i < n; ++i) pthread_join(started[i], nullptr);
}

#endif

}  // namespace kestravane::series
