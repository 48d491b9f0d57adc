// Rows whose results are not known yet, in the file's order: the
// oscillator's first rows until its first 100 values are final, or every
// row of a reversed run until its end. Each row is kept as its text up to
// its result (Table::row_text), the index of its value among the held
// values (none for a row without a value) and, when asked, its keys or its
// time for the chart.
#ifndef KESTRAVANE_TEXT_HELD_ROWS_H
#define KESTRAVANE_TEXT_HELD_ROWS_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dates.h"
#include "reader.h"
#include "table.h"

namespace kestravane::tool {

class HeldRows {
 public:
  // With `keep_keys`, each row's keys are kept as they are; with
  // `keep_times`, only the time they hold (dates.h), which is all a chart
  // needs of a row that is not the first of a bin, and small.
  HeldRows(bool keep_keys, bool keep_times) : keep_keys_(keep_keys), keep_times_(keep_times) {}

  void hold(const Row& row);
  size_t size() const { return rows_.size(); }
  // The held values, in the file's order.
  const std::vector<float>& values() const { return values_; }

  // Row i's value's index among values(), or -1 for a row without a value.
  int64_t index(size_t i) const { return rows_[i].index; }
  std::span<const std::string> keys(size_t i) const { return rows_[i].keys; }
  KeyTime time(size_t i) const { return rows_[i].time; }

  // Writes every held row with its value's result, results[index].
  bool write(Table& table, const float* results) const;
  void clear();

 private:
  struct Held {
    size_t text_end;
    int64_t index;
    std::vector<std::string> keys;
    KeyTime time;
  };
  size_t text_start(size_t i) const { return i == 0 ? 0 : rows_[i - 1].text_end; }

  bool keep_keys_, keep_times_;
  std::string text_;
  std::vector<Held> rows_;
  std::vector<float> values_;
};

}  // namespace kestravane::tool

#endif
