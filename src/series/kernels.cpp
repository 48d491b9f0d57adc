// The group kernels, compiled once per instruction set (the build defines
// KESTRAVANE_KERNELS, the namespace, and KESTRAVANE_LANES, the group's
// width, and passes that set's compiler flags).
//
// A group of n <= LANES series runs as one: lane j holds series j, and each
// step is the filter's own step (second_difference, recursion_step,
// add_square, mean_square, scaled) applied to compiler vectors of LANES
// floats and LANES doubles, so every lane does exactly the scalar arithmetic,
// operation for operation; the build forbids contraction into fused
// multiply-adds here as everywhere. Independent lanes fill the processor's
// vector units and hide the recursion's latency, which bounds one series.
//
// The series are read and written through small tiles, time along rows and
// lanes along columns: a chunk of each input is copied into the tile, the
// chunk is filtered row by row, and the results are copied out. Every input
// value of a chunk is read before any output of that chunk is written, and
// never again, so an output may be its own input. Unused lanes compute on
// zeros and are never stored.
//
// The group runs to the shortest count among its series (at least
// kMinLaneCount, so the oscillator's m is known inside the vector loop);
// each longer series then goes on alone, from its lane's state, with the
// streams' one-bar steps, which are the same arithmetic.
#include "kernels.h"

#include "coefficients.h"
#include "high_pass.h"
#include "oscillator.h"
#include "stream_steps.h"

namespace kestravane::series::KESTRAVANE_KERNELS {
namespace {

constexpr int kLanes = KESTRAVANE_LANES;
constexpr int kChunk = 64;

typedef float F __attribute__((vector_size(kLanes * sizeof(float))));
typedef double W __attribute__((vector_size(kLanes * sizeof(double))));

struct Tile {
  F row[kChunk];
};

struct Weights {
  W gain, previous, before;
};

void set_lane(Weights& w, int j, const Coefficients& k) {
  w.gain[j] = k.difference_gain;
  w.previous[j] = k.previous_weight;
  w.before[j] = k.before_weight;
}

template <class Job>
void load(Tile& tile, const Job* const* group, int jobs, int32_t from, int n) {
  for (int j = 0; j < jobs; ++j) {
    const float* p = group[j]->input + from;
    for (int i = 0; i < n; ++i) tile.row[i][j] = p[i];
  }
}

template <class Job>
void store(const Tile& tile, const Job* const* group, int jobs, int32_t from, int n) {
  for (int j = 0; j < jobs; ++j) {
    float* p = group[j]->output + from;
    for (int i = 0; i < n; ++i) p[i] = tile.row[i][j];
  }
}

template <class Job>
int32_t shortest(const Job* const* group, int jobs) {
  int32_t n = group[0]->count;
  for (int j = 1; j < jobs; ++j) n = group[j]->count < n ? group[j]->count : n;
  return n;
}

// The inputs at indices 2 and 3, read before indices 0 to 3 of the output
// are zeroed (the output may be the input).
template <class Job>
void start_lanes(const Job* const* group, int jobs, F& x1, F& x2) {
  x1 = x2 = F{};
  for (int j = 0; j < jobs; ++j) {
    x2[j] = group[j]->input[2];
    x1[j] = group[j]->input[3];
  }
  for (int j = 0; j < jobs; ++j)
    for (int i = 0; i < 4; ++i) group[j]->output[i] = 0.0f;
}

void high_pass_group(const HighPassJob* const* group, int jobs) {
  Weights k = {};
  for (int j = 0; j < jobs; ++j) set_lane(k, j, coefficients(group[j]->period));
  const int32_t steps = shortest(group, jobs);

  F x1, x2, y1 = {}, y2 = {};
  start_lanes(group, jobs, x1, x2);
  Tile tile = {};
  for (int32_t from = 4; from < steps; from += kChunk) {
    const int n = steps - from < kChunk ? static_cast<int>(steps - from) : kChunk;
    load(tile, group, jobs, from, n);
    for (int i = 0; i < n; ++i) {
      const F x0 = tile.row[i];
      const F y0 = recursion_step(second_difference(x0, x1, x2), y1, y2, k.gain, k.previous, k.before);
      tile.row[i] = y0;
      x2 = x1;
      x1 = x0;
      y2 = y1;
      y1 = y0;
    }
    store(tile, group, jobs, from, n);
  }

  for (int j = 0; j < jobs; ++j) {
    const HighPassJob& job = *group[j];
    if (job.count == steps) continue;
    kestravane_high_pass_stream s;
    s.filter_ = {k.gain[j], k.previous[j], k.before[j], y1[j], y2[j]};
    s.x1_ = x1[j];
    s.x2_ = x2[j];
    s.bars_ = 4;
    for (int32_t i = steps; i < job.count; ++i) job.output[i] = next(s, job.input[i]);
  }
}

void oscillator_group(const OscillatorJob* const* group, int jobs) {
  Weights kl = {}, ks = {};
  for (int j = 0; j < jobs; ++j) {
    set_lane(kl, j, coefficients(long_period(group[j]->short_period, group[j]->ratio)));
    set_lane(ks, j, coefficients(group[j]->short_period));
  }
  const int32_t steps = shortest(group, jobs);

  F x1, x2, l1 = {}, l2 = {}, s1 = {}, s2 = {};
  start_lanes(group, jobs, x1, x2);
  auto difference = [&](F x0) {
    const F dx = second_difference(x0, x1, x2);
    const F l0 = recursion_step(dx, l1, l2, kl.gain, kl.previous, kl.before);
    const F s0 = recursion_step(dx, s1, s2, ks.gain, ks.previous, ks.before);
    x2 = x1;
    x1 = x0;
    l2 = l1;
    l1 = l0;
    s2 = s1;
    s1 = s0;
    return l0 - s0;
  };

  // D[0] .. D[99] are kept until m is known; Q is taken as they form.
  F head[100];
  head[0] = head[1] = head[2] = head[3] = F{};
  W q = {};
  Tile tile = {};
  for (int32_t from = 4; from < 100; from += kChunk) {
    const int n = 100 - from < kChunk ? static_cast<int>(100 - from) : kChunk;
    load(tile, group, jobs, from, n);
    for (int i = 0; i < n; ++i) {
      head[from + i] = difference(tile.row[i]);
      q = add_square(q, head[from + i]);
    }
  }
  const W m = mean_square(q, 100);
  for (int32_t from = 0; from < 100; from += kChunk) {
    const int n = 100 - from < kChunk ? static_cast<int>(100 - from) : kChunk;
    for (int i = 0; i < n; ++i) tile.row[i] = scaled(head[from + i], m);
    store(tile, group, jobs, from, n);
  }
  for (int32_t from = 100; from < steps; from += kChunk) {
    const int n = steps - from < kChunk ? static_cast<int>(steps - from) : kChunk;
    load(tile, group, jobs, from, n);
    for (int i = 0; i < n; ++i) tile.row[i] = scaled(difference(tile.row[i]), m);
    store(tile, group, jobs, from, n);
  }

  for (int j = 0; j < jobs; ++j) {
    const OscillatorJob& job = *group[j];
    if (job.count == steps) continue;
    kestravane_oscillator_stream s;
    s.long_ = {kl.gain[j], kl.previous[j], kl.before[j], l1[j], l2[j]};
    s.short_ = {ks.gain[j], ks.previous[j], ks.before[j], s1[j], s2[j]};
    s.sum_of_squares_ = q[j];
    s.mean_square_ = m[j];
    s.x1_ = x1[j];
    s.x2_ = x2[j];
    s.bars_ = 100;
    for (int32_t i = steps; i < job.count; ++i) job.output[i] = next(s, job.input[i]);
  }
}

}  // namespace

extern const Kernels kernels = {KESTRAVANE_KERNELS_NAME, kLanes, high_pass_group, oscillator_group};

}  // namespace kestravane::series::KESTRAVANE_KERNELS
