// Reading a price series: one value per line, or delimited text with a header
// row (comma, semicolon or tab, detected from the first line), with RFC 4180
// quoting, CRLF or LF line ends and an optional UTF-8 byte-order mark.
//
// The reader is fed the input in chunks of any size and keeps only the
// series: the values, and the first column's text as each row's key when the
// first column is not the value column.
#ifndef KESTRAVANE_TOOL_READER_H
#define KESTRAVANE_TOOL_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestravane::tool {

struct Series {
  std::vector<float> values;
  std::string value_name;           // the value column's name ("value" without a header)
  std::string key_name;             // empty when rows have no key
  std::string keys;                 // every key, one after the other
  std::vector<size_t> key_ends;     // where each key ends in `keys`

  std::string_view key(size_t i) const {
    const size_t begin = i == 0 ? 0 : key_ends[i - 1];
    return std::string_view(keys).substr(begin, key_ends[i] - begin);
  }
};

class SeriesReader {
 public:
  // `column`: a header name (any case) or a 1-based column number; empty for
  // the default (a column named "close", else the only numeric one).
  explicit SeriesReader(std::string column = {});

  // Each returns false once the input is known to be bad; error() says why.
  bool feed(std::string_view bytes);
  bool finish();

  const std::string& error() const { return error_; }
  Series& series() { return series_; }

 private:
  enum class State { field_start, unquoted, quoted, quote_in_quoted };

  bool consume(std::string_view bytes);
  bool end_field();
  bool end_record();
  bool take_header(std::vector<std::string>& fields);
  bool choose_column(const std::vector<std::string>& first_row);
  bool take_row(std::vector<std::string>& fields);
  bool fail(std::string message);
  std::string column_label(size_t i) const;
  std::string column_list() const;

  std::string column_;
  Series series_;
  std::string error_;

  bool started_ = false;         // past the byte-order mark and the delimiter detection
  std::string pending_;          // the first line, until the delimiter is known
  char delimiter_ = '\0';        // '\0': one value per line
  State state_ = State::field_start;
  std::string field_;
  std::vector<std::string> fields_;
  bool field_was_quoted_ = false;
  uint64_t line_ = 1;            // the line being read
  uint64_t record_line_ = 1;     // the line the current record started on

  bool header_seen_ = false;     // the first record has been looked at
  bool has_header_ = false;
  std::vector<std::string> names_;
  long value_column_ = -1;       // chosen on the first data row
  bool keyed_ = false;
};

// Parses one value as single precision: the shortest-form decimals of
// std::from_chars, with surrounding blanks and a leading '+' allowed. On
// failure returns false and says what is wrong with the text.
bool parse_value(std::string_view text, float& value, std::string& problem);

}  // namespace kestravane::tool

#endif
