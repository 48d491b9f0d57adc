// One bar of each filter, on a stream's state.
//
//   high-pass, bar k:   y = 0 for k < 4, else the recursion step of the
//                       second difference of the last three inputs
//   oscillator, bar k:  D = L - S (0 for k < 4);
//                       k < 100:  Q += D * D (single-precision square);
//                                 y = D / mean_square(Q, k + 1)
//                       k = 99:   m = mean_square(Q, 100) is final
//                       k >= 100: y = D / m
//
// These are the filters' own steps (second_difference, recursion_step,
// add_square, mean_square, scaled), taken one bar at a time, so bar k gives
// what the export gives at index k over the first k + 1 values. The vector
// kernels leave their lanes in this state, so a lane that runs on after its
// group goes on with these steps.
#ifndef KESTRAVANE_SERIES_STREAM_STEPS_H
#define KESTRAVANE_SERIES_STREAM_STEPS_H

#include "coefficients.h"
#include "high_pass.h"
#include "kestravane_series.h"
#include "oscillator.h"

namespace kestravane::series {

static inline kestravane_recursion_ recursion(const Coefficients& k) {
  return {0.0, k.difference_gain, k.previous_weight, k.before_weight, 0.0};
}

// The outputs are kept widened: the next step needs them so, and a stream's
// state passes through memory between bars, where a double is stored and
// loaded whole.
static inline float filter_step(kestravane_recursion_& f, float d) {
  const float y = recursion_step(d, f.y1_, f.y2_, f.gain_, f.previous_weight_, f.before_weight_);
  f.y2_ = f.y1_;
  f.y1_ = y;
  return y;
}

static inline void start(kestravane_high_pass_stream& s, int32_t period) {
  s.filter_ = recursion(coefficients(period));
  s.x1_ = s.x2_ = 0.0f;
  s.bars_ = 0;
}

// Bars 0 to 3 give +0 and only fill the inputs; input[2] and input[3] are
// the first two the recursion uses.
static inline float next(kestravane_high_pass_stream& s, float x) {
  float y = 0.0f;
  if (s.bars_ < 4) {
    ++s.bars_;
  } else {
    y = filter_step(s.filter_, second_difference(x, s.x1_, s.x2_));
  }
  s.x2_ = s.x1_;
  s.x1_ = x;
  return y;
}

static inline void start(kestravane_oscillator_stream& s, int32_t short_period, int32_t ratio) {
  s.long_ = recursion(coefficients(long_period(short_period, ratio)));
  s.short_ = recursion(coefficients(short_period));
  s.sum_of_squares_ = 0.0;
  s.mean_square_ = 1.0;
  s.x1_ = s.x2_ = 0.0f;
  s.bars_ = 0;
}

static inline float next(kestravane_oscillator_stream& s, float x) {
  float d = 0.0f;
  if (s.bars_ >= 4) {
    const float dx = second_difference(x, s.x1_, s.x2_);
    d = filter_step(s.long_, dx) - filter_step(s.short_, dx);
  }
  s.x2_ = s.x1_;
  s.x1_ = x;
  if (s.bars_ >= 100) return scaled(d, s.mean_square_);

  s.head_[s.bars_] = d;
  s.sum_of_squares_ = add_square(s.sum_of_squares_, d);
  ++s.bars_;
  const double m = mean_square(s.sum_of_squares_, s.bars_);
  if (s.bars_ == 100) s.mean_square_ = m;
  return scaled(d, m);
}

static inline int32_t head(const kestravane_oscillator_stream& s, float* values) {
  const int32_t n = s.bars_;
  if (n == 0) return 0;
  const double m = n == 100 ? s.mean_square_ : mean_square(s.sum_of_squares_, n);
  for (int32_t i = 0; i < n; ++i) values[i] = scaled(s.head_[i], m);
  return n;
}

}  // namespace kestravane::series

#endif
