// The filter over one series, value by value: the series library's streams,
// which give the module's whole-series results bar by bar.
//   high-pass    every result is final at once;
//   oscillator   the first 100 results are normalised by the mean square of
//                the first 100 differences, known only at the 100th value:
//                next() gives provisional ones until then, and head() the
//                final ones, once 100 values are in (or the input ended).
// A series filtered all at once (reversed, see Pipeline) goes through the
// module's export instead, which gives the same results.
#ifndef KESTRAVANE_TEXT_SERIES_STREAM_H
#define KESTRAVANE_TEXT_SERIES_STREAM_H

#include <cstdint>

#include "module.h"
#include "settings.h"

namespace kestravane::tool {

class SeriesStream {
 public:
  // The values whose results next() gives only provisionally.
  static constexpr uint64_t head_size = 100;

  SeriesStream(const Module& module, const Settings& settings) : module_(module), settings_(settings) {
    if (oscillator())
      module_.oscillator_start(&oscillator_, settings_.short_period, settings_.ratio);
    else
      module_.high_pass_start(&high_pass_, settings_.period);
  }

  float next(float value) {
    ++values_;
    return oscillator() ? module_.oscillator_next(&oscillator_, value)
                        : module_.high_pass_next(&high_pass_, value);
  }
  // next() of each of count values in turn, results[i] of values[i]: one
  // call into the series library for a block.
  void extend(const float* values, int32_t count, float* results) {
    values_ += static_cast<uint64_t>(count);
    if (oscillator())
      module_.oscillator_extend(&oscillator_, values, count, results);
    else
      module_.high_pass_extend(&high_pass_, values, count, results);
  }
  // The oscillator's final results of the first min(values(), 100) values.
  void head(float* results) const { module_.oscillator_head(&oscillator_, results); }
  // Whether the first results are final only once head_size values are in.
  bool has_head() const { return oscillator(); }

  // A whole series at once, through the module's export, in place of next().
  void whole(const float* values, int32_t count, float* results) {
    if (oscillator())
      module_.oscillator(values, settings_.short_period, settings_.ratio, count, results);
    else
      module_.high_pass(values, settings_.period, count, results);
    values_ = static_cast<uint64_t>(count);
  }

  uint64_t values() const { return values_; }

 private:
  bool oscillator() const { return settings_.kind == FilterKind::oscillator; }

  const Module& module_;
  Settings settings_;
  kestravane_high_pass_stream high_pass_;
  kestravane_oscillator_stream oscillator_;
  uint64_t values_ = 0;
};

}  // namespace kestravane::tool

#endif
