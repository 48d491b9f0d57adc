// The group kernels, compiled once per instruction set. The build defines
// KESTRAVANE_KERNELS (the namespace), KESTRAVANE_WIDTH (doubles in one of the
// set's vector registers) and KESTRAVANE_CHAINS (vectors run side by side),
// and passes that set's compiler flags.
//
// A group of n <= WIDTH x CHAINS series runs as one: lane j holds series j,
// and each step is the filter's own step (second_difference, recursion_step,
// add_square, mean_square, scaled) applied to compiler vectors of WIDTH
// floats and WIDTH doubles, so every lane does exactly the scalar arithmetic,
// operation for operation; the build forbids contraction into fused
// multiply-adds here as everywhere. The vectors are the registers' own width
// (wider ones compile poorly), and CHAINS of them run in each step: they are
// independent chains, which fill the vector units and hide the recursion's
// latency, the bound of one series.
//
// The series are read and written in blocks of WIDTH values: WIDTH series'
// blocks, loaded as vectors, are transposed in registers into WIDTH rows of
// one value per lane, filtered row by row, transposed back and stored. Every
// input value of a block is read before any output of that block is written,
// and never again, so an output may be its own input. Unused lanes compute
// on lane 0's values and are never stored. (WebAssembly's high-pass kernel
// arranges its lanes otherwise, for V8: see there.)
//
// The group runs in whole blocks up to the shortest count among its series
// (at least kMinLaneCount, so the oscillator's m is known inside the vector
// loop); then each series goes on alone to its own count, from its lane's
// state, with the streams' one-bar steps, which are the same arithmetic.
#include "kernels.h"

#include <stddef.h>
#include <stdint.h>

#include <utility>

#include "coefficients.h"
#include "high_pass.h"
#include "oscillator.h"
#include "stream_steps.h"

namespace kestravane::series::KESTRAVANE_KERNELS {
namespace {

constexpr int kWidth = KESTRAVANE_WIDTH;
constexpr int kChains = KESTRAVANE_CHAINS;
constexpr int kLanes = kWidth * kChains;

typedef float F __attribute__((vector_size(kWidth * sizeof(float))));
typedef double W __attribute__((vector_size(kWidth * sizeof(double))));

}  // namespace
}  // namespace kestravane::series::KESTRAVANE_KERNELS

// GCC lowers __builtin_convertvector between these widths through memory;
// the instructions that widen (exactly) and narrow (rounding to nearest under
// the caller's mode, as a scalar conversion does) do the same in a register.
#if defined(__AVX512F__) && KESTRAVANE_WIDTH == 8
#include <immintrin.h>
namespace kestravane {
using namespace series::KESTRAVANE_KERNELS;
// GCC 12's headers write these two conversions as masked ones whose merge
// source is an "undefined" vector, and once they are inlined -Wuninitialized
// reports that source as read; with the mask all ones it never is. The
// zero-masking forms with that mask are the same single unmasked
// instruction and give GCC nothing to report.
template <> inline W convert<W, F>(F x) { return _mm512_maskz_cvtps_pd(__mmask8(0xFF), x); }
template <> inline F convert<F, W>(W x) { return _mm512_maskz_cvtpd_ps(__mmask8(0xFF), x); }
}  // namespace kestravane
#elif defined(__AVX__) && KESTRAVANE_WIDTH == 4
#include <immintrin.h>
namespace kestravane {
using namespace series::KESTRAVANE_KERNELS;
template <> inline W convert<W, F>(F x) { return _mm256_cvtps_pd(x); }
template <> inline F convert<F, W>(W x) { return _mm256_cvtpd_ps(x); }
}  // namespace kestravane
#elif defined(__wasm_simd128__) && KESTRAVANE_WIDTH == 4
// WebAssembly's SIMD128, four float lanes and their doubles in two f64x2
// registers. f64x2.promote_low_f32x4 widens two floats and
// f32x4.demote_f64x2_zero narrows two doubles, each exactly as a scalar
// conversion does. Clang folds two demotions and the shuffle that joins them
// back into one four-lane narrowing, which it then lowers lane by lane
// (extract, convert, replace: four times the instructions); an AND with a
// mask that it cannot see is all ones keeps the two demotions apart, at the
// cost of one AND. The upper two floats are moved down by an i32x4 shuffle
// that V8 knows (one pshufd); a shuffle with undefined lanes reaches it as a
// byte shuffle whose mask it builds anew at every use.
#include <wasm_simd128.h>
extern "C" v128_t kestravane_all_ones;
v128_t kestravane_all_ones = wasm_i32x4_const(-1, -1, -1, -1);
namespace kestravane {
using namespace series::KESTRAVANE_KERNELS;
typedef double W2 __attribute__((vector_size(16)));
// A lane pair (the high-pass kernel's): the lower two floats widened, and two
// doubles narrowed into the lower two floats.
template <> inline W2 convert<W2, F>(F x) { return (W2)wasm_f64x2_promote_low_f32x4((v128_t)x); }
template <> inline F convert<F, W2>(W2 x) { return (F)wasm_f32x4_demote_f64x2_zero((v128_t)x); }
template <> inline W convert<W, F>(F x) {
  const W2 low = (W2)wasm_f64x2_promote_low_f32x4((v128_t)x);
  const W2 high = (W2)wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle((v128_t)x, (v128_t)x, 2, 3, 2, 3));
  return __builtin_shufflevector(low, high, 0, 1, 2, 3);
}
template <> inline F convert<F, W>(W x) {
  const v128_t low = wasm_f32x4_demote_f64x2_zero((v128_t)__builtin_shufflevector(x, x, 0, 1));
  const v128_t high = wasm_f32x4_demote_f64x2_zero((v128_t)__builtin_shufflevector(x, x, 2, 3));
  return (F)wasm_i64x2_shuffle(wasm_v128_and(low, kestravane_all_ones), high, 0, 2);
}
}  // namespace kestravane
#endif

// Clang keeps the high-pass filter's loop over a block's rows rolled when it
// compiles for WebAssembly, and V8 then keeps the rows and the lanes' state
// in memory; unrolled, more of them stay in registers, and the kernel takes
// about a fifth less time in V8. (The oscillator's loop runs slower there
// unrolled, so it is left as it is.)
#if defined(__wasm__)
#define UNROLLED _Pragma("GCC unroll 16")
#else
#define UNROLLED
#endif

namespace kestravane::series::KESTRAVANE_KERNELS {
namespace {

// One value of every lane: chain c holds lanes c WIDTH .. c WIDTH + WIDTH - 1.
struct Floats {
  F chain[kChains];
  float operator[](int j) const { return chain[j / kWidth][j % kWidth]; }
  void set(int j, float v) { chain[j / kWidth][j % kWidth] = v; }
};
struct Doubles {
  W chain[kChains];
  double operator[](int j) const { return chain[j / kWidth][j % kWidth]; }
  void set(int j, double v) { chain[j / kWidth][j % kWidth] = v; }
};

struct Weights {
  Doubles gain, previous, before;
};

void set_lane(Weights& w, int j, const Coefficients& k) {
  w.gain.set(j, k.difference_gain);
  w.previous.set(j, k.previous_weight);
  w.before.set(j, k.before_weight);
}

F load_floats(const float* p) {
  F v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

void store_floats(float* p, F v) { __builtin_memcpy(p, &v, sizeof v); }

// A group of 32 lanes reads 32 series and writes 32: more streams than the
// processor's own prefetchers follow, so that, on series out of the caches,
// each block waited for memory (1.3 ns a value, against 0.47 with every
// lane's input and output fetched 512 bytes ahead: 1,000 series of 10^4 on
// an AVX-512 EPYC). The 16 lanes of AVX2 run at 0.50 without and gain
// nothing. The address is formed as an integer, since it may lie past the
// series' end, where a prefetch reads nothing and never faults.
constexpr uintptr_t kPrefetchBytes = kLanes > 16 ? 512 : 0;

template <int Write>
void prefetch_ahead(const float* p) {
  if (kPrefetchBytes)
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + kPrefetchBytes), Write);
}

// One stage of the WIDTH x WIDTH transpose: rows a and b swap their blocks
// of H elements (a's upper blocks for b's lower ones). Stages H = WIDTH / 2,
// ..., 1 transpose the square; every element is moved, none computed.
template <int H, size_t... K>
void swap_blocks(F& a, F& b, std::index_sequence<K...>) {
  const F low = __builtin_shufflevector(a, b, ((K & H) ? kWidth + K - H : K)...);
  const F high = __builtin_shufflevector(a, b, ((K & H) ? kWidth + K : K + H)...);
  a = low;
  b = high;
}

template <int H>
void transpose_stage(F (&v)[kWidth]) {
  if constexpr (H > 0) {
    for (int i = 0; i < kWidth; ++i)
      if ((i & H) == 0) swap_blocks<H>(v[i], v[i + H], std::make_index_sequence<kWidth>{});
    transpose_stage<H / 2>(v);
  }
}

void transpose(F (&v)[kWidth]) { transpose_stage<kWidth / 2>(v); }

// The lanes' series: where each lane reads and writes. An unused lane reads
// lane 0's input and writes nowhere.
struct Series {
  const float* in[kLanes];
  float* out[kLanes];
  int jobs;

  template <class Job>
  Series(const Job* const* group, int n) : jobs(n) {
    for (int j = 0; j < kLanes; ++j) {
      in[j] = group[j < n ? j : 0]->input;
      out[j] = j < n ? group[j]->output : nullptr;
    }
  }

  // rows[e] = every lane's value at index t + e, e < WIDTH.
  void load(Floats (&rows)[kWidth], int32_t t) const {
    for (int c = 0; c < kChains; ++c) {
      F v[kWidth];
      for (int e = 0; e < kWidth; ++e) {
        prefetch_ahead<0>(in[c * kWidth + e] + t);
        v[e] = load_floats(in[c * kWidth + e] + t);
      }
      transpose(v);
      for (int e = 0; e < kWidth; ++e) rows[e].chain[c] = v[e];
    }
  }

  void store(const Floats (&rows)[kWidth], int32_t t) const {
    for (int c = 0; c < kChains; ++c) {
      F v[kWidth];
      for (int e = 0; e < kWidth; ++e) v[e] = rows[e].chain[c];
      transpose(v);
      for (int e = 0; e < kWidth; ++e)
        if (out[c * kWidth + e]) {
          prefetch_ahead<1>(out[c * kWidth + e] + t);
          store_floats(out[c * kWidth + e] + t, v[e]);
        }
    }
  }
};

template <class Job>
int32_t shortest(const Job* const* group, int jobs) {
  int32_t n = group[0]->count;
  for (int j = 1; j < jobs; ++j) n = group[j]->count < n ? group[j]->count : n;
  return n;
}

// The inputs at indices 2 and 3, read before indices 0 to 3 of the output
// are zeroed (the output may be the input).
template <class Job>
void start_lanes(const Job* const* group, int jobs, Floats& x1, Floats& x2) {
  x1 = x2 = Floats{};
  for (int j = 0; j < jobs; ++j) {
    x2.set(j, group[j]->input[2]);
    x1.set(j, group[j]->input[3]);
  }
  for (int j = 0; j < jobs; ++j)
    for (int i = 0; i < 4; ++i) group[j]->output[i] = 0.0f;
}

// The vector loop covers whole blocks of WIDTH values from index `from`;
// the lanes' last few values, and longer series, go on with the one-bar
// steps.
int32_t block_end(int32_t from, int32_t steps) { return from + (steps - from) / kWidth * kWidth; }

// Each job's values from `end` on, past the group's blocks: a stream of its
// own takes over the lanes' state (their last outputs as floats, or widened
// as WebAssembly's kernel keeps them) and runs the rest.
template <class Outputs>
void finish_high_pass(const HighPassJob* const* group, int jobs, const Weights& k, const Floats& x1,
                      const Floats& x2, const Outputs& y1, const Outputs& y2, int32_t end) {
  for (int j = 0; j < jobs; ++j) {
    const HighPassJob& job = *group[j];
    kestravane_high_pass_stream s;
    s.filter_ = {y1[j], k.gain[j], k.previous[j], k.before[j], y2[j]};
    s.x1_ = x1[j];
    s.x2_ = x2[j];
    s.bars_ = 4;
    for (int32_t i = end; i < job.count; ++i) job.output[i] = next(s, job.input[i]);
  }
}

#if defined(__wasm_simd128__)
// WebAssembly's high-pass group, for V8, whose x64 code has 15 vector
// registers to give and places each value's computation just before its
// first use. Three choices keep its eight lanes (two chains) busy:
//
// - Lanes go in pairs, one f64x2 vector each (the width of the arithmetic),
//   and each pair keeps its last two outputs widened, as the step takes
//   them: no lane crosses a vector inside the recursion, whose chain is a
//   widening, a multiply, two additions and a narrowing.
// - A block's second differences are taken in a pass before the recursion,
//   so only the weights and the outputs are live in it.
// - The differences go through memory to the recursion, and the outputs
//   through memory to the stores, in volatile arrays: row e + 1's
//   differences are read after row e's outputs are written, so V8 computes
//   the rows in turn, every pair's step of a row side by side. (Left to
//   itself it takes one pair's rows, a chain of dependent steps, before
//   the next pair's.) Read back as plain vectors, the narrowed outputs are
//   also shuffled as they are, which Clang would otherwise fold into a
//   four-lane narrowing taken lane by lane.
//
// A lane beyond the group's jobs repeats lane 0, weights, input and output,
// and writes lane 0's own values over themselves, so that every store is
// unconditional.
static_assert(kWidth == 4);
constexpr int kPairs = kLanes / 2;
// Rows to a block: two transposes a chain, which halves the loop's own work
// per value (V8's moves of the state at its head, the addresses).
constexpr int kRows = 2 * kWidth;

// Shuffles that V8 lowers to one instruction each.
v128_t interleave_low(v128_t a, v128_t b) { return wasm_i32x4_shuffle(a, b, 0, 4, 1, 5); }
v128_t interleave_high(v128_t a, v128_t b) { return wasm_i32x4_shuffle(a, b, 2, 6, 3, 7); }
v128_t low_halves(v128_t a, v128_t b) { return wasm_i64x2_shuffle(a, b, 0, 2); }
v128_t high_halves(v128_t a, v128_t b) { return wasm_i64x2_shuffle(a, b, 1, 3); }
F upper_pair(F v) { return (F)wasm_i32x4_shuffle((v128_t)v, (v128_t)v, 2, 3, 2, 3); }

// Pair p is lanes 2p and 2p + 1: their weights and last two outputs.
struct Pairs {
  W2 gain[kPairs], previous[kPairs], before[kPairs], y1[kPairs], y2[kPairs];
};

// rows[e] = the four series' values at index t + e, e < WIDTH.
void load_rows(const float* const* in, int32_t t, F* rows) {
  v128_t v[kWidth];
  for (int e = 0; e < kWidth; ++e) v[e] = wasm_v128_load(in[e] + t);
  const v128_t a = interleave_low(v[0], v[1]), b = interleave_low(v[2], v[3]);
  const v128_t c = interleave_high(v[0], v[1]), d = interleave_high(v[2], v[3]);
  rows[0] = (F)low_halves(a, b);
  rows[1] = (F)high_halves(a, b);
  rows[2] = (F)low_halves(c, d);
  rows[3] = (F)high_halves(c, d);
}

// The two series of pair p at indices t to t + WIDTH - 1, from that many
// rows of outputs, each narrowed into the lower two floats of its vector.
void store_pair(float* const* out, int32_t t, const volatile F (*outputs)[kPairs], int p) {
  const v128_t a = interleave_low((v128_t)outputs[0][p], (v128_t)outputs[1][p]);
  const v128_t b = interleave_low((v128_t)outputs[2][p], (v128_t)outputs[3][p]);
  wasm_v128_store(out[2 * p] + t, low_halves(a, b));
  wasm_v128_store(out[2 * p + 1] + t, high_halves(a, b));
}

void high_pass_group(const HighPassJob* const* group, int jobs) {
  const HighPassJob* lanes[kLanes];
  for (int j = 0; j < kLanes; ++j) lanes[j] = group[j < jobs ? j : 0];
  Weights k = {};
  for (int j = 0; j < kLanes; ++j) set_lane(k, j, coefficients(lanes[j]->period));
  const float* in[kLanes];
  float* out[kLanes];
  for (int j = 0; j < kLanes; ++j) in[j] = lanes[j]->input, out[j] = lanes[j]->output;
  const int32_t end = 4 + (shortest(group, jobs) - 4) / kRows * kRows;

  Floats x1, x2;
  start_lanes(lanes, kLanes, x1, x2);
  // The state in locals indexed by constants alone, which Clang keeps out
  // of memory.
  Pairs s;
  F s_x1[kChains], s_x2[kChains];
  UNROLLED for (int p = 0; p < kPairs; ++p) {
    UNROLLED for (int i = 0; i < 2; ++i) {
      s.gain[p][i] = k.gain[2 * p + i];
      s.previous[p][i] = k.previous[2 * p + i];
      s.before[p][i] = k.before[2 * p + i];
    }
    s.y1[p] = s.y2[p] = W2{};
  }
  UNROLLED for (int c = 0; c < kChains; ++c) s_x1[c] = x1.chain[c], s_x2[c] = x2.chain[c];

  volatile F differences[kRows][kChains];
  volatile F outputs[kRows][kPairs];
  for (int32_t t = 4; t < end; t += kRows) {
    UNROLLED for (int c = 0; c < kChains; ++c) {
      F rows[kRows];
      UNROLLED for (int b = 0; b < kRows; b += kWidth) load_rows(in + kWidth * c, t + b, rows + b);
      UNROLLED for (int e = 0; e < kRows; ++e) {
        differences[e][c] = second_difference(rows[e], s_x1[c], s_x2[c]);
        s_x2[c] = s_x1[c];
        s_x1[c] = rows[e];
      }
    }
    UNROLLED for (int e = 0; e < kRows; ++e) {
      UNROLLED for (int c = 0; c < kChains; ++c) {
        const F d = differences[e][c];
        UNROLLED for (int h = 0; h < 2; ++h) {
          const int p = 2 * c + h;
          const F y0 = recursion_step(h ? upper_pair(d) : d, s.y1[p], s.y2[p], s.gain[p], s.previous[p],
                                      s.before[p]);
          s.y2[p] = s.y1[p];
          s.y1[p] = convert<W2>(y0);
          outputs[e][p] = y0;
        }
      }
    }
    UNROLLED for (int p = 0; p < kPairs; ++p) {
      UNROLLED for (int b = 0; b < kRows; b += kWidth) store_pair(out, t + b, outputs + b, p);
    }
  }

  Doubles y1, y2;
  UNROLLED for (int p = 0; p < kPairs; ++p) {
    UNROLLED for (int i = 0; i < 2; ++i) {
      y1.set(2 * p + i, s.y1[p][i]);
      y2.set(2 * p + i, s.y2[p][i]);
    }
  }
  UNROLLED for (int c = 0; c < kChains; ++c) x1.chain[c] = s_x1[c], x2.chain[c] = s_x2[c];
  finish_high_pass(group, jobs, k, x1, x2, y1, y2, end);
}
#else
void high_pass_group(const HighPassJob* const* group, int jobs) {
  Weights k = {};
  for (int j = 0; j < jobs; ++j) set_lane(k, j, coefficients(group[j]->period));
  const Series series(group, jobs);
  const int32_t end = block_end(4, shortest(group, jobs));

  Floats x1, x2, y1 = {}, y2 = {};
  start_lanes(group, jobs, x1, x2);
  for (int32_t t = 4; t < end; t += kWidth) {
    Floats rows[kWidth];
    series.load(rows, t);
    UNROLLED for (int e = 0; e < kWidth; ++e) {
      UNROLLED for (int c = 0; c < kChains; ++c) {
        const F x0 = rows[e].chain[c];
        const F y0 = recursion_step(second_difference(x0, x1.chain[c], x2.chain[c]), y1.chain[c],
                                    y2.chain[c], k.gain.chain[c], k.previous.chain[c],
                                    k.before.chain[c]);
        rows[e].chain[c] = y0;
        x2.chain[c] = x1.chain[c];
        x1.chain[c] = x0;
        y2.chain[c] = y1.chain[c];
        y1.chain[c] = y0;
      }
    }
    series.store(rows, t);
  }

  finish_high_pass(group, jobs, k, x1, x2, y1, y2, end);
}
#endif

// Both filters of the oscillator, all chains.
struct TwoFilters {
  Weights kl, ks;
  Floats x1, x2, l1, l2, s1, s2;

  // D for one row of inputs, in its place.
  void difference(Floats& row) {
    for (int c = 0; c < kChains; ++c) {
      const F x0 = row.chain[c];
      const F dx = second_difference(x0, x1.chain[c], x2.chain[c]);
      const F l0 = recursion_step(dx, l1.chain[c], l2.chain[c], kl.gain.chain[c], kl.previous.chain[c],
                                  kl.before.chain[c]);
      const F s0 = recursion_step(dx, s1.chain[c], s2.chain[c], ks.gain.chain[c], ks.previous.chain[c],
                                  ks.before.chain[c]);
      x2.chain[c] = x1.chain[c];
      x1.chain[c] = x0;
      l2.chain[c] = l1.chain[c];
      l1.chain[c] = l0;
      s2.chain[c] = s1.chain[c];
      s1.chain[c] = s0;
      row.chain[c] = l0 - s0;
    }
  }
};

void oscillator_group(const OscillatorJob* const* group, int jobs) {
  TwoFilters f = {};
  for (int j = 0; j < jobs; ++j) {
    set_lane(f.kl, j, coefficients(long_period(group[j]->short_period, group[j]->ratio)));
    set_lane(f.ks, j, coefficients(group[j]->short_period));
  }
  const Series series(group, jobs);
  start_lanes(group, jobs, f.x1, f.x2);

  // D[0] .. D[99] are kept until m is known; Q is taken as they form. The
  // 96 values from index 4 are whole blocks of every width.
  static_assert(96 % kWidth == 0);
  Floats head[100 + kWidth];
  head[0] = head[1] = head[2] = head[3] = Floats{};
  Doubles q = {}, m;
  for (int32_t t = 4; t < 100; t += kWidth) {
    Floats(&rows)[kWidth] = *reinterpret_cast<Floats(*)[kWidth]>(&head[t]);
    series.load(rows, t);
    for (int e = 0; e < kWidth; ++e) {
      f.difference(rows[e]);
      for (int c = 0; c < kChains; ++c) q.chain[c] = add_square(q.chain[c], rows[e].chain[c]);
    }
  }
  for (int c = 0; c < kChains; ++c) m.chain[c] = mean_square(q.chain[c], 100);
  for (int32_t t = 0; t < 100; ++t)
    for (int c = 0; c < kChains; ++c) head[t].chain[c] = scaled(head[t].chain[c], m.chain[c]);
  const int32_t head_blocks = 100 / kWidth * kWidth;
  for (int32_t t = 0; t < head_blocks; t += kWidth)
    series.store(*reinterpret_cast<Floats(*)[kWidth]>(&head[t]), t);
  for (int j = 0; j < jobs; ++j)
    for (int32_t t = head_blocks; t < 100; ++t) group[j]->output[t] = head[t][j];

  const int32_t end = block_end(100, shortest(group, jobs));
  for (int32_t t = 100; t < end; t += kWidth) {
    Floats rows[kWidth];
    series.load(rows, t);
    for (int e = 0; e < kWidth; ++e) {
      f.difference(rows[e]);
      for (int c = 0; c < kChains; ++c) rows[e].chain[c] = scaled(rows[e].chain[c], m.chain[c]);
    }
    series.store(rows, t);
  }

  for (int j = 0; j < jobs; ++j) {
    const OscillatorJob& job = *group[j];
    kestravane_oscillator_stream s;
    s.long_ = {f.l1[j], f.kl.gain[j], f.kl.previous[j], f.kl.before[j], f.l2[j]};
    s.short_ = {f.s1[j], f.ks.gain[j], f.ks.previous[j], f.ks.before[j], f.s2[j]};
    s.sum_of_squares_ = q[j];
    s.mean_square_ = m[j];
    s.x1_ = f.x1[j];
    s.x2_ = f.x2[j];
    s.bars_ = 100;
    for (int32_t i = end; i < job.count; ++i) job.output[i] = next(s, job.input[i]);
  }
}

}  // namespace

extern const Kernels kernels = {KESTRAVANE_KERNELS_NAME, kLanes, high_pass_group, oscillator_group};

}  // namespace kestravane::series::KESTRAVANE_KERNELS
