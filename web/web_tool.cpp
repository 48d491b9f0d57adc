// The page's module: the tool's reader, table writer and response
// measurement over the module's own filters, for JavaScript.
//
//   kv_load(text, size, missing)  reads a CSV (the tool's rules); returns the
//                                 number of values, or -1 (kv_error says why)
//   kv_sample()                   the tool's built-in sample series instead
//   kv_values(), kv_count()       the values read, oldest first
//   kv_choice()                   which column was chosen and why, or ""
//   kv_check_high_pass(period, period_name)
//   kv_check_oscillator(short_period, ratio, short_period_name, ratio_name)
//                                 checks settings as typed (NUL-terminated
//                                 texts), by the tool's rules, and keeps
//                                 them: 0, or -1 (kv_error says what is
//                                 wrong, naming each setting by its name)
//   kv_table()                    the CSV the tool writes for the settings
//                                 last checked (kv_table_data); returns its
//                                 size, or -1
//   kv_response()                 the gain against cycle length for them, as
//                                 `kestravane response` measures it: pairs of
//                                 (bars, gain) doubles at kv_response_data
// The input is kept, so that kv_table writes it as the tool would.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kestravane.h"
#include "kestravane_series.h"
#include "pipeline.h"
#include "row_output.h"
#include "reader.h"
#include "response.h"
#include "sample.h"
#include "settings.h"

using namespace kestravane::tool;

namespace {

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

// Collects the values, for the charts.
class Values : public RowSink {
 public:
  std::vector<float> values;
  bool columns(const Columns&) override { return true; }
  bool row(const Row& row) override {
    if (!row.missing) values.push_back(row.value);
    return true;
  }
};

std::string input, error, choice;
bool sample = false, skip_missing = false;
Values loaded;
MemoryOutput table_text;
std::vector<double> response;

bool read(RowSink& sink) {
  if (sample) return feed_sample(sink);
  SeriesReader reader("", skip_missing, sink);
  const bool ok = reader.feed(input) && reader.finish();
  if (!ok) error = reader.error();
  choice = reader.choice();
  return ok;
}

// The settings last checked; the table and the response are for them.
Settings settings;
bool settings_valid = false;

int checked(const std::string& message) {
  settings_valid = message.empty();
  error = message;
  return settings_valid ? 0 : -1;
}

}  // namespace

extern "C" {

int kv_load(const char* text, int size, int missing) {
  input.assign(text, static_cast<size_t>(size));
  sample = false;
  skip_missing = missing != 0;
  error.clear();
  loaded.values.clear();
  if (!read(loaded)) return -1;
  return static_cast<int>(loaded.values.size());
}

int kv_sample() {
  input.clear();
  sample = true;
  error.clear();
  choice.clear();
  loaded.values.clear();
  feed_sample(loaded);
  return static_cast<int>(loaded.values.size());
}

const char* kv_error() { return error.c_str(); }
const char* kv_choice() { return choice.c_str(); }
const float* kv_values() { return loaded.values.data(); }
int kv_count() { return static_cast<int>(loaded.values.size()); }

int kv_check_high_pass(const char* period, const char* period_name) {
  return checked(read_high_pass_settings(period, period_name, settings));
}

int kv_check_oscillator(const char* short_period, const char* ratio, const char* short_period_name,
                        const char* ratio_name) {
  return checked(read_oscillator_settings(short_period, ratio, short_period_name, ratio_name, settings));
}

int kv_table() {
  static const Module module = linked_module();
  if (!settings_valid) return -1;
  table_text.clear();
  Pipeline pipeline(module, Run{{settings}, {}, false}, table_text, nullptr);
  if (!read(pipeline) || !pipeline.finish()) return -1;
  return static_cast<int>(table_text.text().size());
}

const char* kv_table_data() { return table_text.text().data(); }

int kv_response() {
  static const Module module = linked_module();
  response.clear();
  if (!settings_valid) return -1;
  for (const ResponsePoint& p : measure_response(module, settings)) {
    response.push_back(p.bars);
    response.push_back(p.gain);
  }
  return static_cast<int>(response.size() / 2);
}

const double* kv_response_data() { return response.data(); }

}  // extern "C"
