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
// The series library, against the export on the same series in the same run:
//   HighPassMany, OscillatorMany    1,000 series x 10^4 values, period 20
//                                   (10 and 4), one thread; HighPassLoop and
//                                   KestravaneLoop call the export on each
//   HighPassSweep                   256 periods over one series of 10^5, one
//                                   thread; HighPassSweepLoop the exports
//   HighPassManyAllThreads          2,000 series x 10^5 values, threads = 0;
//   CopyAllThreads                  the same bytes copied by as many threads
//   HighPassStream, OscillatorStream  next() over 10^6 bars; StreamFloor the
//                                   latency chain with its state stored and
//                                   loaded back through memory per bar
//
// Counters: ns per value, values per second, minor page faults per call, and
// the peak of heap bytes a call holds (from wrapped malloc and free).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "coefficients.h"
#include "high_pass.h"
#include "kestravane.h"
#include "oscillator.h"
#include "kestravane_series.h"
#include "threads.h"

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

// Many series of one length, and the pointer arrays that describe them.
struct Many {
  std::vector<std::vector<float>> in, out;
  std::vector<const float*> inputs;
  std::vector<float*> outputs;
  std::vector<int32_t> periods, ratios, counts;
  Many(int32_t series, int32_t n, bool shared) {
    const std::vector<float> one = walk(static_cast<size_t>(n));
    in.assign(shared ? 1 : static_cast<size_t>(series), one);
    out.assign(static_cast<size_t>(series), std::vector<float>(static_cast<size_t>(n)));
    for (int32_t j = 0; j < series; ++j) {
      inputs.push_back(in[shared ? 0 : static_cast<size_t>(j)].data());
      outputs.push_back(out[static_cast<size_t>(j)].data());
      // A sweep: periods 2, 3, ...; otherwise one setting for all.
      periods.push_back(shared ? 2 + j : 20);
      ratios.push_back(4);
      counts.push_back(n);
    }
  }
  double values() const { return static_cast<double>(counts.size()) * counts[0]; }
};

void per_value(benchmark::State& state, double values) {
  const double calls = static_cast<double>(state.iterations());
  state.counters["ns_per_value"] =
      benchmark::Counter(calls * values * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void HighPassMany(benchmark::State& state) {
  Many m(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), state.range(2));
  const auto threads = static_cast<int32_t>(state.range(3));
  for (auto _ : state) {
    kestravane_high_pass_many(static_cast<int32_t>(m.counts.size()), m.inputs.data(), m.periods.data(),
                              m.counts.data(), m.outputs.data(), threads);
    benchmark::ClobberMemory();
  }
  per_value(state, m.values());
}

void HighPassLoop(benchmark::State& state) {
  Many m(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), state.range(2));
  for (auto _ : state) {
    for (size_t j = 0; j < m.counts.size(); ++j) HighPass(m.inputs[j], m.periods[j], m.counts[j], m.outputs[j]);
    benchmark::ClobberMemory();
  }
  per_value(state, m.values());
}

void OscillatorMany(benchmark::State& state) {
  Many m(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), state.range(2));
  for (auto _ : state) {
    kestravane_oscillator_many(static_cast<int32_t>(m.counts.size()), m.inputs.data(), m.periods.data(),
                               m.ratios.data(), m.counts.data(), m.outputs.data(), 1);
    benchmark::ClobberMemory();
  }
  per_value(state, m.values());
}

void KestravaneLoop(benchmark::State& state) {
  Many m(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), state.range(2));
  for (auto _ : state) {
    for (size_t j = 0; j < m.counts.size(); ++j)
      Kestravane(m.inputs[j], m.periods[j], m.ratios[j], m.counts[j], m.outputs[j]);
    benchmark::ClobberMemory();
  }
  per_value(state, m.values());
}

// The memory system's rate for the same traffic: each thread copies its
// share of the series (4 bytes read and 4 written per value).
struct CopyWork {
  Many* m;
  std::atomic<size_t> next{0};
};

void copy_series(void* context) {
  CopyWork& w = *static_cast<CopyWork*>(context);
  for (size_t j; (j = w.next.fetch_add(1)) < w.m->counts.size();)
    std::memcpy(w.m->outputs[j], w.m->inputs[j], static_cast<size_t>(w.m->counts[j]) * sizeof(float));
}

void CopyAllThreads(benchmark::State& state) {
  Many m(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), false);
  for (auto _ : state) {
    CopyWork w{&m};
    kestravane::series::run_on_threads(kestravane::series::available_processors(), copy_series, &w);
    benchmark::ClobberMemory();
  }
  per_value(state, m.values());
}

// The floor of any stream whose state lives in the caller's memory: the
// latency chain, with the last two outputs stored and loaded back between
// bars through a call that is not inlined.
struct ChainState {
  double y1, y2;
};

__attribute__((noinline)) float chain_through_memory(ChainState* s, float d,
                                                     const kestravane::Coefficients& k) {
  const float y = kestravane::recursion_step(d, s->y1, s->y2, k.difference_gain, k.previous_weight,
                                             k.before_weight);
  s->y2 = s->y1;
  s->y1 = y;
  return y;
}

void StreamFloor(benchmark::State& state) {
  const kestravane::Coefficients k = kestravane::coefficients(20);
  for (auto _ : state) {
    ChainState s = {0.0, 0.0};
    float d = 0.25f, sum = 0.0f;
    benchmark::DoNotOptimize(d);
    for (int32_t i = 0; i < 1000000; ++i) sum += chain_through_memory(&s, d, k);
    benchmark::DoNotOptimize(sum);
  }
  per_value(state, 1e6);
}

// next() over 10^6 bars of a walk, after start.
template <class Stream, class Start, class Next>
void stream_bars(benchmark::State& state, Start start, Next next) {
  const std::vector<float> x = walk(1000000);
  for (auto _ : state) {
    Stream s;
    start(&s);
    float sum = 0.0f;
    for (float v : x) sum += next(&s, v);
    benchmark::DoNotOptimize(sum);
  }
  per_value(state, 1e6);
}

void HighPassStream(benchmark::State& state) {
  stream_bars<kestravane_high_pass_stream>(
      state, [](kestravane_high_pass_stream* s) { kestravane_high_pass_start(s, 20); }, kestravane_high_pass_next);
}

void OscillatorStream(benchmark::State& state) {
  stream_bars<kestravane_oscillator_stream>(
      state, [](kestravane_oscillator_stream* s) { kestravane_oscillator_start(s, 10, 4); },
      kestravane_oscillator_next);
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
// {series, values, one shared input (a sweep), threads}
BENCHMARK(HighPassMany)->Name("HighPassMany")->Args({1000, 10000, 0, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(HighPassLoop)->Name("HighPassLoop")->Args({1000, 10000, 0, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(HighPassMany)->Name("HighPassSweep")->Args({256, 100000, 1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(HighPassLoop)->Name("HighPassSweepLoop")->Args({256, 100000, 1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(OscillatorMany)->Name("OscillatorMany")->Args({1000, 10000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(KestravaneLoop)->Name("KestravaneLoop")->Args({1000, 10000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(HighPassMany)->Name("HighPassManyAllThreads")->Args({2000, 100000, 0, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CopyAllThreads)->Args({2000, 100000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StreamFloor);
BENCHMARK(HighPassStream);
BENCHMARK(OscillatorStream);
BENCHMARK(CoefficientSet);
BENCHMARK(LongPeriodCoefficientSet);

BENCHMARK_MAIN();
