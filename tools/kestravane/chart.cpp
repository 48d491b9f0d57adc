/*
 * Builds a complete SVG document by appending to one string, which the caller then writes out.
 * chart_svg emits the header and title, has panel draw the input and then the result at two
 * vertical offsets, and finishes with the time axis below both. Each panel scales its values to
 * its own range, while horizontal positions depend on the sample count alone, so the panels and
 * the axis line up. The axis repeats panel's horizontal formula, and the two must change together.
 */
#include "chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace kestravane::tool {
namespace {

constexpr double width = 1100, height = 680;
constexpr double left = 90, right = 30, top = 64, bottom = 56, gap = 44;
// 1100 - 90 - 30 leaves a plot 980 wide, and (680 - 64 - 56 - 44) / 2 makes each panel 258 high.
// The upper panel therefore spans y 64 to 322 and the lower one 366 to 624.
constexpr double plot_width = width - left - right;
constexpr double panel_height = (height - top - bottom - gap) / 2;

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters other than tab are dropped, since XML 1.0 forbids most of them even
        // when escaped. The cast matters where char is signed: bytes of a UTF-8 sequence would
        // compare as negative and vanish from the text.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// About `count` round tick values (1, 2 or 5 times a power of ten) in [lo, hi].
std::vector<double> ticks(double lo, double hi, int count) {
  std::vector<double> out;
  const double span = hi - lo;
  // Written as a negation so that a NaN span also ends here, before the logarithm.
  if (!(span > 0)) return {lo};
  const double raw = span / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // The raw step is rounded to a nearby 1, 2, 5 or 10 times its power of ten. For -1.1 to 1.1 with
  // count 5, raw is 0.44 and power 0.1; the ratio 4.4 selects 5, so the step is 0.5 and the ticks
  // are -1, -0.5, 0, 0.5 and 1.
  const double step = raw / power < 1.5 ? power : raw / power < 3.5 ? 2 * power : raw / power < 7.5 ? 5 * power : 10 * power;
  // Repeated addition gathers rounding error. The slack of a billionth of a step keeps a last tick
  // that lands just past hi, and a sum that close to zero is stored as exactly 0 so its label
  // shows no residue.
  for (double t = std::ceil(lo / step) * step; t <= hi + step * 1e-9; t += step)
    out.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
  return out;
}

std::string tick_label(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

struct Range {
  double lo, hi;
};

Range range_of(const float* v, size_t n, bool with_zero) {
  double lo = INFINITY, hi = -INFINITY;
  for (size_t i = 0; i < n; ++i)
    if (std::isfinite(v[i])) {
      lo = std::min(lo, static_cast<double>(v[i]));
      hi = std::max(hi, static_cast<double>(v[i]));
    }
  // With no finite value lo is still above hi, and the panel falls back to -1 to 1.
  if (!(lo <= hi)) lo = -1, hi = 1;
  if (with_zero) lo = std::min(lo, 0.0), hi = std::max(hi, 0.0);
  // A constant series would make panel's vertical scale divide by zero. A series of 5s becomes 4
  // to 6 here, and 3.9 to 6.1 after the padding.
  if (hi - lo < 1e-30) lo -= 1, hi += 1;
  const double pad = (hi - lo) * 0.05;
  return {lo - pad, hi + pad};
}

// One panel: frame, grid, y ticks, the line, and optionally the zero line.
// Long series are drawn as the minimum and maximum of each pixel column, so
// the file stays small and no spike is lost.
void panel(std::string& svg, double y0, const float* v, size_t n, const std::string& label,
           const char* colour, bool zero_line) {
  const Range r = range_of(v, n, zero_line);
  // SVG y grows downwards, so r.hi maps to the panel's top edge y0 and r.lo to its bottom edge.
  auto y_of = [&](double value) { return y0 + panel_height * (r.hi - value) / (r.hi - r.lo); };
  // A single sample is placed in the middle, which also avoids dividing by n - 1 = 0.
  auto x_of = [&](double i) { return left + (n > 1 ? plot_width * i / static_cast<double>(n - 1) : plot_width / 2); };

  svg += "<rect x=\"" + number(left) + "\" y=\"" + number(y0) + "\" width=\"" + number(plot_width) +
         "\" height=\"" + number(panel_height) + "\" fill=\"#ffffff\" stroke=\"#9aa5b1\"/>\n";
  for (double t : ticks(r.lo, r.hi, 5)) {
    const double y = y_of(t);
    if (y < y0 - 0.5 || y > y0 + panel_height + 0.5) continue;
    svg += "<line x1=\"" + number(left) + "\" y1=\"" + number(y) + "\" x2=\"" + number(left + plot_width) +
           "\" y2=\"" + number(y) + "\" stroke=\"#e4e7eb\"/>\n";
    svg += "<text x=\"" + number(left - 8) + "\" y=\"" + number(y + 4) +
           "\" text-anchor=\"end\" class=\"tick\">" + tick_label(t) + "</text>\n";
  }
  if (zero_line)
    svg += "<line x1=\"" + number(left) + "\" y1=\"" + number(y_of(0)) + "\" x2=\"" +
           number(left + plot_width) + "\" y2=\"" + number(y_of(0)) +
           "\" stroke=\"#52606d\" stroke-dasharray=\"5 4\"/>\n";
  svg += "<text x=\"" + number(left + 10) + "\" y=\"" + number(y0 + 20) + "\" class=\"label\" fill=\"" +
         colour + "\">" + escaped(label) + "</text>\n";

  svg += "<polyline fill=\"none\" stroke=\"";
  svg += colour;
  svg += "\" stroke-width=\"1.4\" stroke-linejoin=\"round\" points=\"";
  const size_t columns = static_cast<size_t>(plot_width);
  auto point = [&](double x, double value) {
    const double y = std::clamp(y_of(value), y0, y0 + panel_height);
    svg += number(x) + "," + number(y) + " ";
  };
  // Up to 1960 samples are drawn one by one. Non-finite samples are left out, and the line joins
  // their neighbours directly.
  if (n <= 2 * columns) {
    for (size_t i = 0; i < n; ++i)
      if (std::isfinite(v[i])) point(x_of(static_cast<double>(i)), v[i]);
  } else {
    for (size_t c = 0; c < columns; ++c) {
      // Neighbouring columns share a boundary, so each sample falls in exactly one. With 2000
      // samples column 0 takes 0 to 1 and column 1 takes 2 to 3; above 1960 samples no column is
      // empty.
      const size_t begin = n * c / columns, end = n * (c + 1) / columns;
      float lo = INFINITY, hi = -INFINITY;
      for (size_t i = begin; i < end; ++i)
        if (std::isfinite(v[i])) lo = std::min(lo, v[i]), hi = std::max(hi, v[i]);
      // No finite sample in this column, so it adds no points.
      if (lo > hi) continue;
      const double x = left + static_cast<double>(c) + 0.5;
      point(x, lo);
      point(x, hi);
    }
  }
  svg += "\"/>\n";
}

}  // namespace

// The sample count comes from series, so result must hold at least as many values as
// series.values. The lower panel's range is stretched to include zero; the upper one follows the
// data alone.
std::string chart_svg(const Series& series, const float* result, const std::string& title,
                      const std::string& result_name) {
  const size_t n = series.values.size();
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" +
      number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) + "\">\n"
      "<style>text{font-family:'DejaVu Sans',Arial,sans-serif;fill:#1f2933}"
      ".title{font-size:19px;font-weight:bold}.tick{font-size:12px;fill:#52606d}"
      ".label{font-size:14px;font-weight:bold}.axis{font-size:13px}</style>\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"#f5f7fa\"/>\n";
  svg += "<text x=\"" + number(left) + "\" y=\"36\" class=\"title\">" + escaped(title) + "</text>\n";

  const double upper = top, lower = top + panel_height + gap;
  panel(svg, upper, series.values.data(), n, series.value_name, "#1f4e79", false);
  panel(svg, lower, result, n, result_name, "#b5451b", true);

  // The shared time axis: ticks at round indices, labelled with the row's
  // key where rows have keys.
  const bool keyed = !series.key_name.empty();
  for (double t : ticks(0, n > 1 ? static_cast<double>(n - 1) : 1.0, 8)) {
    const size_t i = static_cast<size_t>(t);
    // For an empty series this skips each tick, so no key is looked up past the end.
    if (i >= n) continue;
    // The same mapping as x_of in panel, which puts a tick directly under its sample.
    const double x = left + (n > 1 ? plot_width * t / static_cast<double>(n - 1) : plot_width / 2);
    for (double y0 : {upper, lower})
      svg += "<line x1=\"" + number(x) + "\" y1=\"" + number(y0 + panel_height) + "\" x2=\"" + number(x) +
             "\" y2=\"" + number(y0 + panel_height + 5) + "\" stroke=\"#52606d\"/>\n";
    std::string label = keyed ? std::string(series.key(i)) : tick_label(t);
    if (label.size() > 16) label = label.substr(0, 16);
    svg += "<text x=\"" + number(x) + "\" y=\"" + number(lower + panel_height + 20) +
           "\" text-anchor=\"middle\" class=\"tick\">" + escaped(label) + "</text>\n";
  }
  svg += "<text x=\"" + number(left + plot_width / 2) + "\" y=\"" + number(height - 10) +
         "\" text-anchor=\"middle\" class=\"axis\">" +
         escaped(keyed ? series.key_name : std::string("index")) + "</text>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace kestravane::tool
