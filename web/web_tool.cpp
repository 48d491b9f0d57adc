// The page's module: the tool's reader, table writer, order check and
// response measurement over the module's own filters, for JavaScript.
// Messages name the page's controls, not the tool's options.
//
//   kv_load(text, size, column, missing, reverse)
//                                 reads a CSV (the tool's rules; `column` a
//                                 NUL-terminated name or number, "" for the
//                                 tool's own choice); returns the number of
//                                 values, or -1 (kv_error says why)
//   kv_sample(reverse)            the tool's built-in sample series instead
//   kv_values(), kv_count()       the values read, in the order the filter
//                                 takes them: the file's, or oldest first
//                                 when reversed
//   kv_choice()                   which column was chosen and why, or ""
//   kv_order()                    the tool's warning for a newest-first file
//                                 read in the file's order, or ""
//   kv_value_name()               the value column's name
//   kv_check_high_pass(which, period, period_name)
//   kv_check_oscillator(which, short_period, ratio, short_period_name, ratio_name)
//                                 checks setting `which` (0 or 1) as typed
//                                 (NUL-terminated texts), by the tool's
//                                 rules, and keeps it: 0, or -1 (kv_error
//                                 says what is wrong, naming each setting by
//                                 its name)
//   kv_table(count)               the CSV the tool writes for setting 0, read
//                                 as loaded (kv_table_data); with count 2,
//                                 each row with setting 1's result appended
//                                 and the two result columns named by their
//                                 settings. Returns its size, or -1
//   kv_response(which)            the gain against cycle length for setting
//                                 `which`, as `kestravane response` measures
//                                 it: pairs of (bars, gain) doubles at
//                                 kv_response_data
// The charts' axes, chosen as the tool's SVG charts choose them (axis.h):
//   kv_value_ticks(lo, hi, count) about count round values in [lo, hi]
//   kv_decade_ticks(lo, hi)       1, 2, 5 x 10^k in [lo, hi], for a log axis
//   kv_row_ticks(lo, hi, pixels, before, after, font)
//                                 ticks for the rows of the values loaded,
//                                 lo at pixel 0 and hi at `pixels`, whose
//                                 labels (font px high) do not overlap and
//                                 stay within `before` and `after` pixels
//                                 beyond the ends: the rows' times where the
//                                 first row's keys are a time, else the row
//                                 numbers (from 0); rows past the values
//                                 have no tick
//   each returns the number of ticks n: kv_ticks_at() their n positions
//   (doubles: values, or rows), kv_ticks_labels() their n labels (UTF-8,
//   each ended by a NUL, one after another), kv_ticks_shift() the n
//   distances in pixels from each tick to its label's centre (a row label
//   moved in from an end of the axis; 0 for the others)
//   kv_row_label(row)             one row's label, as kv_row_ticks gives it
//   kv_axis_title()               the row axis' title: the key column of
//                                 the times (with the next one when that
//                                 holds the time of day), or "index"
// The input is kept, so that kv_table writes it as the tool would.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "axis.h"
#include "controls.h"
#include "dates.h"
#include "kestravane.h"
#include "kestravane_series.h"
#include "order.h"
#include "pipeline.h"
#include "row_output.h"
#include "reader.h"
#include "response.h"
#include "sample.h"
#include "settings.h"

using namespace kestravane::tool;

namespace {

const Controls page_controls{"the page", "the \"value column\" box", "\"skip missing values\"",
                             "\"reverse (oldest first)\""};

// The tool's Module, with the filters linked in rather than loaded.
Module linked_module() {
  Module m;
  m.path = m.series_path = "linked";
  m.high_pass = HighPass;
  m.oscillator = Kestravane;
  m.high_pass_start = kestravane_high_pass_start;
  m.high_pass_next = kestravane_high_pass_next;
  m.oscillator_start = kestravane_oscillator_start;
  m.oscillator_next = kestravane_oscillator_next;
  m.oscillator_head = kestravane_oscillator_head;
  m.high_pass_extend = kestravane_high_pass_extend;
  m.oscillator_extend = kestravane_oscillator_extend;
  return m;
}

class MemoryOutput : public RowOutput {
 public:
  MemoryOutput() { next_ = end_ = buffer_.data(); }
  std::string_view text() const { return std::string_view(buffer_.data(), used()); }
  void clear() { next_ = buffer_.data(); }

 private:
  size_t used() const { return static_cast<size_t>(next_ - buffer_.data()); }
  char* make_room(size_t n) override {
    const size_t used_bytes = used();
    buffer_.resize(std::max(2 * buffer_.size(), used_bytes + n));
    next_ = buffer_.data() + used_bytes;
    end_ = buffer_.data() + buffer_.size();
    return next_;
  }
  std::string buffer_;
};

// Collects the values, for the charts, their times when the first row's
// keys are a time, and which way the rows run.
class Values : public RowSink {
 public:
  std::vector<float> values;
  std::vector<KeyTime> times;
  std::vector<std::string> key_names;
  std::string value_name;
  RowAxis axis;
  OrderCheck order;

  void clear() {
    values.clear();
    times.clear();
    key_names.clear();
    value_name.clear();
    axis = {};
    order = {};
  }
  bool columns(const Columns& c) override {
    key_names = c.keys;
    value_name = c.value;
    return true;
  }
  bool row(const Row& row) override {
    order.note(row.keys);
    if (row.missing) return true;
    if (values.empty()) axis.first_row(axis_time(row.keys));
    values.push_back(row.value);
    if (axis.timed) times.push_back(axis_time(row.keys));
    return true;
  }
  // Oldest first, for a newest-first file.
  void reverse() {
    std::reverse(values.begin(), values.end());
    std::reverse(times.begin(), times.end());
  }
  // "" for a row past the values.
  std::string label(double row) const {
    if (!(row >= 0 && row < static_cast<double>(values.size()))) return {};
    return axis.label(row, axis.timed ? &times[static_cast<size_t>(row)] : nullptr);
  }
};

std::string input, column, error, choice, order_warning;
bool sample = false, skip_missing = false, reversed = false;
Values loaded;
MemoryOutput table_text;
std::vector<double> response;
std::vector<double> tick_at, tick_shift;
std::string tick_labels, one_label, axis_title;

int ticks_out(const std::vector<Tick>& ticks) {
  tick_at.clear();
  tick_shift.clear();
  tick_labels.clear();
  for (const Tick& t : ticks) {
    tick_at.push_back(t.at);
    tick_shift.push_back(t.shift);
    tick_labels += t.label;
    tick_labels += '\0';
  }
  return static_cast<int>(ticks.size());
}

int values_out(const std::vector<double>& values) {
  std::vector<Tick> ticks;
  for (double v : values) ticks.push_back({v, value_label(v)});
  return ticks_out(ticks);
}

bool read(RowSink& sink) {
  if (sample) return feed_sample(sink);
  SeriesReader reader(column, skip_missing, sink, page_controls);
  const bool ok = reader.feed(input) && reader.finish();
  if (!ok) error = reader.error();
  choice = reader.choice();
  return ok;
}

// The two settings last checked; the table and the responses are for them.
Settings settings[2];
bool settings_valid[2] = {false, false};

int checked(int which, const std::string& message) {
  settings_valid[which] = message.empty();
  error = message;
  return settings_valid[which] ? 0 : -1;
}

}  // namespace

extern "C" {

int kv_load(const char* text, int size, const char* value_column, int missing, int reverse) {
  input.assign(text, static_cast<size_t>(size));
  column = value_column;
  sample = false;
  skip_missing = missing != 0;
  reversed = reverse != 0;
  error.clear();
  loaded.clear();
  if (!read(loaded)) return -1;
  if (reversed) loaded.reverse();
  return static_cast<int>(loaded.values.size());
}

int kv_sample(int reverse) {
  input.clear();
  column.clear();
  sample = true;
  reversed = reverse != 0;
  error.clear();
  choice.clear();
  loaded.clear();
  feed_sample(loaded);
  if (reversed) loaded.reverse();
  return static_cast<int>(loaded.values.size());
}

const char* kv_error() { return error.c_str(); }
const char* kv_choice() { return choice.c_str(); }
const float* kv_values() { return loaded.values.data(); }
int kv_count() { return static_cast<int>(loaded.values.size()); }
const char* kv_value_name() { return loaded.value_name.c_str(); }

const char* kv_order() {
  order_warning = loaded.order.newest_first() && !reversed ? newest_first_warning(loaded.order, page_controls) : "";
  return order_warning.c_str();
}

int kv_check_high_pass(int which, const char* period, const char* period_name) {
  if (which != 0 && which != 1) return -1;
  return checked(which, read_high_pass_settings(period, period_name, settings[which]));
}

int kv_check_oscillator(int which, const char* short_period, const char* ratio, const char* short_period_name,
                        const char* ratio_name) {
  if (which != 0 && which != 1) return -1;
  return checked(which, read_oscillator_settings(short_period, ratio, short_period_name, ratio_name, settings[which]));
}

int kv_table(int count) {
  static const Module module = linked_module();
  if (count < 1 || count > 2 || !settings_valid[0] || (count == 2 && !settings_valid[1])) return -1;
  table_text.clear();
  Pipeline pipeline(module, Run{{settings, settings + count}, {}, reversed}, table_text, nullptr);
  if (!read(pipeline) || !pipeline.finish()) return -1;
  return static_cast<int>(table_text.text().size());
}

const char* kv_table_data() { return table_text.text().data(); }

int kv_response(int which) {
  static const Module module = linked_module();
  response.clear();
  if ((which != 0 && which != 1) || !settings_valid[which]) return -1;
  for (const ResponsePoint& p : measure_response(module, settings[which])) {
    response.push_back(p.bars);
    response.push_back(p.gain);
  }
  return static_cast<int>(response.size() / 2);
}

const double* kv_response_data() { return response.data(); }

int kv_value_ticks(double lo, double hi, int count) { return values_out(round_ticks(lo, hi, count)); }
int kv_decade_ticks(double lo, double hi) { return values_out(decade_ticks(lo, hi)); }

int kv_row_ticks(double lo, double hi, double pixels, double before, double after, double font) {
  return ticks_out(row_ticks(lo, hi, {pixels, before, after, font}, [](double row) { return loaded.label(row); }));
}

const double* kv_ticks_at() { return tick_at.data(); }
const double* kv_ticks_shift() { return tick_shift.data(); }
const char* kv_ticks_labels() { return tick_labels.c_str(); }

const char* kv_row_label(int row) {
  one_label = loaded.label(row);
  return one_label.c_str();
}

const char* kv_axis_title() {
  axis_title = loaded.axis.title(loaded.key_names);
  return axis_title.c_str();
}

}  // extern "C"
