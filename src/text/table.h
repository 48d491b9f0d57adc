// The result table's text: a header, then per row its key fields, the input
// value and the result, comma-separated, the numbers as shortest round-trip
// decimals and fields quoted where they need it. A row without a value (a
// missing value passed over) keeps its key and has empty input and result
// fields.
//
// Rows whose result is known wait in a batch of up to 64 (their text up to
// the result, and the result) and are written by flush(): when the batch is
// full, before a row that does not join it, after each chunk of input, and
// at the end. Formatting the results one after another lets one's
// formatting run beside the next, where row by row each waited behind its
// own row's reading.
//
// A row whose result comes later (held until the oscillator's first 100
// values are final, or until a reversed run's end) is formatted in two
// parts: its text up to the result now (row_text), the rest when its result
// is known (held_row).
#ifndef KESTRAVANE_TEXT_TABLE_H
#define KESTRAVANE_TEXT_TABLE_H

#include <cstddef>
#include <string>
#include <string_view>

#include "reader.h"
#include "row_output.h"
#include "row_text.h"

namespace kestravane::tool {

class Table {
 public:
  explicit Table(RowOutput& out);

  bool header(const Columns& columns, std::string_view result_name);
  // A row with its value's result, or a row without a value. False if a
  // write failed.
  bool row(const Row& row, float result) {
    if (pending_ == batch_rows || batch_used_ + row_room(row) > batch_text_.size())
      return flush_then_row(row, result);
    batch_row(row, result);
    return true;
  }
  bool row_without_value(const Row& row);
  // Writes the rows waiting in the batch, in their order.
  bool flush();

  // A row's text up to its result, appended to `text`: its key fields and
  // value, each followed by a comma.
  static void row_text(const Row& row, std::string& text);
  // A held row: its text from row_text, then its result (none when null).
  bool held_row(std::string_view text, const float* result);

 private:
  void batch_row(const Row& row, float result) {
    char* const text = batch_text_.data() + batch_used_;
    const size_t size = static_cast<size_t>(put_row_text(text, row) - text);
    batch_[pending_++] = {result, batch_used_, size};
    batch_used_ += size;
  }
  bool flush_then_row(const Row& row, float result);
  bool write_row(const Row& row, float result);

  RowOutput& out_;
  std::string line_;

  // The batch: each row's text up to its result, in batch_text_, and its
  // result.
  struct Pending {
    float result;
    size_t text_at, text_size;
  };
  static constexpr size_t batch_rows = 64;
  Pending batch_[batch_rows];
  size_t pending_ = 0;
  std::string batch_text_;
  size_t batch_used_ = 0;
};

}  // namespace kestravane::tool

#endif
