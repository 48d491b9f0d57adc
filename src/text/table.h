// The result table's text: a header, then per row every input field as
// read (quoted where it needs it) and the results, one column per setting,
// comma-separated, the results as shortest round-trip decimals. A row
// without a value (a missing value passed over) has empty results.
//
// Rows whose results are known wait in a batch of up to 64 (their text up
// to the results, and the results) and are written by flush(): when the
// batch is full, before a row that does not join it, after each chunk of
// input, and at the end. Formatting the results one after another lets
// one's formatting run beside the next, where row by row each waited behind
// its own row's reading.
//
// A row whose results come later (held until the oscillator's first 100
// values are final, or until a reversed run's end) is formatted in two
// parts: its text up to the results now (row_text), the rest when they are
// known (held_row).
#ifndef KESTRAVANE_TEXT_TABLE_H
#define KESTRAVANE_TEXT_TABLE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "reader.h"
#include "row_output.h"
#include "row_text.h"

namespace kestravane::tool {

class Table {
 public:
  // `results`: the number of result columns, at least 1.
  Table(RowOutput& out, size_t results);

  bool header(const Columns& columns, const std::vector<std::string>& result_names);
  // A row with its value's results, or a row without a value. False if a
  // write failed.
  bool row(const Row& row, const float* results) {
    if (pending_ == batch_rows || batch_used_ + row_room(row, width_) > batch_text_.size())
      return flush_then_row(row, results);
    batch_row(row, results);
    return true;
  }
  bool row_without_value(const Row& row);
  // Writes the rows waiting in the batch, in their order.
  bool flush();

  // A row's text up to its results, appended to `text`, for a header of
  // `width` columns.
  static void row_text(const Row& row, size_t width, std::string& text);
  // The header's columns, once it is written.
  size_t width() const { return width_; }
  // A held row: its text from row_text, then its results (none when null).
  bool held_row(std::string_view text, const float* results);
  // The first `count` fields of a row's text from row_text, as read.
  static void fields_of(std::string_view text, size_t count, std::vector<std::string>& fields);

  // Where the rows go; another output for a while takes the rows written
  // meanwhile (the batch is written first).
  RowOutput& output() const { return *out_; }
  void set_output(RowOutput& out) { out_ = &out; }

 private:
  void batch_row(const Row& row, const float* results) {
    char* const text = batch_text_.data() + batch_used_;
    const size_t size = static_cast<size_t>(put_row_text(text, row, width_) - text);
    for (size_t j = 0; j < results_; ++j) batch_results_[pending_ * results_ + j] = results[j];
    batch_[pending_++] = {batch_used_, size};
    batch_used_ += size;
  }
  bool flush_then_row(const Row& row, const float* results);
  bool write_row(const Row& row, const float* results);

  RowOutput* out_;
  size_t results_;
  size_t width_ = 0;
  std::string line_;

  // The batch: each row's text up to its results, in batch_text_, and its
  // results, results_ of them per row in batch_results_.
  struct Pending {
    size_t text_at, text_size;
  };
  static constexpr size_t batch_rows = 64;
  Pending batch_[batch_rows];
  size_t pending_ = 0;
  std::vector<float> batch_results_;
  std::string batch_text_;
  size_t batch_used_ = 0;
};

}  // namespace kestravane::tool

#endif
