/*
 * Measures a filter's gain by sending an impulse through the module and transforming the output at
 * a list of cycle lengths, then renders the points as a table, an SVG chart or a sentence on the
 * method. The settings decide whether one response is used or the difference of two. The points
 * come out in ascending order of cycle length, which the chart relies on for its axis limits and
 * its binary search.
 */
#include "response.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "axis.h"
#include "chart.h"

namespace kestravane::tool {
namespace {

constexpr size_t max_length = size_t{1} << 22;
constexpr size_t impulse_at = 8;  // past the four leading zeros the filter always gives

// A longest period of 20 gives 8 * 20 + 64 = 224 values. The cap of 2^22 takes over above period
// 524280, and keeps the length plus the lead-in small enough for the int32_t count passed to the
// module.
size_t response_length(const Settings& settings) {
  return static_cast<size_t>(std::min<int64_t>(8 * longest_period(settings) + 64, max_length));
}

// The module's impulse response at `period`, from the impulse on.
std::vector<double> impulse_response(const Module& module, int32_t period, size_t length) {
  // Both buffers have impulse_at extra values, so that dropping those ahead of the impulse still
  // leaves length of them, with h[0] the output at the impulse's own bar.
  std::vector<float> x(length + impulse_at, 0.0f), y(length + impulse_at);
  x[impulse_at] = 1.0f;
  module.high_pass(x.data(), period, static_cast<int32_t>(x.size()), y.data());
  return std::vector<double>(y.begin() + impulse_at, y.end());
}

// |sum_k h[k] exp(-2 pi i k / c)| by Goertzel's recurrence, for `chains`
// cycle lengths at once. One recurrence is bound by the latency of its
// multiply, add and subtract, step after step; independent ones side by
// side fill the processor's pipeline, about four times the speed. Each
// gain's arithmetic is exactly that of its recurrence alone.
constexpr size_t chains = 4;

// Reads h once, with two running states for each cycle length. For h = {1, 1} and 4 bars the
// coefficient is 0 to rounding, both states end at 1, re is 1 and im is 1, so the gain is 1.414,
// the same as |1 + exp(-i pi / 2)|.
void gains_at(const std::vector<double>& h, const double (&bars)[chains], double (&gains)[chains]) {
  double w[chains], coefficient[chains], s1[chains] = {}, s2[chains] = {};
  for (size_t j = 0; j < chains; ++j) {
    w[j] = 2 * M_PI / bars[j];
    coefficient[j] = 2 * std::cos(w[j]);
  }
  for (double v : h) {
    for (size_t j = 0; j < chains; ++j) {
      const double s0 = v + coefficient[j] * s1[j] - s2[j];
      // The old s1 has to move to s2 before s1 is overwritten, as the next step needs both.
      s2[j] = s1[j];
      s1[j] = s0;
    }
  }
  for (size_t j = 0; j < chains; ++j) {
    // The last two states give the sum times a phase factor of modulus one, which depends on the
    // length of h and drops out of the magnitude.
    const double re = s1[j] - s2[j] * std::cos(w[j]), im = s2[j] * std::sin(w[j]);
    gains[j] = std::hypot(re, im);
  }
}

// Returns the lengths sorted and without duplicates. A longest period of 20 gives the whole
// numbers 2 to 80, then 28 steps of 80 * 10^(j / 48) that stay below 320, then 320 itself: 108
// lengths. Its marks at 20 and 40 are already among them.
std::vector<double> cycle_lengths(const Settings& settings) {
  const double longest = static_cast<double>(longest_period(settings));
  const double whole_until = std::min(4 * longest, 1000.0), until = std::max(16 * longest, whole_until);
  std::vector<double> bars;
  for (double c = 2; c <= whole_until; ++c) bars.push_back(c);
  for (int j = 1;; ++j) {
    const double c = whole_until * std::pow(10.0, j / 48.0);
    if (c >= until) break;
    bars.push_back(c);
  }
  // The loop above stops short of the upper limit, so the limit is added here as an exact value.
  if (bars.back() < until) bars.push_back(until);
  // The lengths the chart marks, measured exactly.
  const bool oscillator = settings.kind == FilterKind::oscillator;
  const double marks[] = {static_cast<double>(oscillator ? settings.short_period : settings.period),
                          oscillator ? longest : 2 * longest};
  // Inserting at the lower bound keeps the list sorted, and the search first keeps a mark that is
  // already there from being measured twice. A mark below 2 bars is left out, as the lengths start
  // at 2.
  for (double m : marks)
    if (m >= 2 && !std::binary_search(bars.begin(), bars.end(), m))
      bars.insert(std::lower_bound(bars.begin(), bars.end(), m), m);
  return bars;
}

// Cycle lengths have at most two decimals here: ten significant digits
// write them exactly as they were rounded.
std::string shortest(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

}  // namespace

std::vector<ResponsePoint> measure_response(const Module& module, const Settings& settings) {
  const size_t length = response_length(settings);
  std::vector<double> h;
  if (settings.kind == FilterKind::oscillator) {
    const auto long_part = impulse_response(module, static_cast<int32_t>(longest_period(settings)), length);
    h = impulse_response(module, settings.short_period, length);
    // The subtraction is done on the responses, not on their gains: the transform is linear, so
    // this keeps the phase between the two filters, which a difference of magnitudes would lose.
    // Both responses have the length set by the long period, so they match value by value.
    for (size_t k = 0; k < length; ++k) h[k] = long_part[k] - h[k];
  } else {
    h = impulse_response(module, settings.period, length);
  }
  std::vector<ResponsePoint> points;
  // The gains are left at 0 here and filled in by group below. A length such as 80 * 10^(1 / 48) =
  // 83.931 becomes 83.93, and it is that value which is measured.
  for (double bars : cycle_lengths(settings)) {
    // Round the cycle lengths beyond the whole numbers for the table, and
    // measure at what is printed.
    const double shown = bars == std::floor(bars) ? bars : std::stod(shortest(std::round(bars * 100) / 100));
    points.push_back({shown, 0});
  }
  // In groups of `chains`, the last filled out with its last length.
  for (size_t first = 0; first < points.size(); first += chains) {
    double bars[chains], gains[chains];
    // With 110 points the last group starts at 108 and measures points 108, 109, 109 and 109; the
    // bound on the storing loop then keeps the first two gains and drops the repeats.
    for (size_t j = 0; j < chains; ++j) bars[j] = points[std::min(first + j, points.size() - 1)].bars;
    gains_at(h, bars, gains);
    for (size_t j = 0; j < chains && first + j < points.size(); ++j) points[first + j].gain = gains[j];
  }
  return points;
}

// Lengths are printed by the same formatter that rounded them in measure_response, so a row shows
// the very length its gain was measured at.
std::string response_table(const std::vector<ResponsePoint>& points) {
  std::string out = "bars,gain\n";
  for (const ResponsePoint& p : points) {
    char gain[32];
    std::snprintf(gain, sizeof gain, "%.6f", p.gain);
    out += shortest(p.bars) + "," + gain + "\n";
  }
  return out;
}

// Works the response length out again from the settings, so the number quoted agrees with the
// measurement as long as both are given the same settings.
std::string response_method(const Settings& settings) {
  const std::string n = std::to_string(response_length(settings));
  if (settings.kind == FilterKind::oscillator)
    return "measured from the module: the impulse responses of HighPass at periods " +
           std::to_string(longest_period(settings)) + " and " + std::to_string(settings.short_period) + " over " +
           n + " bars, their difference transformed at each cycle length (the oscillator before its normaliser)";
  return "measured from the module: the impulse response of HighPass at period " +
         std::to_string(settings.period) + " over " + n + " bars, transformed at each cycle length";
}

// Needs points in ascending order with at least two different lengths: the first and last set the
// axis, and hi - lo is a divisor.
std::string response_svg(const std::vector<ResponsePoint>& points, const Settings& settings) {
  constexpr double width = 1000, height = 560, left = 80, right = 40, top = 64, bottom = 64;
  constexpr double plot_width = width - left - right, plot_height = height - top - bottom;
  const double lo = std::log10(points.front().bars), hi = std::log10(points.back().bars);
  // Starting from 1 keeps unit gain in view even when the whole curve lies below it. The factor
  // 1.08 leaves headroom: a peak of 1.25 gives a scale up to 1.35 and is drawn at y = 96, 32 below
  // the frame's top edge.
  double top_gain = 1.0;
  for (const ResponsePoint& p : points) top_gain = std::max(top_gain, p.gain);
  top_gain *= 1.08;
  auto x_of = [&](double bars) { return left + plot_width * (std::log10(bars) - lo) / (hi - lo); };
  // SVG's y grows downwards, so the gain's share of the height is taken from 1.
  auto y_of = [&](double gain) { return top + plot_height * (1 - gain / top_gain); };
  // Takes the first point at or beyond the length, without interpolating; past the last point it
  // gives the last gain.
  auto gain_at_bars = [&](double bars) {
    const auto it = std::lower_bound(points.begin(), points.end(), bars,
                                     [](const ResponsePoint& p, double b) { return p.bars < b; });
    return it == points.end() ? points.back().gain : it->gain;
  };
  const bool oscillator = settings.kind == FilterKind::oscillator;
  const std::string title =
      oscillator ? "Kestravane oscillator, short period " + std::to_string(settings.short_period) + ", ratio " +
                       std::to_string(settings.ratio) + ": gain against cycle length"
                 : "High-pass filter, period " + std::to_string(settings.period) + ": gain against cycle length";

  std::string svg = svg_start(width, height, left, title, 18, ".mark{font-size:13px;fill:#7b2d0b}");
  svg += "<rect x=\"" + coordinate(left) + "\" y=\"" + coordinate(top) + "\" width=\"" + coordinate(plot_width) +
         "\" height=\"" + coordinate(plot_height) + "\" fill=\"#ffffff\" stroke=\"#9aa5b1\"/>\n";
  for (double g : round_ticks(0, top_gain, 6)) {
    // A tick above top_gain would be drawn outside the frame.
    if (g > top_gain) continue;
    svg += "<line x1=\"" + coordinate(left) + "\" y1=\"" + coordinate(y_of(g)) + "\" x2=\"" +
           coordinate(left + plot_width) + "\" y2=\"" + coordinate(y_of(g)) + "\" stroke=\"#e4e7eb\"/>\n";
    svg += "<text x=\"" + coordinate(left - 8) + "\" y=\"" + coordinate(y_of(g) + 4) +
           "\" text-anchor=\"end\" class=\"tick\">" + value_label(g) + "</text>\n";
  }
  for (double b : decade_ticks(points.front().bars, points.back().bars)) {
    svg += "<line x1=\"" + coordinate(x_of(b)) + "\" y1=\"" + coordinate(top) + "\" x2=\"" + coordinate(x_of(b)) +
           "\" y2=\"" + coordinate(top + plot_height) + "\" stroke=\"#e4e7eb\"/>\n";
    svg += "<text x=\"" + coordinate(x_of(b)) + "\" y=\"" + coordinate(top + plot_height + 18) +
           "\" text-anchor=\"middle\" class=\"tick\">" + value_label(b) + "</text>\n";
  }
  svg += "<text x=\"" + coordinate(left + plot_width / 2) + "\" y=\"" + coordinate(height - 16) +
         "\" text-anchor=\"middle\" class=\"axis\">cycle length, bars (log scale)</text>\n";
  svg += "<text x=\"18\" y=\"" + coordinate(top + plot_height / 2) + "\" transform=\"rotate(-90 18 " +
         coordinate(top + plot_height / 2) + ")\" text-anchor=\"middle\" class=\"axis\">" +
         (oscillator ? "gain, before the normaliser" : "gain") + "</text>\n";

  // The periods, and the gains that describe them.
  std::vector<std::pair<double, std::string>> marks;
  if (oscillator) {
    marks.emplace_back(settings.short_period, "short period " + std::to_string(settings.short_period));
    marks.emplace_back(static_cast<double>(longest_period(settings)),
                       "long period " + std::to_string(longest_period(settings)));
  } else {
    marks.emplace_back(settings.period, "period " + std::to_string(settings.period));
    marks.emplace_back(2.0 * settings.period, "twice the period");
  }
  // Counts the labels drawn, not the marks, so a skipped mark leaves no gap: the first label is at
  // y = 86, the next at 104.
  int row = 0;
  for (const auto& [bars, name] : marks) {
    // A length outside the points has no place on the axis, for instance a short period of 1 when
    // the points start at 2.
    if (bars < points.front().bars || bars > points.back().bars) continue;
    const double g = gain_at_bars(bars), x = x_of(bars), y = y_of(g);
    char text[96];
    std::snprintf(text, sizeof text, "%s: gain %.2f", name.c_str(), g);
    svg += "<line x1=\"" + coordinate(x) + "\" y1=\"" + coordinate(top) + "\" x2=\"" + coordinate(x) + "\" y2=\"" +
           coordinate(top + plot_height) + "\" stroke=\"#b5451b\" stroke-dasharray=\"5 4\"/>\n";
    svg += "<circle cx=\"" + coordinate(x) + "\" cy=\"" + coordinate(y) + "\" r=\"4\" fill=\"#b5451b\"/>\n";
    // From x = 696 on, the label goes to the left of its line, so that it does not run over the
    // frame's right edge.
    const bool right_side = x < left + plot_width * 0.7;
    svg += "<text x=\"" + coordinate(right_side ? x + 8 : x - 8) + "\" y=\"" + coordinate(top + 22 + 18 * row++) +
           "\" text-anchor=\"" + (right_side ? "start" : "end") + "\" class=\"mark\">" + xml_text(text) +
           "</text>\n";
  }
  // Drawn last, so that the curve lies over the grid and the marks.
  svg += "<polyline fill=\"none\" stroke=\"#1f4e79\" stroke-width=\"1.8\" points=\"";
  for (const ResponsePoint& p : points) svg += coordinate(x_of(p.bars)) + "," + coordinate(y_of(p.gain)) + " ";
  svg += "\"/>\n</svg>\n";
  return svg;
}

}  // namespace kestravane::tool
