// A row's way from the reader to the outputs, one stage after another:
//
//   read (the reader, or the sample) -> order check -> filter -> hold where
//   the oscillator must -> format and write (Table) -> chart
//
// The filter is the series library's stream (SeriesStream). The oscillator's
// first rows are held until its first 100 results are final (or the input
// ends) and written then; later rows go on at once. Reversed (for files that
// run newest first), every row is held, the module's export runs over the
// values oldest first, and the rows are written in the file's order: the
// one mode whose memory grows with the input. The chart, if any, is fed the
// rows as they are written (oldest first when reversed).
#ifndef KESTRAVANE_TEXT_PIPELINE_H
#define KESTRAVANE_TEXT_PIPELINE_H

#include <cstdint>
#include <string>

#include "chart.h"
#include "held_rows.h"
#include "module.h"
#include "order.h"
#include "reader.h"
#include "row_output.h"
#include "series_stream.h"
#include "settings.h"
#include "table.h"

namespace kestravane::tool {

class Pipeline : public RowSink {
 public:
  Pipeline(const Module& module, const Settings& settings, RowOutput& out, Chart* chart, bool reverse = false);

  bool columns(const Columns& columns) override;
  bool row(const Row& row) override;
  // Writes the rows that wait in the table's batch; after each chunk of
  // input, so that a reader of the output sees them. False if a write failed.
  bool flush() { return table_.flush(); }
  // Writes the rows still held. False if a write failed, or the reversed
  // series is too long (error() says so).
  bool finish();

  uint64_t values() const { return stream_.values(); }
  const Columns& input_columns() const { return columns_; }
  const char* result_name() const {
    return settings_.kind == FilterKind::oscillator ? "oscillator" : "highpass";
  }
  const OrderCheck& order() const { return order_; }
  bool newest_first() const { return order_.newest_first(); }
  const std::string& error() const { return error_; }

 private:
  bool release_head();
  bool release_reversed();

  Settings settings_;
  Columns columns_;
  OrderCheck order_;
  SeriesStream stream_;
  bool reverse_, holding_;
  HeldRows held_;
  Table table_;
  Chart* chart_;
  std::string error_;
};

}  // namespace kestravane::tool

#endif
