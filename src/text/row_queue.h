// Rows waiting to be written, in the file's order: rows whose results are
// not final yet (an oscillator series' first rows until its first 100
// values are in; every row of a reversed run until its end), and the rows
// behind them, which wait their turn so that the output keeps the input's
// order. Each is kept as its text up to the results (Table::row_text), its
// results once final and, for the chart, its value and keys.
//
// Memory: the rows from the oldest unfinished one on. With one series that
// is at most 100 rows (or, reversed, all of them); with many (--by), the
// rows from the first row of the oldest series still short of 100 values:
// about 100 rows per series when the series are interleaved.
#ifndef KESTRAVANE_TEXT_ROW_QUEUE_H
#define KESTRAVANE_TEXT_ROW_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "chart.h"
#include "dates.h"
#include "reader.h"
#include "table.h"

namespace kestravane::tool {

class RowQueue {
 public:
  // `results`: the results per row; for the chart, `keep_keys` keeps each
  // row's keys, `keep_times` only the time they hold (dates.h), which is
  // all a chart needs of a row that is not the first of a bin, and small.
  RowQueue(size_t results, bool keep_keys, bool keep_times)
      : results_per_row_(results), keep_keys_(keep_keys), keep_times_(keep_times) {}

  bool empty() const { return rows_.empty(); }
  // Queues a row (for a header of `width` columns), with its results when `ready` (a row without a value is
  // always ready, and has none). Returns the row's number, by which its
  // results are set later.
  uint64_t push(const Row& row, size_t width, const float* results, bool ready);
  // The same for a row read elsewhere: its text from Table::row_text, and
  // its value unless it has none (neither is kept for the chart).
  uint64_t push(std::string_view text, bool missing, float value, const float* results, bool ready);
  // Sets row n's results, final.
  void set(uint64_t n, const float* results);
  // Writes the rows from the front whose results are final, in order, and
  // gives each row with a value to `chart` (when not null) as it goes.
  bool write_ready(Table& table, Chart* chart);

  // The rows queued, front first, for a reversed run's chart.
  size_t size() const { return rows_.size(); }
  bool valued(size_t i) const { return rows_[i].valued; }
  float value(size_t i) const { return rows_[i].value; }
  float result(size_t i) const { return results_[i * results_per_row_]; }
  KeyTime time(size_t i) const { return rows_[i].time; }

 private:
  struct Waiting;
  uint64_t add(Waiting w, const float* results);

  struct Waiting {
    uint64_t text_end;  // where its text ends in the texts so far (it starts where the last one's ends)
    bool ready, valued;
    float value;
    std::vector<std::string> keys;
    KeyTime time;
  };

  size_t results_per_row_;
  bool keep_keys_, keep_times_;
  uint64_t first_ = 0;      // the number of the row at the front
  std::deque<Waiting> rows_;
  std::deque<float> results_;
  std::string text_;        // the texts of the rows queued, from the front's on
  uint64_t text_base_ = 0;  // the position of text_[0] in the texts so far
  uint64_t front_text_ = 0; // where the front row's text starts
};

}  // namespace kestravane::tool

#endif
