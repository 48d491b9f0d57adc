// Whether a file looks like many series in one (long format: date, symbol,
// close, the symbols' rows interleaved by time), for a run without --by,
// which would filter them as one series.
//
// A column looks like a series' key when, in the first 64 data rows, it is
// not the value column, every field of it is text that is neither a number
// nor a date or time (dates.h), and two of its values each come back after
// another: "AAPL, MSFT, AAPL, MSFT". A column of dates repeats in long
// files too, but is a date; a column of names that change once (one series
// after another) is not interleaved, nor is a column of notes in which one
// word recurs.
#ifndef KESTRAVANE_TEXT_SERIES_KEY_GUESS_H
#define KESTRAVANE_TEXT_SERIES_KEY_GUESS_H

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestravane::tool {

class SeriesKeyGuess {
 public:
  static constexpr size_t rows_looked_at = 64;

  explicit SeriesKeyGuess(size_t value_column) : value_column_(value_column) {}
  // Each data row's fields, in the file's order; only the first 64 are
  // looked at.
  void note(std::span<const std::string_view> fields) {
    if (rows_ < rows_looked_at) note_first(fields);
  }
  // The first column that looks like a key (0-based), and three of its
  // values in the order they came ("AAPL", "MSFT", "AAPL"); -1 if none.
  long column() const;
  std::string example() const;

 private:
  void note_first(std::span<const std::string_view> fields);

  struct Candidate {
    bool possible = true, interleaved = false;
    std::vector<std::string> seen;      // the distinct values, in order of first sight
    std::vector<std::string> returned;  // those that came back after another
    std::string last, example;
  };
  size_t value_column_;
  size_t rows_ = 0;
  std::vector<Candidate> columns_;
};

}  // namespace kestravane::tool

#endif
