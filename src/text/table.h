// The result table, written as the rows arrive: a header, then per row its
// key fields, the input value and the result, comma-separated, the numbers
// as shortest round-trip decimals and fields quoted where they need it.
//
// The values come from the series library's streams, which give the
// module's whole-series results bar by bar:
//   high-pass    every value is final at once and is written at once;
//   oscillator   the first 100 values are normalised by the mean square of
//                the first 100 differences, known only at the 100th value, so
//                rows are held until then (or the input's end) and written
//                from kestravane_oscillator_head; later rows go at once.
// A row without a value (a missing value passed over) keeps its key and has
// empty input and result fields; it is left out of the series.
//
// Reversed (for files that run newest first), the rows are all held, the
// module's export runs over the values oldest first, and the rows are
// written in the file's order: the one mode whose memory grows with the
// input. Either way the table notes whether the first two rows' keys are
// times that run newest first.
// The chart, if any, is fed the same rows as they are written.
//
// Rows whose result is known wait in a batch of up to 64 (their text up to
// the result kept as it is, and the result) and are written by flush():
// when the batch is full, before a row that does not join it, after each
// chunk of input, and at the end. Formatting the results one after another
// lets one's formatting run beside the next, where row by row each waited
// behind its own row's reading.
#ifndef KESTRAVANE_TEXT_TABLE_H
#define KESTRAVANE_TEXT_TABLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "chart.h"
#include "dates.h"
#include "module.h"
#include "row_output.h"
#include "reader.h"

namespace kestravane::tool {

struct Filter {
  bool oscillator = false;
  int32_t period = 0, short_period = 0, ratio = 0;
};

class Table : public RowSink {
 public:
  Table(const Module& module, const Filter& filter, RowOutput& out, Chart* chart, bool reverse = false);

  bool columns(const Columns& columns) override;
  bool row(const Row& row) override;
  // Writes the rows that wait for their results' text (see flush) and the
  // rows still held. False if a write failed.
  bool finish();
  // Writes the rows waiting in the batch, in their order.
  bool flush();

  uint64_t values() const { return values_; }
  const Columns& input_columns() const { return columns_; }
  const char* result_name() const { return filter_.oscillator ? "oscillator" : "highpass"; }
  // Which way the rows' times run (see dates.h).
  const TimeOrder& order() const { return order_; }
  const std::string& error() const { return error_; }

 private:
  float next(float value);
  bool write_row(const Row& row);
  bool release_held();
  void hold(const Row& row);
  bool write_held(const float* results);
  bool release_reversed();

  const Module& module_;
  Filter filter_;
  RowOutput& out_;
  Chart* chart_;
  Columns columns_;
  kestravane_high_pass_stream high_pass_;
  kestravane_oscillator_stream oscillator_;
  uint64_t values_ = 0;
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

  // Rows held until the oscillator's first 100 values are final, or every
  // row when reversed: each row's text up to its result (its key fields end
  // at key_end), the index of its value in held_values_ (-1 for a missing
  // value) and, for the chart, the first rows' keys.
  struct Held {
    size_t text_end, key_end;
    int64_t index;
    std::vector<std::string> keys;
  };
  bool holding_ = false;
  bool reverse_;
  std::string held_text_;
  std::vector<Held> held_;
  std::vector<float> held_values_;  // in the file's order

  TimeOrder order_;
  std::string error_;
};

}  // namespace kestravane::tool

#endif
