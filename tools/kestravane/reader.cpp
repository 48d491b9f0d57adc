/*
 * Turns bytes arriving in blocks of any size into a Series. feed holds back the first line to
 * choose a delimiter, then consume runs a state machine that gathers fields and closes records.
 * The first record that is not blank goes to take_header and later ones to take_row, which settles
 * the value column on the first data row and appends values and keys. The caller must end with
 * finish, which closes an unterminated last record. The first error is kept, and feed and finish
 * return false from then on.
 */
#include "reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kestravane::tool {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool same_name(std::string_view a, std::string_view b) {
  a = trim(a);
  b = trim(b);
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Folds ASCII letters only, so the match does not depend on the locale.
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The text as a reader should see it in a message: quoted, cut at 40
// characters, with control and non-ASCII bytes as \xNN.
std::string shown(std::string_view text) {
  std::string out = "'";
  size_t n = 0;
  for (unsigned char c : text) {
    if (++n > 40) {
      out += "...";
      break;
    }
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out + "'";
}

bool is_number(std::string_view text) {
  float v;
  std::string problem;
  return parse_value(text, v, problem);
}

}  // namespace

// Accepts one finite single-precision number with optional blanks around it. On failure problem
// holds a phrase for the caller's message, and value may already have been overwritten, as with
// "12x", which stores 12 before the end check fails.
bool parse_value(std::string_view text, float& value, std::string& problem) {
  std::string_view t = trim(text);
  if (t.empty()) {
    problem = "an empty value";
    return false;
  }
  std::string_view digits = t;
  // from_chars takes a minus sign but no plus, so one plus is removed here.
  if (digits.front() == '+') digits.remove_prefix(1);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    problem = shown(t) + ", outside the single-precision range";
    return false;
  }
  // The sign tests catch what removing the plus lets through: "++5" still starts with a plus, and
  // "+-5" has become "-5" with its minus no longer at the start of the trimmed text. A plain "-5"
  // passes.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
      digits.front() == '+' || (digits.front() == '-' && &digits.front() != &t.front())) {
    problem = shown(t) + ", which is not a number";
    return false;
  }
  // from_chars reads "nan" and "inf" as valid numbers, so they are refused separately.
  if (std::isnan(value) || std::isinf(value)) {
    problem = shown(t) + ": NaN and infinity are not accepted";
    return false;
  }
  return true;
}

SeriesReader::SeriesReader(std::string column) : column_(std::move(column)) {}

bool SeriesReader::fail(std::string message) {
  // Keeps the first message, so a later failure cannot hide the original cause.
  if (error_.empty()) error_ = std::move(message);
  return false;
}

bool SeriesReader::feed(std::string_view bytes) {
  if (!error_.empty()) return false;
  if (started_) return consume(bytes);
  // Hold the start back until its first line is complete, to detect the
  // byte-order mark and the delimiter.
  pending_.append(bytes);
  const size_t newline = pending_.find('\n');
  // Waits for more input until a line end arrives. After 1 MiB without one, the delimiter is
  // chosen from what is there, which bounds the memory held.
  if (newline == std::string::npos && pending_.size() < (1u << 20)) return true;
  std::string_view head = pending_;
  // Left in place, the byte-order mark would become part of the first column's name or make a
  // leading number unreadable.
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  const std::string_view first_line = head.substr(0, head.find('\n'));
  size_t counts[3] = {0, 0, 0};
  bool quoted = false;
  for (char c : first_line) {
    if (c == '"') quoted = !quoted;
    // Delimiters inside quotes are not counted: in "a,b";c the comma is skipped and the semicolon
    // wins.
    if (quoted) continue;
    if (c == ',') ++counts[0];
    if (c == ';') ++counts[1];
    if (c == '\t') ++counts[2];
  }
  const char candidates[3] = {',', ';', '\t'};
  // max_element returns the first of equal counts, so a tie goes to the comma, then the semicolon.
  // With no delimiter at all the null character marks single-column input.
  const size_t best = static_cast<size_t>(std::max_element(counts, counts + 3) - counts);
  delimiter_ = counts[best] > 0 ? candidates[best] : '\0';
  started_ = true;
  // Copied because head is a view into pending_, which is cleared next.
  const std::string held = std::string(head);
  pending_.clear();
  pending_.shrink_to_fit();
  return consume(held);
}

bool SeriesReader::consume(std::string_view bytes) {
  for (char c : bytes) {
    // Line ends inside quoted fields count too, so line_ can run ahead of record_line_, the line
    // on which the current record began.
    if (c == '\n') ++line_;
    switch (state_) {
      case State::field_start:
        // A quote opens a quoted field only as its first character; later in an unquoted field it
        // is kept as ordinary text.
        if (c == '"') {
          state_ = State::quoted;
          field_was_quoted_ = true;
          continue;
        }
        // Falls through so that a delimiter or line end in this position closes an empty field.
        state_ = State::unquoted;
        [[fallthrough]];
      // Carriage returns are dropped here, so files with CRLF line ends read the same as those
      // with LF.
      case State::unquoted:
        if (c == '\n') {
          if (!end_record()) return false;
        } else if (c == delimiter_ && delimiter_ != '\0') {
          if (!end_field()) return false;
        } else if (c != '\r') {
          field_ += c;
        }
        break;
      case State::quoted:
        if (c == '"')
          state_ = State::quote_in_quoted;
        else
          field_ += c;
        break;
      // The last quote either closed the field or was the first of a doubled pair, and this
      // character decides. "a""b" yields a"b.
      case State::quote_in_quoted:
        if (c == '"') {
          field_ += '"';
          state_ = State::quoted;
        } else if (c == '\n') {
          if (!end_record()) return false;
        } else if (c == delimiter_ && delimiter_ != '\0') {
          if (!end_field()) return false;
        } else if (c != '\r' && c != ' ' && c != '\t') {
          return fail("line " + std::to_string(line_) +
                      ": text after the closing quote of a quoted field");
        }
        break;
    }
    // Checked after each stored character, so a quote that is never closed cannot gather the rest
    // of the input in memory.
    if (field_.size() > (1u << 20))
      return fail("line " + std::to_string(record_line_) + ": a field longer than 1 MiB");
  }
  return true;
}

bool SeriesReader::end_field() {
  fields_.push_back(std::move(field_));
  // A moved-from string has unspecified contents, so it is emptied before the next field.
  field_.clear();
  field_was_quoted_ = false;
  state_ = State::field_start;
  if (fields_.size() > 10000)
    return fail("line " + std::to_string(record_line_) + ": more than 10000 columns");
  return true;
}

bool SeriesReader::end_record() {
  // Must be worked out before end_field, which stores the field and resets the quoted flag. A line
  // holding just "" is not blank.
  const bool blank = fields_.empty() && field_.empty() && !field_was_quoted_;
  end_field();
  bool ok = true;
  if (!blank) ok = header_seen_ ? take_row(fields_) : take_header(fields_);
  // take_header may have moved the fields away; clearing gives the next record a known empty
  // start.
  fields_.clear();
  record_line_ = line_;
  return ok;
}

bool SeriesReader::finish() {
  if (!error_.empty()) return false;
  if (!started_) {
    // The added line end lets feed complete its detection, so input of just "5" is still read as
    // one value.
    pending_ += '\n';  // a first line without a line end
    if (!feed("")) return false;
  } else if (state_ != State::field_start || !fields_.empty()) {
    // The last record had no line end. An open quote is an error; otherwise the record is closed
    // as usual.
    if (state_ == State::quoted)
      return fail("line " + std::to_string(record_line_) + ": a quoted field is not closed");
    if (!end_record()) return false;
  }
  if (series_.values.empty()) return fail("the input holds no values");
  return true;
}

std::string SeriesReader::column_label(size_t i) const {
  // Numbers start from 1, as --column expects, so a label reads like 2 'Close'.
  return std::to_string(i + 1) + (has_header_ ? " " + shown(names_[i]) : std::string());
}

std::string SeriesReader::column_list() const {
  std::string list;
  for (size_t i = 0; i < names_.size(); ++i) {
    if (i) list += ", ";
    list += column_label(i);
  }
  return list;
}

bool SeriesReader::take_header(std::vector<std::string>& fields) {
  header_seen_ = true;
  // The first record is data only if all its fields are numbers. A date and a price on the first
  // line therefore count as a header.
  has_header_ = !std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return is_number(f); });
  if (has_header_) {
    names_ = std::move(fields);
    for (std::string& n : names_) n = std::string(trim(n));
    return true;
  }
  // Without a header the columns are named by number, which gives names_ the right length, and the
  // record itself is then read as data.
  for (size_t i = 0; i < fields.size(); ++i) names_.push_back(std::to_string(i + 1));
  return take_row(fields);
}

// A requested column is matched by name, then by number. With no request, the choice falls to a
// lone column, then one named "close", then the single numeric field of the first data row;
// failing these, the message lists the columns.
bool SeriesReader::choose_column(const std::vector<std::string>& first_row) {
  const long n = static_cast<long>(names_.size());
  if (!column_.empty()) {
    // Names come before numbers, so a header called "2" wins over the second column.
    for (long i = 0; i < n && value_column_ < 0; ++i)
      if (has_header_ && same_name(names_[static_cast<size_t>(i)], column_)) value_column_ = i;
    if (value_column_ < 0) {
      long number = 0;
      const auto [end, ec] = std::from_chars(column_.data(), column_.data() + column_.size(), number);
      if (ec == std::errc() && end == column_.data() + column_.size() && number >= 1 && number <= n)
        value_column_ = number - 1;
    }
    if (value_column_ < 0)
      return fail("no column " + shown(column_) + "; the columns are " + column_list());
  } else if (n == 1) {
    value_column_ = 0;
  } else {
    for (long i = 0; i < n && value_column_ < 0; ++i)
      if (has_header_ && same_name(names_[static_cast<size_t>(i)], "close")) value_column_ = i;
    long numeric = 0, last = -1;
    for (long i = 0; i < n && value_column_ < 0; ++i)
      if (static_cast<size_t>(i) < first_row.size() && is_number(first_row[static_cast<size_t>(i)])) {
        ++numeric;
        last = i;
      }
    // With the header Date,Price and a row 2024-01-02,101.5 just the second field is a number, so
    // it is chosen. Two numeric fields would be ambiguous and end in the error below.
    if (value_column_ < 0 && numeric == 1) value_column_ = last;
    if (value_column_ < 0)
      return fail(std::string("cannot tell which column holds the values (no column is named "
                              "'close' and ") +
                  (numeric == 0 ? "none" : std::to_string(numeric)) +
                  " of the first row's fields are numbers); the columns are " + column_list() +
                  "; choose one with --column");
  }
  series_.value_name = has_header_ ? names_[static_cast<size_t>(value_column_)] : "value";
  // The first column serves as the row key unless it holds the values itself.
  keyed_ = value_column_ != 0;
  if (keyed_) series_.key_name = has_header_ ? names_[0] : "key";
  return true;
}

bool SeriesReader::take_row(std::vector<std::string>& fields) {
  // value_column_ stays negative until the first data row, whose fields the choice may need.
  if (value_column_ < 0 && !choose_column(fields)) return false;
  const size_t column = static_cast<size_t>(value_column_);
  // A row that ends before the value column is refused; extra fields beyond it are ignored.
  if (column >= fields.size())
    return fail("line " + std::to_string(record_line_) + ": " + std::to_string(fields.size()) +
                " field(s), but the values are in column " + column_label(column));
  float value;
  std::string problem;
  if (!parse_value(fields[column], value, problem))
    return fail("line " + std::to_string(record_line_) + ", column " + column_label(column) +
                ": found " + problem);
  // The count is later passed to the module as a 32-bit integer, so the series may not outgrow
  // that range.
  if (series_.values.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    return fail("more than 2147483647 values");
  series_.values.push_back(value);
  if (keyed_) {
    series_.keys += trim(fields[0]);
    // Keys are stored end to end with their end offsets: "a" and "bc" give "abc" with ends 1 and
    // 3, and a key starts where the previous one ended.
    series_.key_ends.push_back(series_.keys.size());
  }
  return true;
}

}  // namespace kestravane::tool
