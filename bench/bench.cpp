// Benchmarks of both exports against the hardware's floor and a plain
// baseline, all in one binary so that their ratios come from one run.
//
//   floor          the filter's latency chain alone: widen the previous
//                  output, multiply by A, add d G, add the B term, round to
//                  single; no loads or stores. No exact filter can be faster
//                  per value.
//   HighPass       the export.
//   Kestravane     the export: coefficients, three scratch requests, the
//                  fused pass with the sum of squares, and the scaling of
//                  the first 100 values.
//   warm           the oscillator's computation alone, with its 100 stored
//                  differences in memory allocated once.
//   plain          the oscillator as its definition reads, step by step: two
//                  filter passes, the difference, the sum, the scaling.
//   coefficients   r, cos theta, A, B and G for one period.
//
// Counters: ns per value, values per second, minor page faults per call, and
// the peak of heap bytes a call holds (from wrapped malloc and free).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdlib>
#include <vector>

#include "coefficients.h"
#include "high_pass.h"
#include "kestravane.h"
#include "oscillator.h"

extern "C" void* __real_malloc(size_t);
extern "C" void __real_free(void*);

namespace {

// Heap bytes held, and their peak, while `tracking` is set.
struct Heap {
  bool tracking = false;
  long long held = 0, peak = 0;
} heap;

}  // namespace

extern "C" void* __wrap_malloc(size_t size) {
  void* p = __real_malloc(size);
  if (heap.tracking && p) {
    heap.held += static_cast<long long>(malloc_usable_size(p));
    if (heap.held > heap.peak) heap.peak = heap.held;
  }
  return p;
}

extern "C" void __wrap_free(void* p) {
  if (heap.tracking && p) heap.held -= static_cast<long long>(malloc_usable_size(p));
  __real_free(p);
}

namespace {

std::vector<float> walk(size_t n) {
  std::vector<float> x(n);
  uint64_t state = 42;
  double v = 100.0;
  for (float& f : x) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    v += static_cast<double>(state >> 11) * 0x1p-53 - 0.5;
    f = static_cast<float>(v);
  }
  return x;
}

long minor_faults() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

void report(benchmark::State& state, long faults_before) {
  const double n = static_cast<double>(state.range(0));
  const double calls = static_cast<double>(state.iterations());
  state.counters["ns_per_value"] =
      benchmark::Counter(calls * n * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["values_per_s"] = benchmark::Counter(calls * n, benchmark::Counter::kIsRate);
  state.counters["faults_per_call"] = static_cast<double>(minor_faults() - faults_before) / calls;
}

void Floor(benchmark::State& state) {
  const kestravane::Coefficients k = kestravane::coefficients(20);
  const auto n = static_cast<int32_t>(state.range(0));
  const long faults = minor_faults();
  for (auto _ : state) {
    float d = 0.25f, y1 = 0.0f, y2 = 0.0f;
    benchmark::DoNotOptimize(d);
    for (int32_t i = 4; i < n; ++i) {
      const float y0 = kestravane::next_output(d, y1, y2, k);
      y2 = y1;
      y1 = y0;
    }
    benchmark::DoNotOptimize(y1);
  }
  report(state, faults);
}

void HighPassExport(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const std::vector<float> x = walk(static_cast<size_t>(n));
  std::vector<float> y(x.size());
  heap = {true, 0, 0};
  const long faults = minor_faults();
  for (auto _ : state) {
    HighPass(x.data(), 20, n, y.data());
    benchmark::ClobberMemory();
  }
  report(state, faults);
  heap.tracking = false;
  state.counters["peak_heap_bytes"] = static_cast<double>(heap.peak);
}

void KestravaneExport(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const std::vector<float> x = walk(static_cast<size_t>(n));
  std::vector<float> y(x.size());
  heap = {true, 0, 0};
  const long faults = minor_faults();
  for (auto _ : state) {
    Kestravane(x.data(), 10, 4, n, y.data());
    benchmark::ClobberMemory();
  }
  report(state, faults);
  heap.tracking = false;
  state.counters["peak_heap_bytes"] = static_cast<double>(heap.peak);
  state.counters["peak_bytes_per_value"] = static_cast<double>(heap.peak) / n;
}

void KestravaneWarm(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const std::vector<float> x = walk(static_cast<size_t>(n));
  std::vector<float> y(x.size()), head(100);
  const long faults = minor_faults();
  for (auto _ : state) {
    kestravane::band_oscillator(x.data(), 10, 4, n, head.data(), y.data());
    benchmark::ClobberMemory();
  }
  report(state, faults);
}

void KestravanePlain(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const std::vector<float> x = walk(static_cast<size_t>(n));
  std::vector<float> y(x.size());
  const long faults = minor_faults();
  for (auto _ : state) {
    const size_t bytes = static_cast<size_t>(n) * sizeof(float);
    float* l = static_cast<float*>(malloc(bytes));
    float* s = static_cast<float*>(malloc(bytes));
    float* d = static_cast<float*>(malloc(bytes));
    kestravane::high_pass(x.data(), kestravane::coefficients(40), n, l);
    kestravane::high_pass(x.data(), kestravane::coefficients(10), n, s);
    for (int32_t i = 0; i < n; ++i) d[i] = l[i] - s[i];
    const double m = kestravane::mean_square(kestravane::sum_of_squares(d, n), n);
    for (int32_t i = 0; i < n; ++i) y[i] = static_cast<float>(static_cast<double>(d[i]) / m);
    free(l);
    free(s);
    free(d);
    benchmark::ClobberMemory();
  }
  report(state, faults);
}

// Typical periods (2 .. 257) and long ones, in turn.
void CoefficientSet(benchmark::State& state) {
  int32_t p = 2;
  for (auto _ : state) {
    kestravane::Coefficients k = kestravane::coefficients(p);
    benchmark::DoNotOptimize(k);
    p = p < 257 ? p + 1 : 2;
  }
}

void LongPeriodCoefficientSet(benchmark::State& state) {
  uint32_t state_ = 1;
  for (auto _ : state) {
    state_ = state_ * 1664525u + 1013904223u;
    kestravane::Coefficients k = kestravane::coefficients(static_cast<int32_t>(state_ >> 1) | 256);
    benchmark::DoNotOptimize(k);
  }
}

void counts(benchmark::internal::Benchmark* b) {
  for (int64_t n : {100, 500, 10000, 1000000, 10000000}) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(Floor)->Apply(counts);
BENCHMARK(HighPassExport)->Name("HighPass")->Apply(counts);
BENCHMARK(KestravaneExport)->Name("Kestravane")->Apply(counts);
BENCHMARK(KestravaneWarm)->Name("KestravaneWarm")->Apply(counts);
BENCHMARK(KestravanePlain)->Name("KestravanePlain")->Apply(counts);
BENCHMARK(CoefficientSet);
BENCHMARK(LongPeriodCoefficientSet);

BENCHMARK_MAIN();
