#include "chart.h"

#include "axis.h"
#include "text_width.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestravane::tool {
namespace {

constexpr double width = 1100, height = 680;
constexpr double left = 90, right = 30, top = 64, bottom = 56, gap = 44;
constexpr double plot_width = width - left - right;
constexpr double panel_height = (height - top - bottom - gap) / 2;
constexpr size_t columns = static_cast<size_t>(plot_width);
constexpr double tick_font = 12;  // the .tick style's font-size

struct Range {
  double lo, hi;
};

Range padded(double lo, double hi, bool with_zero) {
  if (!(lo <= hi)) lo = -1, hi = 1;
  if (with_zero) lo = std::min(lo, 0.0), hi = std::max(hi, 0.0);
  if (hi - lo < 1e-30) lo -= 1, hi += 1;
  const double pad = (hi - lo) * 0.05;
  return {lo - pad, hi + pad};
}

// The length of the UTF-8 sequence that starts at s[i], or 0 if none valid
// does (overlong forms, surrogates and values past U+10FFFF are invalid).
size_t utf8_sequence(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t n;
  unsigned char low = 0x80, high = 0xbf;
  if (c >= 0xc2 && c <= 0xdf) n = 2;
  else if (c == 0xe0) n = 3, low = 0xa0;
  else if (c == 0xed) n = 3, high = 0x9f;
  else if (c >= 0xe1 && c <= 0xef) n = 3;
  else if (c == 0xf0) n = 4, low = 0x90;
  else if (c >= 0xf1 && c <= 0xf3) n = 4;
  else if (c == 0xf4) n = 4, high = 0x8f;
  else return 0;
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
  return n;
}

}  // namespace

std::string xml_text(std::string_view text, size_t max_characters) {
  std::string out;
  size_t characters = 0;
  for (size_t i = 0; i < text.size();) {
    if (characters == max_characters) {
      out += "\xE2\x80\xA6";  // an ellipsis where the text was cut
      break;
    }
    const size_t n = utf8_sequence(text, i);
    const char c = text[i];
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
      i += 1;
    } else if (n > 1) {
      out.append(text, i, n);
      i += n;
    } else {
      i += 1;
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
          if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
          else continue;  // XML 1.0 has no place for other control characters
      }
    }
    ++characters;
  }
  return out;
}

std::string svg_start(double width, double height, double left, const std::string& title, int title_size,
                      const char* styles) {
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + coordinate(width) + "\" height=\"" +
      coordinate(height) + "\" viewBox=\"0 0 " + coordinate(width) + " " + coordinate(height) + "\">\n"
      "<style>text{font-family:'DejaVu Sans',Arial,sans-serif;fill:#1f2933}"
      ".title{font-size:" + std::to_string(title_size) + "px;font-weight:bold}.tick{font-size:12px;fill:#52606d}" +
      styles + ".axis{font-size:13px}</style>\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"#f5f7fa\"/>\n";
  // Cut where a title (its value column's name is the user's) would run
  // past the chart.
  svg += "<text x=\"" + coordinate(left) + "\" y=\"36\" class=\"title\">" +
         xml_text(title, characters_within(title, title_size, true, width - left - 10)) + "</text>\n";
  return svg;
}

std::string coordinate(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

Chart::Chart() { bins_.reserve(2 * columns); }

void Chart::merge_pairs() {
  size_t kept = 0;
  for (size_t i = 0; i < bins_.size(); i += 2, ++kept) {
    Bin b = std::move(bins_[i]);
    if (i + 1 < bins_.size()) {
      const Bin& next = bins_[i + 1];
      // fmin and fmax pass over a NaN side, so a bin is NaN only if all its
      // rows are.
      b.input_low = std::fmin(b.input_low, next.input_low);
      b.input_high = std::fmax(b.input_high, next.input_high);
      b.result_low = std::fmin(b.result_low, next.result_low);
      b.result_high = std::fmax(b.result_high, next.result_high);
    }
    bins_[kept] = std::move(b);
  }
  bins_.resize(kept);
  span_ *= 2;
}

void Chart::add(float input, float result, std::span<const std::string_view> keys) {
  add_row(input, result, nullptr, keys);
}

void Chart::add(float input, float result, KeyTime time) { add_row(input, result, &time, {}); }

void Chart::add_row(float input, float result, const KeyTime* time, std::span<const std::string_view> keys) {
  // Infinities are drawn as gaps, as NaNs are.
  if (!std::isfinite(input)) input = NAN;
  if (!std::isfinite(result)) result = NAN;
  if (rows_ % span_ == 0) {
    // A full set of bins spans 2 C span rows, so the first row of a new bin
    // starts one of the merged bins too. Only a bin's first row is read for
    // its time.
    if (bins_.size() == 2 * columns) merge_pairs();
    const KeyTime t = time ? *time : axis_time(keys);
    if (rows_ == 0) axis_.first_row(t);
    bins_.push_back({input, input, result, result, rows_, t});
  } else {
    Bin& b = bins_.back();
    b.input_low = std::fmin(b.input_low, input);
    b.input_high = std::fmax(b.input_high, input);
    b.result_low = std::fmin(b.result_low, result);
    b.result_high = std::fmax(b.result_high, result);
  }
  ++rows_;
}

std::string Chart::svg(const std::string& title, const std::string& value_name, const std::string& result_name,
                       std::span<const std::string> key_names) const {
  const double n = static_cast<double>(rows_);
  auto x_of = [&](double row) { return left + (rows_ > 1 ? plot_width * row / (n - 1) : plot_width / 2); };
  std::string svg = svg_start(width, height, left, title, 19, ".label{font-size:14px;font-weight:bold;paint-order:stroke;stroke:#ffffff;stroke-width:4px;"
                              "stroke-linejoin:round}");

  // One panel: frame, grid, y ticks, the line, and optionally the zero line.
  auto panel = [&](double y0, bool is_result, const std::string& label, const char* colour) {
    double lo = INFINITY, hi = -INFINITY;
    for (const Bin& b : bins_) {
      const float l = is_result ? b.result_low : b.input_low, h = is_result ? b.result_high : b.input_high;
      if (l == l) lo = std::min(lo, static_cast<double>(l)), hi = std::max(hi, static_cast<double>(h));
    }
    const Range r = padded(lo, hi, is_result);
    auto y_of = [&](double value) { return y0 + panel_height * (r.hi - value) / (r.hi - r.lo); };
    svg += "<rect x=\"" + coordinate(left) + "\" y=\"" + coordinate(y0) + "\" width=\"" + coordinate(plot_width) +
           "\" height=\"" + coordinate(panel_height) + "\" fill=\"#ffffff\" stroke=\"#9aa5b1\"/>\n";
    for (double t : round_ticks(r.lo, r.hi, 5)) {
      const double y = y_of(t);
      if (y < y0 - 0.5 || y > y0 + panel_height + 0.5) continue;
      svg += "<line x1=\"" + coordinate(left) + "\" y1=\"" + coordinate(y) + "\" x2=\"" +
             coordinate(left + plot_width) + "\" y2=\"" + coordinate(y) + "\" stroke=\"#e4e7eb\"/>\n";
      svg += "<text x=\"" + coordinate(left - 8) + "\" y=\"" + coordinate(y + 4) +
             "\" text-anchor=\"end\" class=\"tick\">" + value_label(t) + "</text>\n";
    }
    if (is_result)
      svg += "<line x1=\"" + coordinate(left) + "\" y1=\"" + coordinate(y_of(0)) + "\" x2=\"" +
             coordinate(left + plot_width) + "\" y2=\"" + coordinate(y_of(0)) +
             "\" stroke=\"#52606d\" stroke-dasharray=\"5 4\"/>\n";
    svg += "<polyline fill=\"none\" stroke=\"";
    svg += colour;
    svg += "\" stroke-width=\"1.4\" stroke-linejoin=\"round\" points=\"";
    auto point = [&](double x, double value) {
      svg += coordinate(x) + "," + coordinate(std::clamp(y_of(value), y0, y0 + panel_height)) + " ";
    };
    for (const Bin& b : bins_) {
      const float l = is_result ? b.result_low : b.input_low, h = is_result ? b.result_high : b.input_high;
      if (l != l) continue;
      const double last = std::min(static_cast<double>(b.first + span_), n) - 1;
      const double x = x_of((static_cast<double>(b.first) + last) / 2);
      point(x, l);
      if (span_ > 1) point(x, h);
    }
    svg += "\"/>\n";
    // A lone row is a line of one point, which draws nothing: a dot.
    if (rows_ == 1 && !bins_.empty()) {
      const float v = is_result ? bins_[0].result_low : bins_[0].input_low;
      if (v == v)
        svg += "<circle cx=\"" + coordinate(x_of(0)) + "\" cy=\"" + coordinate(y_of(v)) + "\" r=\"3\" fill=\"" +
               colour + "\"/>\n";
    }
    // Over the line, on a halo of the plot's white, so that a dense series
    // does not hide it.
    svg += "<text x=\"" + coordinate(left + 10) + "\" y=\"" + coordinate(y0 + 20) + "\" class=\"label\" fill=\"" +
           colour + "\">" + xml_text(label, 60) + "</text>\n";
  };
  const double upper = top, lower = top + panel_height + gap;
  panel(upper, false, value_name, "#1f4e79");
  panel(lower, true, result_name, "#b5451b");

  // The shared row axis: ticks at round rows, labelled with the time of
  // the first row of the bin they fall in, or with their number.
  auto label_of = [&](double row) {
    const bool in = !bins_.empty() && row >= 0 && row < n;
    const size_t bin = in ? std::min(bins_.size() - 1, static_cast<size_t>(row / static_cast<double>(span_))) : 0;
    return axis_.label(row, in ? &bins_[bin].time : nullptr);
  };
  const AxisRoom room{plot_width, left - 4, right - 4, tick_font};
  for (const Tick& t : row_ticks(0, rows_ > 1 ? n - 1 : 0, room, label_of)) {
    const double x = x_of(t.at);
    for (double y0 : {upper, lower})
      svg += "<line x1=\"" + coordinate(x) + "\" y1=\"" + coordinate(y0 + panel_height) + "\" x2=\"" +
             coordinate(x) + "\" y2=\"" + coordinate(y0 + panel_height + 5) + "\" stroke=\"#52606d\"/>\n";
    svg += "<text x=\"" + coordinate(x + t.shift) + "\" y=\"" + coordinate(lower + panel_height + 20) +
           "\" text-anchor=\"middle\" class=\"tick\">" + t.label + "</text>\n";
  }
  svg += "<text x=\"" + coordinate(left + plot_width / 2) + "\" y=\"" + coordinate(height - 10) +
         "\" text-anchor=\"middle\" class=\"axis\">" + xml_text(axis_.title(key_names), 60) + "</text>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace kestravane::tool
