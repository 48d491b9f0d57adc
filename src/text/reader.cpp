// The reader: the input's start (text in UTF-16 or UTF-32 refused, a UTF-8
// byte-order mark passed over, the delimiter detected from the first
// record), then each record, as the state
// machine (csv_state.cpp) or a quick path (line_scan.cpp) completes it,
// taken as the header (columns.cpp) or as a data row, whose value is read
// (decimal.cpp) and which is handed to the sink.
#include "reader.h"

#include <algorithm>
#include <string>

#include "field_text.h"

namespace kestravane::tool {
namespace {

// Text in UTF-16 or UTF-32 (a spreadsheet's "Unicode text" export) is told
// by its byte-order mark, or without one by the zero bytes of its first line
// (up to 4 KiB of it): every other byte for UTF-16, three of four for
// UTF-32, as text of mostly ASCII characters has them. False for such
// text, with a message that names the encoding and how to convert it, and
// what reads the text ("the tool").
bool is_utf8_family(std::string_view head, std::string_view reader, std::string& problem) {
  struct Encoding {
    const char* name;
    const char* iconv;
  };
  auto said = [&](Encoding e) {
    problem = std::string("the input is ") + e.name + " text, and " + std::string(reader) +
              " reads UTF-8; convert it first: iconv -f " + e.iconv + " -t UTF-8 FILE > FILE-utf8.csv";
    return false;
  };
  if (head.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4)) return said({"UTF-32 (little-endian)", "UTF-32"});
  if (head.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)) return said({"UTF-32 (big-endian)", "UTF-32"});
  if (head.substr(0, 2) == "\xFF\xFE") return said({"UTF-16 (little-endian)", "UTF-16"});
  if (head.substr(0, 2) == "\xFE\xFF") return said({"UTF-16 (big-endian)", "UTF-16"});
  const std::string_view line = head.substr(0, std::min<size_t>(head.find_first_of("\r\n"), 4096));
  // Which of the four positions modulo 4 hold only zeros.
  bool zero[4] = {true, true, true, true};
  for (size_t i = 0; i < line.size(); ++i) zero[i % 4] = zero[i % 4] && line[i] == '\0';
  if (line.size() >= 4 && zero[1] && zero[2] && zero[3] && !zero[0])
    return said({"UTF-32 (little-endian)", "UTF-32LE"});
  if (line.size() >= 4 && zero[0] && zero[1] && zero[2] && !zero[3]) return said({"UTF-32 (big-endian)", "UTF-32BE"});
  if (line.size() >= 2 && zero[1] && zero[3] && !(zero[0] && zero[2]))
    return said({"UTF-16 (little-endian)", "UTF-16LE"});
  if (line.size() >= 2 && zero[0] && zero[2] && !(zero[1] && zero[3])) return said({"UTF-16 (big-endian)", "UTF-16BE"});
  return true;
}

}  // namespace

SeriesReader::SeriesReader(std::string column, bool allow_missing, RowSink& sink, Controls controls)
    : column_(std::move(column)), allow_missing_(allow_missing), controls_(std::move(controls)), sink_(sink) {}

SeriesReader::SeriesReader(const SeriesReader& started, RowSink& sink, uint64_t line)
    : column_(started.column_),
      allow_missing_(started.allow_missing_),
      controls_(started.controls_),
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
      fields_(started.fields_.size()) {
  std::copy(std::begin(started.ends_plain_field_), std::end(started.ends_plain_field_), ends_plain_field_);
  record_.reset(new char[record_room]);
}

bool SeriesReader::fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
  return false;
}

std::string SeriesReader::at_line() const { return "line " + std::to_string(record_line_); }

std::string_view SeriesReader::field(size_t i) const {
  const size_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(record_.get() + begin, ends_[i] - begin);
}

bool SeriesReader::feed(std::string_view bytes) {
  if (!error_.empty() || sink_stopped_) return false;
  if (started_) return consume(bytes);
  // Hold the start back until its first record is complete, to tell its
  // encoding and delimiter.
  pending_.append(bytes);
  if (!first_record_complete() && pending_.size() <= max_record) return true;
  return start(pending_);
}

// Whether the input held so far has a line end outside quotes, looking on
// from where the last call stopped.
bool SeriesReader::first_record_complete() {
  for (; pending_scanned_ < pending_.size(); ++pending_scanned_) {
    const char c = pending_[pending_scanned_];
    if (c == '"') pending_quoted_ = !pending_quoted_;
    else if ((c == '\n' || c == '\r') && !pending_quoted_) return true;
  }
  return false;
}

bool SeriesReader::start(std::string_view head) {
  std::string problem;
  if (!is_utf8_family(head, controls_.reader, problem)) return fail("line 1: " + problem);
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  // The delimiter: the commonest of the three outside quotes on the first
  // record, whose quoted fields may span lines.
  size_t counts[3] = {0, 0, 0};
  bool quoted = false;
  for (char c : head) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    if (c == ',') ++counts[0];
    if (c == ';') ++counts[1];
    if (c == '\t') ++counts[2];
  }
  const char candidates[3] = {',', ';', '\t'};
  const size_t best = static_cast<size_t>(std::max_element(counts, counts + 3) - counts);
  delimiter_ = counts[best] > 0 ? candidates[best] : '\0';
  ends_plain_field_[static_cast<unsigned char>('\n')] = ends_plain_field_[static_cast<unsigned char>('\r')] = true;
  if (delimiter_ != '\0') ends_plain_field_[static_cast<unsigned char>(delimiter_)] = true;
  record_.reset(new char[record_room]);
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
                (allow_missing_ || !is_missing(text) ? "" : " (" + controls_.skip_missing + " passes over missing values)"));
  if (fields_.size() < ends_.size()) fields_.resize(ends_.size());
  for (size_t i = 0; i < ends_.size(); ++i) fields_[i] = field(i);
  return emit({{fields_.data(), column}, value, written, missing, {}, {fields_.data(), ends_.size()}});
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
