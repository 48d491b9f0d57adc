// Reading a price series as it arrives: one value per line, or delimited text
// with a header row (comma, semicolon or tab, detected from the first line),
// RFC 4180 quoting, LF, CRLF or lone CR line ends and an optional UTF-8
// byte-order mark.
//
// The work is done in four parts: reader.cpp (the input's start, records
// into rows), csv_state.cpp (the byte-level state machine), line_scan.cpp
// (the quick paths for plain lines), columns.cpp (the header and the value
// column's choice); decimal.cpp reads the values.
//
// The reader is fed the input in chunks of any size and hands each row to a
// sink as soon as the row is complete: its key (the fields before the value
// column, in their order) and its value. It keeps one record at a time, so
// its memory does not grow with the input.
//
// The value column is the one `column` names (a header name, or a 1-based
// number), else the column named "close", else one named "close/last",
// "last" or "price", else the only column whose first row is a number. A
// column so named may have a currency sign ($, euro, pound) before each
// value. Names match whatever their case, and whether or not they are
// wrapped in angle brackets ("close", "Close", "<CLOSE>").
//
// A value is a decimal number in single precision's range (decimal.h); NaN
// and infinity are refused. With missing values allowed, an empty value or a word for a
// missing one (null, NA, N/A, -, any case) gives a row without a value.
#ifndef KESTRAVANE_TEXT_READER_H
#define KESTRAVANE_TEXT_READER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "controls.h"
#include "decimal.h"

namespace kestravane::tool {

// One row as the reader hands it on.
//
// `fields` are every field of the record, as read: the bytes of each
// (unquoted, a doubled quote made one) with nothing trimmed or changed,
// however many the record has (a row may have more or fewer fields than the
// header past the value column). `keys` are the fields before the value
// column, in their order (the first of `fields`); the value's text is
// fields[keys.size()]. A `missing` row has no value (`value` is then 0).
// `written` is how the value was written. `text`, when not empty, is all
// the row's fields, as many as the header's, exactly as a table writes
// them (joined by commas, no field needing quotes), as they stand in the
// input: copying it writes them. The views are valid during the sink's
// call.
struct Row {
  std::span<const std::string_view> keys;
  float value;
  Decimal written;
  bool missing;
  std::string_view text;
  std::span<const std::string_view> fields;
};

// The columns, once the value column is chosen. Names are as read, byte
// for byte (matching them for --column passes over surrounding blanks and
// case; writing them does not).
struct Columns {
  std::vector<std::string> keys;  // the names of the key columns, in order
  std::string value;              // the value column's name ("value" without a header)
  // Every column's name, as the header has it, or without a header the
  // names above for the key and value columns and "columnN" (N from 1)
  // for those after the value; `value_index` is the value column's.
  std::vector<std::string> names;
  size_t value_index = 0;
  bool has_header = false;
};

class RowSink {
 public:
  virtual ~RowSink() = default;
  // Once, before the first row. Returns false to stop the reader.
  virtual bool columns(const Columns& columns) = 0;
  virtual bool row(const Row& row) = 0;
};

class SeriesReader {
 public:
  // Records (a header, a row, with every line of a quoted field that spans
  // lines) longer than this are refused, so that the reader's memory stays
  // bounded whatever the input.
  static constexpr size_t max_record = size_t{1} << 20;

  // `controls` names, in messages, what the user may change.
  SeriesReader(std::string column, bool allow_missing, RowSink& sink, Controls controls = {});
  // A reader of the data rows that follow, from line `line` on, as `started`
  // reads them: its header, value column and delimiter, its rows handed to
  // `sink`. `started` is past its header and at a record's start.
  SeriesReader(const SeriesReader& started, RowSink& sink, uint64_t line);

  // Each returns false once the input is known to be bad, or the sink has
  // stopped; error() then says why (empty when the sink stopped).
  bool feed(std::string_view bytes);
  bool finish();

  const std::string& error() const { return error_; }
  bool sink_stopped() const { return sink_stopped_; }
  uint64_t rows() const { return rows_; }
  uint64_t line() const { return record_line_; }
  // Once the value column is chosen without --column, which it is and why.
  const std::string& choice() const { return choice_; }
  // Whether the value column is chosen and the input read so far is whole
  // records (what follows starts a new one), and the delimiter ('\0': one
  // value per line).
  bool at_record_start() const {
    return value_column_ >= 0 && state_ == State::field_start && ends_.empty() && record_size_ == 0 &&
           !field_was_quoted_ && !after_cr_;
  }
  char delimiter() const { return delimiter_; }

 private:
  enum class State { field_start, unquoted, quoted, quote_in_quoted };
  // The most fields a line read in place (plain_line) may have.
  static constexpr size_t max_plain_fields = 256;

  bool first_record_complete();
  bool start(std::string_view head);
  bool consume(std::string_view bytes);
  const char* quick_line(const char* p, const char* end);
  const char* plain_line(const char* p, const char* end);
  void end_field();
  bool end_record();
  bool take_header();
  bool find_named(std::string_view name);
  std::string_view without_currency(std::string_view text) const;
  bool choose_column();
  bool take_row();
  bool read_value(std::string_view text, float& value, bool& missing, Decimal& written, std::string& problem) const;
  bool emit(const Row& row);
  bool fail(std::string message);
  std::string_view field(size_t i) const;
  std::string column_label(size_t i) const;
  std::string column_list() const;
  std::string at_line() const;
  std::string too_long() const;

  std::string column_;
  bool allow_missing_;
  Controls controls_;
  RowSink& sink_;
  std::string error_;
  bool sink_stopped_ = false;

  bool started_ = false;          // past the byte-order mark and the delimiter detection
  std::string pending_;           // the start of the input, until its first record is complete
  size_t pending_scanned_ = 0;    // how much of it was looked at for the first record's end
  bool pending_quoted_ = false;   // and whether that stopped inside quotes
  char delimiter_ = '\0';         // '\0': one value per line
  State state_ = State::field_start;
  bool after_cr_ = false;         // the last byte was a CR that ended a line
  bool cr_in_quotes_ = false;     // the last byte was a CR inside quotes
  bool ends_plain_field_[256] = {};  // the delimiter, CR and LF
  // The current record's fields, one after the other, in a buffer of
  // record_room bytes, left unwritten until a record is put there: a
  // reader per chunk of a parallel read touches only what its records take.
  static constexpr size_t record_room = max_record + 2 + 16;
  std::unique_ptr<char[]> record_;
  size_t record_size_ = 0;
  std::vector<size_t> ends_;      // where each complete field ends in record_
  bool field_was_quoted_ = false;
  uint64_t quote_line_ = 0;       // the line the last quoted field opened on
  uint64_t line_ = 1;             // the line being read
  uint64_t record_line_ = 1;      // the line the current record started on

  bool header_seen_ = false;      // the first record has been looked at
  bool has_header_ = false;
  std::vector<std::string> names_;
  long value_column_ = -1;        // chosen on the first data row
  std::string choice_;
  bool priced_ = false;           // the value column is named as a price is
  std::vector<std::string_view> fields_;  // the row's fields, as handed on
  uint64_t rows_ = 0;
};

// A column name as matched: blanks and one pair of angle brackets removed.
std::string_view bare_name(std::string_view name);

}  // namespace kestravane::tool

#endif
