#include "pipeline.h"

#include <algorithm>
#include <charconv>

#include "field_text.h"

namespace kestravane::tool {

std::vector<std::string> result_names(const std::vector<Settings>& settings) {
  std::vector<std::string> names;
  for (const Settings& s : settings) {
    const bool oscillator = s.kind == FilterKind::oscillator;
    std::string name = oscillator ? "oscillator" : "highpass";
    if (settings.size() > 1) {
      // Built by appending: GCC 12 warns falsely (-Wrestrict) of "_" + a
      // temporary string.
      (name += '_') += std::to_string(oscillator ? s.short_period : s.period);
      if (oscillator) (name += '_') += std::to_string(s.ratio);
    }
    names.push_back(std::move(name));
  }
  return names;
}

Pipeline::Pipeline(const Module& module, Run run, RowOutput& out, Chart* chart)
    : module_(module),
      run_(std::move(run)),
      results_(run_.settings.size()),
      holds_head_(run_.settings[0].kind == FilterKind::oscillator),
      // Held for the head, a row's keys go to the chart as they are;
      // reversed, every row is held, and only its time is kept for it.
      queue_(run_.settings.size(), chart && !run_.reverse, chart && run_.reverse),
      table_(out, run_.settings.size()),
      chart_(chart) {}

Pipeline::Series& Pipeline::new_series() {
  auto s = std::make_unique<Series>();
  for (const Settings& settings : run_.settings) s->streams.emplace_back(module_, settings);
  s->holding = run_.reverse || holds_head_;
  series_.push_back(std::move(s));
  return *series_.back();
}

bool Pipeline::columns(const Columns& columns) {
  columns_ = columns;
  // The key columns, as --column names the value column: a name (any case,
  // <NAME> too), else a number from 1.
  for (const std::string& by : run_.by) {
    long found = -1;
    for (size_t i = 0; i < columns.names.size() && found < 0; ++i)
      if (same_text(bare_name(columns.names[i]), bare_name(by))) found = static_cast<long>(i);
    long number = 0;
    const auto [end, ec] = std::from_chars(by.data(), by.data() + by.size(), number);
    if (found < 0 && ec == std::errc() && end == by.data() + by.size() && number >= 1 &&
        number <= static_cast<long>(columns.names.size()))
      found = number - 1;
    if (found < 0) {
      std::string list;
      for (size_t i = 0; i < columns.names.size(); ++i)
        list += (i ? ", " : "") + std::to_string(i + 1) + " " + shown(columns.names[i]);
      error_ = "--by: no column " + shown(by) + "; the columns are " + list;
      return false;
    }
    if (static_cast<size_t>(found) == columns.value_index) {
      error_ = "--by " + shown(by) + " names the value column";
      return false;
    }
    by_columns_.push_back(static_cast<size_t>(found));
  }
  if (by_columns_.empty()) {
    single_ = &new_series();
    key_guess_ = std::make_unique<SeriesKeyGuess>(columns.value_index);
  }
  return table_.header(columns, result_names(run_.settings));
}

std::string_view Pipeline::joined_key(std::span<const std::string_view> fields, std::string& joined) const {
  auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string_view(); };
  joined.clear();
  for (size_t c : by_columns_) {
    const std::string_view f = field(c);
    (joined += std::to_string(f.size())) += ':';
    joined += f;
  }
  return joined;
}

// The series a row belongs to, named by its key.
Pipeline::Series& Pipeline::series_of(const Row& row) {
  bool added;
  const size_t n = series_by_key_.find_or_add(series_key(row.fields, key_), added);
  Series& s = added ? new_series() : *series_[n];
  s.order.note(row.keys);
  return s;
}

// The first rows of one series: its order, and whether it looks like many.
void Pipeline::note_early(const Row& row) {
  ++rows_;
  single_->order.note(row.keys);
  key_guess_->note(row.fields);
}

bool Pipeline::row(const Row& row) {
  if (row.fields.size() > table_.width()) return too_many_fields(row);
  if (single_ && rows_ < SeriesKeyGuess::rows_looked_at) note_early(row);
  Series& s = single_ ? *single_ : series_of(row);
  if (s.holding || !queue_.empty()) return queue_row(s, row);
  if (row.missing) return table_.row_without_value(row);
  float* const results = results_.data();
  if (results_.size() == 1) {
    results[0] = s.streams[0].next(row.value);
  } else {
    for (size_t j = 0; j < s.streams.size(); ++j) results[j] = s.streams[j].next(row.value);
  }
  if (!table_.row(row, results)) return false;
  if (chart_) chart_->add(row.value, results[0], row.keys);
  return true;
}

std::string too_many_fields(size_t fields, size_t width) {
  return std::to_string(fields) + " fields, but the header has " + std::to_string(width) +
         ": the results would stand under another column";
}

bool Pipeline::too_many_fields(const Row& row) {
  error_ = kestravane::tool::too_many_fields(row.fields.size(), table_.width());
  error_in_row_ = true;
  return false;
}

// A row that waits: its series' results are not final yet, or a row before
// it waits.
bool Pipeline::queue_row(Series& s, const Row& row) {
  return queue_value(s, row.missing, row.value,
                     [&](const float* results, bool ready) { return queue_.push(row, table_.width(), results, ready); });
}

// `push(results, ready)` queues the row, its results with it when ready.
template <class Push>
bool Pipeline::queue_value(Series& s, bool missing, float value, Push push) {
  // The rows in the table's batch come first.
  if (!table_.flush()) return false;
  if (missing || !s.holding) {
    float* const results = results_.data();
    if (!missing)
      for (size_t j = 0; j < s.streams.size(); ++j) results[j] = s.streams[j].next(value);
    push(results, true);
    return queue_.write_ready(table_, chart_);
  }
  s.held.push_back(push(nullptr, false));
  if (run_.reverse) {
    s.values.push_back(value);
    return true;
  }
  for (SeriesStream& stream : s.streams) stream.next(value);  // provisional: head() gives the final results
  if (s.streams[0].values() < SeriesStream::head_size) return true;
  release_head(s);
  return queue_.write_ready(table_, chart_);
}

// A key of rows read ahead met for the first time, in the file's order:
// its series is the one that series_of() gives it.
Pipeline::Series& Pipeline::first_read(const ReadRows& rows, size_t i) {
  const uint32_t key = rows.key_numbers[i];
  bool added;
  const size_t n = series_by_key_.find_or_add(rows.keys->key(key), added);
  if (added) new_series();
  if (key >= read_series_.size()) read_series_.resize(std::max<size_t>(2 * read_series_.size(), key + 1));
  return *(read_series_[key] = series_[n].get());
}

// The order check's keys, from the row's text (rare: the first two rows of
// each series).
void Pipeline::note_read_order(Series& s, const ReadRows& rows, size_t i) {
  Table::fields_of(rows.text_of(i), columns_.value_index, key_fields_);
  const std::vector<std::string_view> keys(key_fields_.begin(), key_fields_.end());
  s.order.note(keys);
}

size_t Pipeline::step_ready(const ReadRows& rows, size_t i, float* results) {
  for (; i < rows.size; ++i) {
    Series& s = read_series(rows, i);
    if (s.holding || !queue_.empty()) break;
    if (s.order.needs_more()) note_read_order(s, rows, i);
    if (rows.missing[i]) continue;
    const float value = rows.values[i];
    for (SeriesStream& stream : s.streams) *results++ = stream.next(value);
  }
  return i;
}

size_t Pipeline::step_waiting(const ReadRows& rows, size_t i, RowOutput& out, bool& ok) {
  RowOutput& before = table_.output();
  table_.set_output(out);
  ok = true;
  for (; i < rows.size && ok; ++i) {
    Series& s = read_series(rows, i);
    if (!s.holding && queue_.empty()) break;
    if (s.order.needs_more()) note_read_order(s, rows, i);
    ok = queue_value(s, rows.missing[i], rows.values[i], [&](const float* results, bool ready) {
      return queue_.push(rows.text_of(i), rows.missing[i], rows.values[i], results, ready);
    });
  }
  ok = table_.flush() && ok;
  table_.set_output(before);
  return i;
}

// The oscillator's first results, final: its held rows' results.
void Pipeline::release_head(Series& s) {
  const size_t n = s.streams.size();
  std::vector<float> heads(n * SeriesStream::head_size), results(n);
  for (size_t j = 0; j < n; ++j) s.streams[j].head(&heads[j * SeriesStream::head_size]);
  for (size_t k = 0; k < s.held.size(); ++k) {
    for (size_t j = 0; j < n; ++j) results[j] = heads[j * SeriesStream::head_size + k];
    queue_.set(s.held[k], results.data());
  }
  s.held = {};
  s.holding = false;
}

bool Pipeline::release_reversed(Series& s) {
  const size_t count = s.values.size();
  if (count > static_cast<size_t>(INT32_MAX)) {
    error_ = "--reverse holds at most 2147483647 values per series";
    return false;
  }
  const std::vector<float> oldest_first(s.values.rbegin(), s.values.rend());
  const size_t n = s.streams.size();
  std::vector<float> all(n * count), results(n);
  for (size_t j = 0; j < n; ++j) s.streams[j].whole(oldest_first.data(), static_cast<int32_t>(count), &all[j * count]);
  for (size_t k = 0; k < count; ++k) {
    // Row k in the file's order is value count - 1 - k oldest first.
    for (size_t j = 0; j < n; ++j) results[j] = all[j * count + count - 1 - k];
    queue_.set(s.held[k], results.data());
  }
  s.held = {};
  s.values = {};
  s.holding = false;
  return true;
}

bool Pipeline::finish() {
  if (!table_.flush()) return false;
  for (const auto& s : series_) {
    if (!s->holding) continue;
    if (!run_.reverse) release_head(*s);
    else if (!release_reversed(*s)) return false;
  }
  if (run_.reverse && chart_) {
    // Oldest first, with the rows' times.
    for (size_t i = queue_.size(); i-- > 0;)
      if (queue_.valued(i)) chart_->add(queue_.value(i), queue_.result(i), queue_.time(i));
  }
  return queue_.write_ready(table_, run_.reverse ? nullptr : chart_);
}

size_t Pipeline::short_series(uint64_t& values_of_first) const {
  size_t n = 0;
  for (const auto& s : series_) {
    const uint64_t values = s->streams[0].values();
    if (values >= SeriesStream::head_size) continue;
    if (n++ == 0) values_of_first = values;
  }
  return n;
}

bool Pipeline::newest_first() const {
  for (const auto& s : series_)
    if (s->order.newest_first()) return true;
  return false;
}

const OrderCheck& Pipeline::order() const {
  for (const auto& s : series_)
    if (s->order.newest_first()) return s->order;
  return series_.front()->order;
}

std::string Pipeline::key_column_label() const {
  const long c = key_guess_ ? key_guess_->column() : -1;
  return c < 0 ? "" : std::to_string(c + 1) + " " + shown(columns_.names[static_cast<size_t>(c)]);
}

std::string Pipeline::key_column_name() const {
  const long c = key_guess_ ? key_guess_->column() : -1;
  return c < 0 ? "" : columns_.names[static_cast<size_t>(c)];
}

}  // namespace kestravane::tool
