/*
 * Looks for a column whose values return after others came between, the sign of several series
 * interleaved in one input. Rows are noted one at a time, ruling columns out or marking them; the
 * answer is the leftmost column marked and still possible, with a sample of the pattern seen in
 * it.
 */
#include "series_key_guess.h"

#include <algorithm>

#include "dates.h"
#include "decimal.h"
#include "field_text.h"

namespace kestravane::tool {
namespace {

bool is_number_or_time(std::string_view text) {
  float value;
  std::string problem;
  const std::string_view one[1] = {text};
  return parse_value(text, value, problem) || key_time(one) >= 0;
}

}  // namespace

void SeriesKeyGuess::note_first(std::span<const std::string_view> fields) {
  ++rows_;
  if (columns_.size() < fields.size()) columns_.resize(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    Candidate& c = columns_[i];
    if (!c.possible) continue;
    const std::string_view field = fields[i];
    // One empty, numeric or time field rules a column out for good, even if it was already marked
    // interleaved.
    if (i == value_column_ || field.empty() || is_number_or_time(field)) {
      c.possible = false;
      continue;
    }
    if (c.interleaved || field == c.last) continue;
    const bool seen = std::find(c.seen.begin(), c.seen.end(), field) != c.seen.end();
    if (seen) {
      // Back after another value, which came between.
      if (c.example.empty()) {
        const std::string again = shown(field);
        c.example = again;
        c.example.append(", ").append(shown(c.last)).append(", ").append(again);
      }
      if (std::find(c.returned.begin(), c.returned.end(), field) == c.returned.end()) c.returned.emplace_back(field);
      // Two different values must return: A, B, A is not enough, but A, B, A, B is.
      c.interleaved = c.returned.size() >= 2;
      c.last = field;
      continue;
    }
    c.seen.emplace_back(field);
    c.last = field;
  }
}

long SeriesKeyGuess::column() const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].possible && columns_[i].interleaved) return static_cast<long>(i);
  return -1;
}

std::string SeriesKeyGuess::example() const {
  const long c = column();
  return c < 0 ? "" : columns_[static_cast<size_t>(c)].example;
}

}  // namespace kestravane::tool
