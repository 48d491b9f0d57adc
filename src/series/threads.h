// Worker threads that live for one call.
#ifndef KESTRAVANE_SERIES_THREADS_H
#define KESTRAVANE_SERIES_THREADS_H

namespace kestravane::series {

// How many processors this process may run on (its CPU affinity), at least 1.
int available_processors();

// Runs work(context) on the calling thread and on up to threads - 1 more,
// and returns when every one has returned. A thread that cannot be started
// is skipped: work must share itself out among those that run.
void run_on_threads(int threads, void (*work)(void*), void* context);

}  // namespace kestravane::series

#endif
