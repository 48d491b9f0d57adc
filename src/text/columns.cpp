// The reader's header and its choice of the value column.
//
// The first record is a header unless every field of it is a number; a lone
// field that starts like a number ("12,5" in a one-column file) is an
// error, a mistyped value rather than a column's name. Without a header the
// columns are named by their numbers.
//
// The value column, chosen on the first data row:
//   --column NAME   the one column of that name, else the column of that
//                   number (1-based)
//   one column      that one
//   else            the column named close, else one named as a price is
//                   ("close/last", "last", "price"), else the only column
//                   whose first row is a number
// Names match whatever the case of their ASCII letters, with surrounding
// spaces and tabs and one pair of angle brackets removed ("close", "Close",
// "<CLOSE>"). Two columns of the chosen name are an error, as taking either
// would be a guess. A column named as a price is may have a currency sign
// ($, euro, pound) before each value.
#include "reader.h"

#include <algorithm>
#include <charconv>

#include "field_text.h"

namespace kestravane::tool {
namespace {

bool same_name(std::string_view a, std::string_view b) { return same_text(bare_name(a), bare_name(b)); }

bool is_number(std::string_view text) {
  float v;
  std::string problem;
  return parse_value(text, v, problem);
}

// Text that a person meant as a number: it starts like one.
bool starts_like_a_number(std::string_view text) {
  text = trim(text);
  return !text.empty() && ((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '+' ||
                           text[0] == '.');
}

}  // namespace

std::string_view bare_name(std::string_view name) {
  name = trim(name);
  if (name.size() >= 2 && name.front() == '<' && name.back() == '>') name = trim(name.substr(1, name.size() - 2));
  return name;
}

std::string SeriesReader::column_label(size_t i) const {
  std::string label = std::to_string(i + 1);
  if (has_header_) (label += ' ') += shown(names_[i]);
  return label;
}

std::string SeriesReader::column_list() const {
  std::string list;
  for (size_t i = 0; i < names_.size(); ++i) {
    if (i) list += ", ";
    list += column_label(i);
  }
  return list;
}

bool SeriesReader::take_header() {
  header_seen_ = true;
  bool all_numbers = true;
  for (size_t i = 0; i < ends_.size(); ++i) all_numbers = all_numbers && is_number(field(i));
  has_header_ = !all_numbers;
  if (has_header_ && ends_.size() == 1 && starts_like_a_number(field(0))) {
    // One field that starts as a number does: a mistyped first value, not a
    // column's name.
    float v;
    std::string problem;
    parse_value(field(0), v, problem);
    return fail("line 1: found " + problem + " (a header would not start like a number)");
  }
  if (has_header_) {
    for (size_t i = 0; i < ends_.size(); ++i) names_.emplace_back(field(i));
    return true;
  }
  for (size_t i = 0; i < ends_.size(); ++i) names_.push_back(std::to_string(i + 1));
  return take_row();
}

// The one column of that name, if any; two are an error, as taking either
// would be a guess.
bool SeriesReader::find_named(std::string_view name) {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (!same_name(names_[i], name)) continue;
    if (value_column_ >= 0)
      return fail("columns " + column_label(static_cast<size_t>(value_column_)) + " and " + column_label(i) +
                  " are both named " + shown(bare_name(name)) + "; choose one with " + controls_.column);
    value_column_ = static_cast<long>(i);
  }
  return true;
}

bool SeriesReader::choose_column() {
  const long n = static_cast<long>(names_.size());
  if (!column_.empty()) {
    if (has_header_ && !find_named(column_)) return false;
    if (value_column_ < 0) {
      long number = 0;
      const auto [end, ec] = std::from_chars(column_.data(), column_.data() + column_.size(), number);
      if (ec == std::errc() && end == column_.data() + column_.size() && number >= 1 && number <= n)
        value_column_ = number - 1;
    }
    if (value_column_ < 0) return fail("no column " + shown(column_) + "; the columns are " + column_list());
  } else if (n == 1) {
    value_column_ = 0;
  } else {
    // A column named close, else one named as a price is ("Close/Last" in
    // an exchange's download, "Last", "Price"), else the only numeric one.
    for (const char* name : {"close", "close/last", "last", "price"})
      if (has_header_ && value_column_ < 0 && !find_named(name)) return false;
    if (value_column_ >= 0) choice_ = "the column named " + shown(names_[static_cast<size_t>(value_column_)]);
    long numeric = 0, last = -1;
    for (long i = 0; i < n && value_column_ < 0; ++i)
      if (static_cast<size_t>(i) < ends_.size() && is_number(field(static_cast<size_t>(i)))) {
        ++numeric;
        last = i;
      }
    if (value_column_ < 0 && numeric == 1) {
      value_column_ = last;
      choice_ = "the only numeric column; choose another with " + controls_.column;
    }
    if (value_column_ < 0)
      return fail(std::string("cannot tell which column holds the values (no column is named "
                              "'close' and ") +
                  (numeric == 0 ? "none" : std::to_string(numeric)) +
                  " of the first row's fields are numbers); the columns are " + column_list() +
                  "; choose one with " + controls_.column);
  }
  if (!choice_.empty()) choice_ = "filtering column " + column_label(static_cast<size_t>(value_column_)) + ", " + choice_;
  if (has_header_) {
    const std::string_view name = bare_name(names_[static_cast<size_t>(value_column_)]);
    for (const char* price : {"close", "close/last", "last", "price"})
      priced_ = priced_ || same_text(name, price);
  }
  Columns columns;
  const size_t value = static_cast<size_t>(value_column_);
  columns.value = has_header_ ? names_[value] : "value";
  for (size_t i = 0; i < value; ++i)
    columns.keys.push_back(has_header_ ? names_[i] : value == 1 ? std::string("key") : "key" + std::to_string(i + 1));
  columns.names = columns.keys;
  columns.names.push_back(columns.value);
  for (size_t i = value + 1; i < names_.size(); ++i)
    columns.names.push_back(has_header_ ? names_[i] : "column" + std::to_string(i + 1));
  columns.value_index = value;
  columns.has_header = has_header_;
  fields_.resize(std::max(max_plain_fields, names_.size()));
  if (!sink_.columns(columns)) return sink_stopped_ = true, false;
  return true;
}

// A price column's values may carry a currency sign: "$181.18".
std::string_view SeriesReader::without_currency(std::string_view text) const {
  if (!priced_) return text;
  text = trim(text);
  for (std::string_view sign : {"$", "\xE2\x82\xAC", "\xC2\xA3"})  // $, euro, pound
    if (text.substr(0, sign.size()) == sign) return text.substr(sign.size());
  return text;
}

}  // namespace kestravane::tool
