// Many series at once.
//
// A call is planned before anything is written: the arguments are checked,
// then one block of bookkeeping is allocated (a job record and a pointer per
// job with values). Jobs of at least kMinLaneCount values are sorted by
// count, longest first, and cut into groups of the kernels' width, so that
// a group's lanes run to nearly the same length together; shorter jobs run
// alone with the scalar code. Groups and short jobs are the work items, taken
// in that order from a shared counter by the calling thread and the threads
// started for the call, so the longest work starts first. Every job is
// computed the same way whichever thread takes it and whatever else shares
// its group, so the bits depend on neither.
#include <atomic>
#include <stdlib.h>

#include <algorithm>
#include <initializer_list>

#include "kernels.h"
#include "kestravane_series.h"
#include "many.h"
#include "oscillator.h"
#include "stream_steps.h"
#include "threads.h"

namespace kestravane::series {
namespace {

// Short jobs are taken this many at a time, so that thousands of tiny
// series do not each cost a trip to the shared counter.
constexpr int32_t kShortJobsPerItem = 64;
// Below this many values per thread, another thread costs more than it saves.
constexpr int64_t kValuesPerThread = 1 << 17;

void run_short(const HighPassJob& job) {
  kestravane_high_pass_stream s;
  start(s, job.period);
  for (int32_t i = 0; i < job.count; ++i) job.output[i] = next(s, job.input[i]);
}

void run_short(const OscillatorJob& job) {
  float head[100];
  band_oscillator(job.input, job.short_period, job.ratio, job.count, head, job.output);
}

void run_group(const Kernels& k, const HighPassJob* const* group, int n) { k.high_pass(group, n); }
void run_group(const Kernels& k, const OscillatorJob* const* group, int n) { k.oscillator(group, n); }

template <class Job>
struct Plan {
  const Kernels* kernels;
  const Job* const* order;  // grouped jobs, longest first, then short jobs
  int32_t grouped, total, groups, items;
  std::atomic<int32_t> next_item;
};

template <class Job>
void work(void* context) {
  Plan<Job>& plan = *static_cast<Plan<Job>*>(context);
  const int lanes = plan.kernels->lanes;
  for (;;) {
    const int32_t item = plan.next_item.fetch_add(1, std::memory_order_relaxed);
    if (item >= plan.items) return;
    if (item < plan.groups) {
      const int32_t first = item * lanes;
      const int32_t n = plan.grouped - first < lanes ? plan.grouped - first : lanes;
      // A group of one job (one series alone, or the last of many) runs in
      // half the time with the scalar code that runs short jobs: one lane
      // of a vector group costs nearly the whole group.
      if (n == 1)
        run_short(*plan.order[first]);
      else
        run_group(*plan.kernels, plan.order + first, static_cast<int>(n));
    } else {
      const int32_t first = plan.grouped + (item - plan.groups) * kShortJobsPerItem;
      const int32_t last = std::min(plan.total, first + kShortJobsPerItem);
      for (int32_t j = first; j < last; ++j) run_short(*plan.order[j]);
    }
  }
}

// Validated arguments in, the jobs with values run; `make(j)` gives job j.
template <class Job, class Make>
int run(const Kernels& kernels, int32_t jobs, const int32_t* counts, int32_t threads, Make make) {
  int32_t with_values = 0;
  int64_t values = 0;
  for (int32_t j = 0; j < jobs; ++j)
    if (counts[j] > 0) ++with_values, values += counts[j];
  if (with_values == 0) return KESTRAVANE_OK;

  const size_t per_job = sizeof(Job) + sizeof(Job*);
  if (static_cast<uint64_t>(with_values) > SIZE_MAX / per_job) return KESTRAVANE_NO_MEMORY;
  void* block = malloc(static_cast<size_t>(with_values) * per_job);
  if (block == nullptr) return KESTRAVANE_NO_MEMORY;
  Job* const records = static_cast<Job*>(block);
  const Job** const order = reinterpret_cast<const Job**>(records + with_values);

  int32_t n = 0;
  for (int32_t j = 0; j < jobs; ++j)
    if (counts[j] > 0) records[n] = make(j), order[n] = &records[n], ++n;
  // Long jobs first, longest first; ties in the callers' order. (std::sort
  // works in place: the library allocates nothing else.)
  std::sort(order, order + n, [](const Job* a, const Job* b) {
    const bool a_long = a->count >= kMinLaneCount, b_long = b->count >= kMinLaneCount;
    if (a_long != b_long) return a_long;
    if (a_long && a->count != b->count) return a->count > b->count;
    return a < b;
  });
  const Job** short_jobs = order;
  while (short_jobs != order + n && (*short_jobs)->count >= kMinLaneCount) ++short_jobs;

  Plan<Job> plan;
  plan.kernels = &kernels;
  plan.order = order;
  plan.grouped = static_cast<int32_t>(short_jobs - order);
  plan.total = n;
  plan.groups = (plan.grouped + kernels.lanes - 1) / kernels.lanes;
  plan.items = plan.groups + (n - plan.grouped + kShortJobsPerItem - 1) / kShortJobsPerItem;
  plan.next_item.store(0, std::memory_order_relaxed);

  int64_t want = threads == 0 ? available_processors() : threads;
  want = std::min<int64_t>({want, plan.items, values / kValuesPerThread + 1});
  run_on_threads(static_cast<int>(want), work<Job>, &plan);
  free(block);
  return KESTRAVANE_OK;
}

// The checks both functions share; `settings` are their setting arrays.
bool valid(int32_t jobs, const float* const* inputs, const int32_t* counts, float* const* outputs,
           int32_t threads, std::initializer_list<const int32_t*> settings) {
  if (jobs < 0 || threads < 0) return false;
  if (jobs == 0) return true;
  if (inputs == nullptr || counts == nullptr || outputs == nullptr) return false;
  for (const int32_t* s : settings)
    if (s == nullptr) return false;
  for (int32_t j = 0; j < jobs; ++j)
    if (counts[j] > 0 && (inputs[j] == nullptr || outputs[j] == nullptr)) return false;
  return true;
}

}  // namespace

int high_pass_many(const Kernels& kernels, int32_t jobs, const float* const* inputs,
                   const int32_t* periods, const int32_t* counts, float* const* outputs,
                   int32_t threads) {
  if (!valid(jobs, inputs, counts, outputs, threads, {periods})) return KESTRAVANE_INVALID;
  return run<HighPassJob>(kernels, jobs, counts, threads, [&](int32_t j) {
    return HighPassJob{inputs[j], outputs[j], periods[j], counts[j]};
  });
}

int oscillator_many(const Kernels& kernels, int32_t jobs, const float* const* inputs,
                    const int32_t* short_periods, const int32_t* ratios, const int32_t* counts,
                    float* const* outputs, int32_t threads) {
  if (!valid(jobs, inputs, counts, outputs, threads, {short_periods, ratios}))
    return KESTRAVANE_INVALID;
  return run<OscillatorJob>(kernels, jobs, counts, threads, [&](int32_t j) {
    return OscillatorJob{inputs[j], outputs[j], short_periods[j], ratios[j], counts[j]};
  });
}

}  // namespace kestravane::series

using namespace kestravane::series;

extern "C" KESTRAVANE_SERIES_API int KESTRAVANE_CALL kestravane_high_pass_many(
    int32_t jobs, const float* const* inputs, const int32_t* periods, const int32_t* counts,
    float* const* outputs, int32_t threads) {
  return high_pass_many(*kernels_for(best_instruction_set()), jobs, inputs, periods, counts, outputs,
                        threads);
}

extern "C" KESTRAVANE_SERIES_API int KESTRAVANE_CALL kestravane_oscillator_many(
    int32_t jobs, const float* const* inputs, const int32_t* short_periods, const int32_t* ratios,
    const int32_t* counts, float* const* outputs, int32_t threads) {
  return oscillator_many(*kernels_for(best_instruction_set()), jobs, inputs, short_periods, ratios,
                         counts, outputs, threads);
}
