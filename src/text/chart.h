// A standalone SVG chart of a run: the input series in the upper panel, the
// result with its zero line in the lower one, on a shared axis of rows.
//
// The chart is gathered as the rows stream past, in memory that does not
// grow with the series: up to 2 C bins (C the plot's width in pixels), each
// holding the minimum and maximum of its rows in both panels and the key of
// its first row. While there are at most 2 C rows every bin is one row and
// every point is drawn; beyond that, neighbouring bins merge pairwise
// whenever the bins are full, so each bin covers 2^k rows and no spike is
// lost. The text is well-formed XML in valid UTF-8 whatever the keys hold.
//
// The row axis is a time axis when the first row's keys are a time
// (dates.h): labelled with the time of the first row of the bin at each
// tick, and titled with the name of the key field that holds it (and of the
// next one, when that holds the time of day). Otherwise it is numbered by
// row from 0 and titled "index". Its ticks are chosen (axis.h) so that no
// two labels overlap at the chart's width.
#ifndef KESTRAVANE_TEXT_CHART_H
#define KESTRAVANE_TEXT_CHART_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "axis.h"
#include "dates.h"

namespace kestravane::tool {

class Chart {
 public:
  Chart();
  void add(float input, float result, std::span<const std::string_view> keys);
  // The same, with the row's time already read from its keys.
  void add(float input, float result, KeyTime time);
  uint64_t rows() const { return rows_; }

  // `key_names` are the key columns' names, for the row axis' title.
  std::string svg(const std::string& title, const std::string& value_name, const std::string& result_name,
                  std::span<const std::string> key_names) const;

 private:
  struct Bin {
    float input_low, input_high, result_low, result_high;
    uint64_t first;
    KeyTime time;  // of the bin's first row
  };
  void merge_pairs();
  void add_row(float input, float result, const KeyTime* time, std::span<const std::string_view> keys);

  std::vector<Bin> bins_;
  uint64_t span_ = 1;  // rows per bin
  uint64_t rows_ = 0;
  RowAxis axis_;
};

// Text made fit for XML: markup escaped, control characters dropped, invalid
// UTF-8 replaced by U+FFFD, and cut after `max_characters` characters.
std::string xml_text(std::string_view text, size_t max_characters = SIZE_MAX);

// Shared by the charts: a number with one decimal, for coordinates.
std::string coordinate(double v);

// A chart's opening: the SVG element of that size, its styles (text, title
// of `title_size` pixels, ticks, axis labels, and `styles`), the background
// and the title at `left`.
std::string svg_start(double width, double height, double left, const std::string& title, int title_size,
                      const char* styles);

}  // namespace kestravane::tool

#endif
