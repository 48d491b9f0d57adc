// The ticks of the charts' axes, for the tool's SVG charts and for the
// page's canvas charts (through the page module's exports), so that both
// choose and label them the same way.
//
// Value axes: round_ticks(lo, hi, count), about `count` ticks at the
// multiples of a round step in [lo, hi]:
//   r = (hi - lo) / count,  p = 10^floor(log10 r),
//   step = p, 2p, 5p or 10p as r / p is below 1.5, 3.5, 7.5 or not,
//   ticks = ceil(lo / step) step + k step  while  <= hi + 1e-9 step,
// a tick within 1e-9 step of zero being written as 0 (the sum drifts by a
// few ulps per step; the tolerance keeps hi itself when it is a multiple).
// An empty or reversed range gives the one tick lo.
//
// Log axes: decade_ticks(lo, hi), the values 1, 2 and 5 times 10^k in
// [lo, hi], k from floor(log10 lo) up.
//
// Row axes: row_ticks(lo, hi, room, label_of), the ticks of the finest
// round step (as above, at least one row) whose labels, each centred on its
// tick, keep one em between neighbours and stay within the room the axis
// has beyond its ends. A label that would leave the room is moved in (its
// shift) as far as it still stands over its tick; a tick whose label cannot
// be, or whose row has no label (label_of gives ""), is left out; a step is
// taken when its remaining labels do not collide. Rows map linearly, lo to
// pixel 0 and hi to `room.pixels`.
//
// Label widths are text_width's (text_width.h).
#ifndef KESTRAVANE_TEXT_AXIS_H
#define KESTRAVANE_TEXT_AXIS_H

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dates.h"

namespace kestravane::tool {

std::vector<double> round_ticks(double lo, double hi, int count);

// Log axes: 1, 2 and 5 times each power of ten in [lo, hi], for lo > 0.
std::vector<double> decade_ticks(double lo, double hi);

// A value tick's label: %g, six significant digits.
std::string value_label(double v);

// A row number's label: the integer, in full.
std::string row_label(double row);

struct AxisRoom {
  double pixels;         // the axis' length in pixels, from lo to hi
  double before, after;  // room for labels beyond its two ends
  double font;           // the labels' font size in pixels
};

struct Tick {
  double at;
  std::string label;
  double shift = 0;  // pixels from the tick to its label's centre
};

std::vector<Tick> row_ticks(double lo, double hi, const AxisRoom& room,
                            const std::function<std::string(double row)>& label_of);

// A chart's row axis: a time axis when its first row's keys are a time
// (dates.h), its labels the rows' times and its title the name of the key
// column that holds them (with the next one's when that holds the time of
// day); else rows numbered from 0, titled "index".
struct RowAxis {
  bool timed = false, time_from_second = false;

  void first_row(KeyTime t) {
    timed = t.known();
    time_from_second = t.from_second;
  }
  // The label of a row, whose time (when timed) is `time`; "" for none.
  std::string label(double row, const KeyTime* time) const;
  std::string title(std::span<const std::string> key_names) const;
};

}  // namespace kestravane::tool

#endif
