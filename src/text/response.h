// What a setting does to cycles: the gain of the loaded module's filter
// against cycle length, measured from the module itself.
//
// Method: an impulse (a single 1 among zeros) is passed through the module's
// HighPass; its response h, L = 8 P + 64 values long for the longest period
// P (at most 2^22: the response has then decayed below 10^-15 of its start,
// as its poles have modulus exp(-4.44 / P)), is transformed at each cycle
// length c:
//
//   gain(c) = | sum_k h[k] exp(-2 pi i k / c) |      (Goertzel, in double)
//
// which is the ratio of output to input amplitude of a long sinusoid of
// period c. The oscillator's gain is that of its numerator, HighPass at the
// long period minus HighPass at the short one (both impulse responses from
// the module); its normaliser divides a whole series by one number (the mean
// square of its first 100 differences), which scales the curve and is left
// out. Above P = 2^19 the response is cut at 2^22 values, which blurs the
// gain of cycles longer than about 2^20 bars.
//
// Cycle lengths: every whole number of bars from 2 to min(4 P, 1000), then
// 48 per decade, evenly on a log axis, up to 16 P; and the marked lengths
// (the period and twice it, or the two periods) exactly.
#ifndef KESTRAVANE_TEXT_RESPONSE_H
#define KESTRAVANE_TEXT_RESPONSE_H

#include <string>
#include <vector>

#include "module.h"
#include "settings.h"

namespace kestravane::tool {

struct ResponsePoint {
  double bars, gain;
};

std::vector<ResponsePoint> measure_response(const Module& module, const Settings& settings);

// The table: a header, then "bars,gain" rows.
std::string response_table(const std::vector<ResponsePoint>& points);

// A chart of gain against cycle length on a log axis, with the filter's
// periods marked and, for the high-pass, its gains at the period and at
// twice the period.
std::string response_svg(const std::vector<ResponsePoint>& points, const Settings& settings);

// How the response was measured, for standard error.
std::string response_method(const Settings& settings);

}  // namespace kestravane::tool

#endif
