#include "table.h"

#include "dates.h"
#include "shortest.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace kestravane::tool {
namespace {

// Rows are formatted straight into the output's buffer: at most this many
// bytes for a field of n bytes (quoted, every quote doubled) and its comma.
size_t field_room(size_t n) { return 2 * n + 3; }
constexpr size_t number_room = 32;

char* put_field(char* p, std::string_view field) {
  // Copied as it is while nothing needs quotes (keys are short: a loop beats
  // a call to memcpy); written again, quoted, if something does.
  char* const start = p;
  bool plain = true;
  for (char c : field) {
    plain = plain && c != ',' && c != '"' && c != '\r' && c != '\n';
    *p++ = c;
  }
  if (plain) return p;
  p = start;
  *p++ = '"';
  for (char c : field) {
    if (c == '"') *p++ = '"';
    *p++ = c;
  }
  *p++ = '"';
  return p;
}

char* put_number(char* p, float v) { return put_shortest(p, v); }

char* put_keys(char* p, std::span<const std::string_view> keys) {
  for (std::string_view key : keys) {
    p = put_field(p, key);
    *p++ = ',';
  }
  return p;
}

size_t keys_room(std::span<const std::string_view> keys) {
  size_t n = 0;
  for (std::string_view key : keys) n += field_room(key.size());
  return n;
}

void append_field(std::string& out, std::string_view field) {
  const size_t at = out.size();
  out.resize(at + field_room(field.size()));
  out.resize(static_cast<size_t>(put_field(out.data() + at, field) - out.data()));
}

// Copies a short text in a few word moves, the last ones overlapping the
// earlier ones where the length is not a multiple of theirs.
void copy_short(char* p, std::string_view text) {
  const char* s = text.data();
  const size_t n = text.size();
  if (n >= 16) {
    for (size_t i = 0; i + 16 < n; i += 16) std::memcpy(p + i, s + i, 16);
    std::memcpy(p + n - 16, s + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(p, s, 8);
    std::memcpy(p + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(p, s, 4);
    std::memcpy(p + n - 4, s + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) p[i] = s[i];
  }
}

// The row's keys and value, each followed by a comma, as the row's text
// has them or formatted; room for them is row_room(row).
char* put_row_text(char* p, const Row& row) {
  if (!row.text.empty()) {
    copy_short(p, row.text);
    p += row.text.size();
  } else {
    p = put_keys(p, row.keys);
    if (!row.missing) p = put_shortest(p, row.value, row.written);
  }
  *p++ = ',';
  return p;
}

size_t row_room(const Row& row) { return keys_room(row.keys) + number_room + row.text.size() + 1; }

}  // namespace

Table::Table(const Module& module, const Filter& filter, RowOutput& out, Chart* chart, bool reverse)
    : module_(module), filter_(filter), out_(out), chart_(chart), reverse_(reverse) {
  batch_text_.resize(16 * 1024);
  if (filter_.oscillator)
    module_.oscillator_start(&oscillator_, filter_.short_period, filter_.ratio);
  else
    module_.high_pass_start(&high_pass_, filter_.period);
  holding_ = filter_.oscillator;
}

bool Table::columns(const Columns& columns) {
  columns_ = columns;
  line_.clear();
  for (const std::string& key : columns.keys) {
    append_field(line_, key);
    line_ += ',';
  }
  append_field(line_, columns.value);
  line_ += ',';
  line_ += result_name();
  line_ += '\n';
  return out_.write(line_);
}

bool Table::row(const Row& row) {
  order_.note(row.keys);
  if (reverse_) {
    hold(row);
    return true;
  }
  if (holding_) {
    hold(row);
    if (row.missing) return true;
    next(row.value);  // provisional: head() gives the final values
    return values_ < 100 || release_held();
  }
  const size_t need = row_room(row);
  if (row.missing || pending_ == batch_rows || batch_used_ + need > batch_text_.size()) {
    if (!flush()) return false;
    if (row.missing || need > batch_text_.size()) return write_row(row);
  }
  char* const text = batch_text_.data() + batch_used_;
  const size_t size = static_cast<size_t>(put_row_text(text, row) - text);
  const float result = next(row.value);
  batch_[pending_++] = {result, batch_used_, size};
  batch_used_ += size;
  if (chart_) chart_->add(row.value, result, row.keys);
  return true;
}

float Table::next(float value) {
  ++values_;
  return filter_.oscillator ? module_.oscillator_next(&oscillator_, value)
                            : module_.high_pass_next(&high_pass_, value);
}

bool Table::write_row(const Row& row) {
  char* const start = out_.room(row_room(row) + number_room + 1);
  if (!start) return false;
  char* p = put_row_text(start, row);
  if (!row.missing) {
    const float result = next(row.value);
    p = put_number(p, result);
    if (chart_) chart_->add(row.value, result, row.keys);
  }
  *p++ = '\n';
  return out_.wrote(static_cast<size_t>(p - start));
}

bool Table::flush() {
  if (pending_ == 0) return true;
  char* const start = out_.room(batch_used_ + pending_ * (number_room + 1));
  if (!start) return false;
  char* p = start;
  for (size_t i = 0; i < pending_; ++i) {
    const Pending& row = batch_[i];
    copy_short(p, std::string_view(batch_text_.data() + row.text_at, row.text_size));
    p = put_number(p + row.text_size, row.result);
    *p++ = '\n';
  }
  pending_ = 0;
  batch_used_ = 0;
  return out_.wrote(static_cast<size_t>(p - start));
}

void Table::hold(const Row& row) {
  const size_t at = held_text_.size();
  held_text_.resize(at + row_room(row));
  char* const start = held_text_.data() + at;
  char* const p = put_row_text(start, row);
  // Where the keys end, for a reversed chart's labels: at the comma after
  // them, which is the last before the value (a value's text has none).
  const char* keys_end = p - 1;
  if (!row.missing)
    while (keys_end > start && keys_end[-1] != ',') --keys_end;
  const size_t key_end = static_cast<size_t>(keys_end - held_text_.data());
  held_text_.resize(static_cast<size_t>(p - held_text_.data()));
  Held h{held_text_.size(), key_end, row.missing ? -1 : static_cast<int64_t>(held_values_.size()), {}};
  // The first rows' keys are kept for the chart's labels as they are;
  // reversed, every row is held and its label comes from its text.
  if (chart_ && !reverse_) h.keys.assign(row.keys.begin(), row.keys.end());
  held_.push_back(std::move(h));
  if (!row.missing) held_values_.push_back(row.value);
}

// The held rows, each with the result of its value, results[index].
bool Table::write_held(const float* results) {
  size_t begin = 0;
  for (const Held& h : held_) {
    line_.assign(held_text_, begin, h.text_end - begin);
    begin = h.text_end;
    if (h.index >= 0) {
      char text[number_room];
      line_.append(text, put_number(text, results[h.index]));
    }
    line_ += '\n';
    if (!out_.write(line_)) return false;
  }
  return true;
}

bool Table::release_held() {
  holding_ = false;
  float head[100];
  module_.oscillator_head(&oscillator_, head);
  if (!write_held(head)) return false;
  if (chart_) {
    std::vector<std::string_view> keys;
    for (const Held& h : held_) {
      if (h.index < 0) continue;
      keys.assign(h.keys.begin(), h.keys.end());
      chart_->add(held_values_[h.index], head[h.index], keys);
    }
  }
  held_ = {};
  held_text_ = {};
  held_values_ = {};
  return true;
}

bool Table::release_reversed() {
  const size_t n = held_values_.size();
  if (n > static_cast<size_t>(INT32_MAX)) {
    error_ = "--reverse holds at most 2147483647 values";
    return false;
  }
  std::vector<float> oldest_first(held_values_.rbegin(), held_values_.rend()), result(n);
  const auto count = static_cast<int32_t>(n);
  if (filter_.oscillator)
    module_.oscillator(oldest_first.data(), filter_.short_period, filter_.ratio, count, result.data());
  else
    module_.high_pass(oldest_first.data(), filter_.period, count, result.data());
  values_ = n;
  const std::vector<float> in_file_order(result.rbegin(), result.rend());
  if (!write_held(in_file_order.data())) return false;
  if (chart_) {
    // Oldest first, each labelled with its key fields' text.
    std::vector<std::string_view> keys(1);
    for (size_t i = held_.size(); i-- > 0;) {
      const Held& h = held_[i];
      if (h.index < 0) continue;
      const size_t start = i == 0 ? 0 : held_[i - 1].text_end;
      // Without the comma after the last key.
      keys[0] = std::string_view(held_text_).substr(start, h.key_end - start - (h.key_end > start));
      chart_->add(held_values_[h.index], in_file_order[h.index], keys);
    }
  }
  return true;
}

bool Table::finish() {
  if (!flush()) return false;
  if (reverse_) return release_reversed();
  return !holding_ || release_held();
}

}  // namespace kestravane::tool
