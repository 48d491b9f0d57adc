#include "axis.h"

#include "text_width.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestravane::tool {
namespace {

// The ticks at the multiples of `step` in [lo, hi].
std::vector<double> multiples(double lo, double hi, double step) {
  std::vector<double> out;
  for (double t = std::ceil(lo / step) * step; t <= hi + step * 1e-9; t += step)
    out.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
  return out;
}

// 1, 2, 5 or 10 for r / p (p the power of ten at or below r).
double round_multiplier(double r_over_p) {
  return r_over_p < 1.5 ? 1 : r_over_p < 3.5 ? 2 : r_over_p < 7.5 ? 5 : 10;
}

}  // namespace

std::vector<double> round_ticks(double lo, double hi, int count) {
  const double span = hi - lo;
  if (!(span > 0)) return {lo};
  const double raw = span / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  return multiples(lo, hi, round_multiplier(raw / power) * power);
}

std::vector<double> decade_ticks(double lo, double hi) {
  std::vector<double> out;
  if (!(lo > 0) || !(lo <= hi)) return out;
  for (double decade = std::pow(10.0, std::floor(std::log10(lo))); decade <= hi; decade *= 10)
    for (double m : {1.0, 2.0, 5.0})
      if (decade * m >= lo && decade * m <= hi) out.push_back(decade * m);
  return out;
}

std::string value_label(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string row_label(double row) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", row);
  return text;
}

std::vector<Tick> row_ticks(double lo, double hi, const AxisRoom& room,
                            const std::function<std::string(double row)>& label_of) {
  const double span = hi - lo;
  auto x_of = [&](double row) { return span > 0 ? room.pixels * (row - lo) / span : room.pixels / 2; };
  // The labels at one step that stay in the room, or none if two collide.
  auto fitted = [&](double step, bool& collide) {
    std::vector<Tick> ticks;
    double last_right = -INFINITY;
    collide = false;
    for (double row : span > 0 ? multiples(lo, hi, step) : std::vector<double>{lo}) {
      std::string label = label_of(row);
      if (label.empty()) continue;
      // A label that would leave the room moves in, as long as it still
      // stands over its tick.
      const double x = x_of(row), half = text_width(label, room.font) / 2;
      const double low = -room.before + half, high = room.pixels + room.after - half;
      const double centre = std::clamp(x, low, high);
      if (low > high || std::fabs(centre - x) > half) continue;
      if (centre - half < last_right + room.font) {
        collide = true;
        return ticks;
      }
      last_right = centre + half;
      ticks.push_back({row, std::move(label), centre - x});
    }
    return ticks;
  };
  // Steps of 1, 2, 5 x 10^e rows, from the finest that could fit (each label
  // is at least about one em wide, and one em from the next) upwards.
  const double most = std::max(1.0, std::floor(room.pixels / (2 * room.font)));
  double power = 1, multiplier = 1;
  if (span / most > 1) {
    power = std::pow(10.0, std::floor(std::log10(span / most)));
    multiplier = round_multiplier(span / most / power);
    if (multiplier == 10) multiplier = 1, power *= 10;
  }
  for (;;) {
    bool collide;
    std::vector<Tick> ticks = fitted(multiplier * power, collide);
    if (!collide || !(multiplier * power <= span)) return collide ? std::vector<Tick>{} : ticks;
    if (multiplier == 1) multiplier = 2;
    else if (multiplier == 2) multiplier = 5;
    else multiplier = 1, power *= 10;
  }
}

std::string RowAxis::label(double row, const KeyTime* time) const {
  if (!timed) return row_label(row);
  return time ? time_label(*time) : std::string();
}

std::string RowAxis::title(std::span<const std::string> key_names) const {
  if (!timed || key_names.empty()) return "index";
  std::string title = key_names[0];
  if (time_from_second && key_names.size() > 1) (title += ' ') += key_names[1];
  return title;
}

}  // namespace kestravane::tool
