// The page's module: the tool's reader, table writer, order check and
// response measurement over the module's own filters, for JavaScript.
//
//   kv_load(text, size, column, missing, reverse)
//                        reads a CSV (the tool's rules; `column` a C string,
//                        "" for the tool's own choice); returns the number of
//                        values, or -1 (kv_error says why)
//   kv_sample(reverse)   the tool's built-in sample series instead
//   kv_values(), kv_count()
//                        the values read, in the order the filter takes
//                        them: the file's, or oldest first when reversed
//   kv_label(i)          value i's first key field (its date), "" without keys
//   kv_key_name()        that field's header name, "" without keys
//   kv_value_name()      the value column's name
//   kv_choice()          which column was chosen and why, or ""
//   kv_order()           the tool's warning for a newest-first file read in
//                        the file's order, or ""
//   kv_table(oscillator, a, b, a2, b2)
//                        the CSV the tool writes for setting (a, b), reversed
//                        as loaded (kv_table_data); with a2 > 0, the result
//                        column for setting (a2, b2) appended to each row.
//                        Returns its size, or -1
//   kv_response(oscillator, a, b)
//                        the gain against cycle length, as `kestravane
//                        response` measures it: pairs of (bars, gain) doubles
//                        at kv_response_data
// (a, b) is (period, 0) for the high-pass filter, (short period, ratio) for
// the oscillator. The input is kept, so that kv_table writes it as the tool
// would. Messages name the page's controls, not the tool's options.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "controls.h"
#include "dates.h"
#include "kestravane.h"
#include "kestravane_series.h"
#include "reader.h"
#include "response.h"
#include "row_output.h"
#include "sample.h"
#include "table.h"

using namespace kestravane::tool;

namespace {

const Controls page_controls{"the \"value column\" box", "\"skip missing values\"", "\"reverse (oldest first)\""};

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

// Collects the values and their first key fields, for the charts, and the
// rows' order. The labels are kept one after another in one string.
class Values : public RowSink {
 public:
  std::vector<float> values;
  std::string labels;
  std::vector<uint32_t> label_ends;
  Columns names;
  TimeOrder order;

  void clear() {
    values.clear();
    labels.clear();
    label_ends.clear();
    names = {};
    order = {};
  }
  bool columns(const Columns& c) override {
    names = c;
    return true;
  }
  bool row(const Row& row) override {
    order.note(row.keys);
    if (row.missing) return true;
    values.push_back(row.value);
    if (!row.keys.empty()) labels += row.keys[0];
    label_ends.push_back(static_cast<uint32_t>(labels.size()));
    return true;
  }
  // Oldest first, for a newest-first file.
  void reverse() {
    std::reverse(values.begin(), values.end());
    std::string reversed;
    reversed.reserve(labels.size());
    std::vector<uint32_t> ends;
    ends.reserve(label_ends.size());
    for (size_t i = label_ends.size(); i-- > 0;) {
      const uint32_t begin = i ? label_ends[i - 1] : 0;
      reversed.append(labels, begin, label_ends[i] - begin);
      ends.push_back(static_cast<uint32_t>(reversed.size()));
    }
    labels = std::move(reversed);
    label_ends = std::move(ends);
  }
};

// One reading of the input for two tables.
class BothTables : public RowSink {
 public:
  BothTables(RowSink& first, RowSink& second) : first_(first), second_(second) {}
  bool columns(const Columns& c) override { return first_.columns(c) && second_.columns(c); }
  bool row(const Row& row) override { return first_.row(row) && second_.row(row); }

 private:
  RowSink &first_, &second_;
};

std::string input, column, error, choice, label;
bool sample = false, skip_missing = false, reversed = false;
Values loaded;
MemoryOutput table_text, second_text;
std::string merged;
std::vector<double> response;

bool read(RowSink& sink) {
  if (sample) return feed_sample(sink);
  SeriesReader reader(column, skip_missing, sink, page_controls);
  const bool ok = reader.feed(input) && reader.finish();
  if (!ok) error = reader.error();
  choice = reader.choice();
  return ok;
}

Filter filter_of(int oscillator, int a, int b) {
  Filter f;
  f.oscillator = oscillator != 0;
  if (f.oscillator) {
    f.short_period = a;
    f.ratio = b;
  } else {
    f.period = a;
  }
  return f;
}

// A result column named by its setting, as in "oscillator_10_4".
std::string setting_name(const Filter& f) {
  return f.oscillator ? "oscillator_" + std::to_string(f.short_period) + "_" + std::to_string(f.ratio)
                      : "highpass_" + std::to_string(f.period);
}

// Where the record starting at `at` ends (at its line feed): the table
// writer quotes any field holding a line feed, so a line feed outside
// quotes ends a record.
size_t record_end(std::string_view text, size_t at) {
  bool quoted = false;
  for (; at < text.size(); ++at) {
    if (text[at] == '"') quoted = !quoted;
    else if (text[at] == '\n' && !quoted) return at;
  }
  return text.size();
}

// The first table, each record with the last field of the second's
// record appended. The two tables are of the same rows, so their records
// differ only in the result, the last field (a number, or empty): never
// quoted, so it starts after the record's last comma.
void append_last_fields(std::string_view first, std::string_view second, const std::string& first_name,
                        const std::string& second_name) {
  merged.clear();
  merged.reserve(first.size() + first.size() / 2);
  size_t a = 0, b = 0;
  for (bool header = true; a < first.size() && b < second.size(); header = false) {
    const size_t a_end = record_end(first, a), b_end = record_end(second, b);
    const size_t a_last = first.rfind(',', a_end - 1) + 1, b_last = second.rfind(',', b_end - 1) + 1;
    if (header) {
      merged.append(first, a, a_last - a);
      merged += first_name + "," + second_name;
    } else {
      merged.append(first, a, a_end - a);
      merged += ',';
      merged.append(second, b_last, b_end - b_last);
    }
    merged += '\n';
    a = a_end + 1;
    b = b_end + 1;
  }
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

const char* kv_label(int i) {
  label.clear();
  if (i >= 0 && static_cast<size_t>(i) < loaded.label_ends.size()) {
    const uint32_t begin = i ? loaded.label_ends[static_cast<size_t>(i) - 1] : 0;
    label.assign(loaded.labels, begin, loaded.label_ends[static_cast<size_t>(i)] - begin);
  }
  return label.c_str();
}

const char* kv_key_name() { return loaded.names.keys.empty() ? "" : loaded.names.keys[0].c_str(); }
const char* kv_value_name() { return loaded.names.value.c_str(); }

const char* kv_order() {
  static std::string warning;
  warning = loaded.order.newest_first() && !reversed ? newest_first_warning(loaded.order, page_controls) : "";
  return warning.c_str();
}

int kv_table(int oscillator, int a, int b, int a2, int b2) {
  static const Module module = linked_module();
  const Filter first = filter_of(oscillator, a, b), second = filter_of(oscillator, a2, b2);
  table_text.clear();
  second_text.clear();
  Table table(module, first, table_text, nullptr, reversed);
  if (a2 <= 0) {
    if (!read(table) || !table.finish()) return -1;
    merged.clear();
    return static_cast<int>(table_text.text().size());
  }
  Table second_table(module, second, second_text, nullptr, reversed);
  BothTables both(table, second_table);
  if (!read(both) || !table.finish() || !second_table.finish()) return -1;
  append_last_fields(table_text.text(), second_text.text(), setting_name(first), setting_name(second));
  return static_cast<int>(merged.size());
}

const char* kv_table_data() { return merged.empty() ? table_text.text().data() : merged.data(); }

int kv_response(int oscillator, int a, int b) {
  static const Module module = linked_module();
  response.clear();
  for (const ResponsePoint& p : measure_response(module, filter_of(oscillator, a, b))) {
    response.push_back(p.bars);
    response.push_back(p.gain);
  }
  return static_cast<int>(response.size() / 2);
}

const double* kv_response_data() { return response.data(); }

}  // extern "C"
