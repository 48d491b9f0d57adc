// The reader: the input's start (a UTF-8 byte-order mark passed over, the
// delimiter detected from the first line), then each record, as the state
// machine (csv_state.cpp) or a quick path (line_scan.cpp) completes it,
// taken as the header (columns.cpp) or as a data row, whose value is read
// (decimal.cpp) and which is handed to the sink.
#include "reader.h"

#include <algorithm>
#include <string>

#include "field_text.h"

namespace kestravane::tool {

std::span<const std::string_view> row_fields(const Row& row, std::vector<std::string_view>& split) {
  if (!row.fields.empty() || row.text.empty()) return row.fields;
  split.clear();
  for (size_t at = 0;;) {
    const size_t comma = row.text.find(',', at);
    split.push_back(row.text.substr(at, comma - at));
    if (comma == std::string_view::npos) return split;
    at = comma + 1;
  }
}

SeriesReader::SeriesReader(std::string column, bool allow_missing, RowSink& sink)
    : column_(std::move(column)), allow_missing_(allow_missing), sink_(sink) {}

SeriesReader::SeriesReader(const SeriesReader& started, RowSink& sink, uint64_t line)
    : column_(started.column_),
      allow_missing_(started.allow_missing_),
      sink_(sink),
      started_(true),
      delimiter_(started.delimiter_),
      line_(line),
      record_line_(line),
      header_seen_(true),
      has_header_(started.has_header_),
      names_(started.names_),
      value_column_(started.value_column_),
      priced_(started.priced_),
      keys_(started.keys_.size()),
      fields_(started.fields_.size()) {
  std::copy(std::begin(started.ends_plain_field_), std::end(started.ends_plain_field_), ends_plain_field_);
  record_.resize(started.record_.size());
}

bool SeriesReader::fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
  return false;
}

std::string SeriesReader::at_line() const { return "line " + std::to_string(record_line_); }

std::string_view SeriesReader::field(size_t i) const {
  const size_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(record_.data() + begin, ends_[i] - begin);
}

bool SeriesReader::feed(std::string_view bytes) {
  if (!error_.empty() || sink_stopped_) return false;
  if (started_) return consume(bytes);
  // Hold the start back until its first line is complete, to detect the
  // byte-order mark and the delimiter.
  pending_.append(bytes);
  if (pending_.find_first_of("\r\n") == std::string::npos && pending_.size() <= max_record) return true;
  return start(pending_);
}

bool SeriesReader::start(std::string_view head) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  const std::string_view first_line = head.substr(0, head.find_first_of("\r\n"));
  size_t counts[3] = {0, 0, 0};
  bool quoted = false;
  for (char c : first_line) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == ',') ++counts[0];
    if (c == ';') ++counts[1];
    if (c == '\t') ++counts[2];
  }
  const char candidates[3] = {',', ';', '\t'};
  const size_t best = static_cast<size_t>(std::max_element(counts, counts + 3) - counts);
  delimiter_ = counts[best] > 0 ? candidates[best] : '\0';
  ends_plain_field_[static_cast<unsigned char>('\n')] = ends_plain_field_[static_cast<unsigned char>('\r')] = true;
  if (delimiter_ != '\0') ends_plain_field_[static_cast<unsigned char>(delimiter_)] = true;
  record_.resize(max_record + 2 + 16);
  started_ = true;
  const std::string held(head);
  pending_.clear();
  pending_.shrink_to_fit();
  return consume(held);
}

bool SeriesReader::take_row() {
  if (value_column_ < 0 && !choose_column()) return false;
  const size_t column = static_cast<size_t>(value_column_);
  if (column >= ends_.size())
    return fail(at_line() + ": " + std::to_string(ends_.size()) + " field(s), but the values are in column " +
                column_label(column));
  const std::string_view text = without_currency(field(column));
  float value = 0.0f;
  bool missing;
  Decimal written;
  std::string problem;
  if (!read_value(text, value, missing, written, problem))
    return fail(at_line() + ", column " + column_label(column) + ": found " + problem +
                (allow_missing_ || !is_missing(text) ? "" : " (--missing skip passes over missing values)"));
  for (size_t i = 0; i < column; ++i) keys_[i] = trim(field(i));
  // As many fields as the header has: a shorter row's last ones empty; a
  // longer row is an error, as its fields would stand under other columns'
  // names.
  if (ends_.size() > names_.size())
    return fail(at_line() + ": " + std::to_string(ends_.size()) + " fields, but the header has " +
                std::to_string(names_.size()));
  fields_.assign(names_.size(), std::string_view());
  for (size_t i = 0; i < ends_.size(); ++i) fields_[i] = field(i);
  return emit({keys_, value, written, missing, {}, fields_});
}

// The row's value, or that it is missing; false, with the problem, for text
// that is neither.
bool SeriesReader::read_value(std::string_view text, float& value, bool& missing, Decimal& written,
                              std::string& problem) const {
  missing = allow_missing_ && is_missing(text);
  return missing || parse_value(text, value, problem, &written);
}

// Hands the row to the sink.
bool SeriesReader::emit(const Row& row) {
  ++rows_;
  if (sink_.row(row)) return true;
  sink_stopped_ = true;
  return false;
}

}  // namespace kestravane::tool
