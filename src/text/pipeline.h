// A row's way from the reader to the outputs, one stage after another:
//
//   read (the reader, or the sample) -> its series (--by) -> order check
//   -> filter, once per setting -> hold where the oscillator must -> format
//   and write (Table) -> chart
//
// Without --by the file is one series; with it, each value of the key
// columns (one or several) names a series, filtered with streams of its
// own, in the file's order. The filter is the series library's stream
// (SeriesStream), one per setting: a sweep is one pass. An oscillator
// series' first rows are held until its first 100 results are final (or
// the input ends); the rows behind a held row wait with it (RowQueue), so
// the output keeps the input's order. Reversed (for files that run newest
// first), every row is held, the module's export runs over each series'
// values oldest first, and the rows are written in the file's order: the
// one mode whose memory grows with the input. The chart, for one series
// and one setting, is fed the rows as they are written (oldest first when
// reversed).
#ifndef KESTRAVANE_TEXT_PIPELINE_H
#define KESTRAVANE_TEXT_PIPELINE_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chart.h"
#include "key_table.h"
#include "module.h"
#include "order.h"
#include "reader.h"
#include "row_output.h"
#include "row_queue.h"
#include "series_key_guess.h"
#include "series_stream.h"
#include "settings.h"
#include "table.h"

namespace kestravane::tool {

struct Run {
  std::vector<Settings> settings;  // one result column each, at least one
  std::vector<std::string> by;     // the key columns' names or numbers (from 1), if any
  bool reverse = false;
};

// The message for a row of more fields than the header's `width`: its
// results would stand under another column's name.
std::string too_many_fields(size_t fields, size_t width);

// The result columns' names: "highpass" or "oscillator" for one setting;
// for several, each named by its setting ("highpass_10", "oscillator_10_4").
std::vector<std::string> result_names(const std::vector<Settings>& settings);

// Rows read ahead on other threads, for a --by run (parallel_input.h): each
// row's text up to its results (Table::row_text) and where it ends, its
// value unless it has none, and its series' key's number in `keys`.
struct ReadRows {
  std::string_view text;
  const uint32_t* text_end;
  const float* values;
  const uint8_t* missing;
  const uint32_t* key_numbers;
  SharedKeyTable* keys;
  size_t size;
  std::string_view text_of(size_t i) const {
    const size_t begin = i ? text_end[i - 1] : 0;
    return text.substr(begin, text_end[i] - begin);
  }
};

class Pipeline : public RowSink {
 public:
  // `chart` only with one setting and without --by.
  Pipeline(const Module& module, Run run, RowOutput& out, Chart* chart);

  bool columns(const Columns& columns) override;
  bool row(const Row& row) override;
  // Writes the rows that wait in the table's batch; after each chunk of
  // input, so that a reader of the output sees them. False if a write failed.
  bool flush() { return table_.flush(); }
  // Writes the rows still held. False if a write failed, or a reversed
  // series is too long (error() says so).
  bool finish();

  // The one series' streams, one per setting, once the run is steady: one
  // series, no chart, not reversed, past the first rows that are looked at,
  // its first results final and no row waiting; else null. From then on,
  // a row's results are its streams' next ones, and it is written at once.
  std::vector<SeriesStream>* steady_streams() {
    const bool steady = single_ && !chart_ && !run_.reverse && rows_ >= SeriesKeyGuess::rows_looked_at &&
                        !single_->holding && queue_.empty();
    return steady ? &single_->streams : nullptr;
  }
  const Columns& input_columns() const { return columns_; }
  size_t settings() const { return run_.settings.size(); }

  // A --by run that rows read ahead can go on with (not reversed), once
  // the columns are known.
  bool keyed() const { return !by_columns_.empty() && !run_.reverse; }
  // The key that names a row's series: its key fields, as read (several
  // are joined in `joined`, each after its length, so that no two keys
  // join alike).
  std::string_view series_key(std::span<const std::string_view> fields, std::string& joined) const {
    if (by_columns_.size() != 1) return joined_key(fields, joined);
    return by_columns_[0] < fields.size() ? fields[by_columns_[0]] : std::string_view();
  }
  // A keyed run's rows read ahead, in the file's order, from row `first`
  // on while none waits: each row's series stepped over its value, the
  // results of the rows with values one after another in `results`, a
  // row's side by side. Returns the first row that waits (its series'
  // first results are not final, or rows wait before it), or rows.size.
  size_t step_ready(const ReadRows& rows, size_t first, float* results);
  // The rows from `first` on that wait, as row() queues them, until none
  // waits; the rows whose turn comes are written to `out`. Returns the row
  // after the last one queued (false in `ok` if a write failed).
  size_t step_waiting(const ReadRows& rows, size_t first, RowOutput& out, bool& ok);
  const std::string& error() const { return error_; }
  // Whether error() is of the row being read (the reader's line is its).
  bool error_in_row() const { return error_in_row_; }
  // After finish(): the series, and those with fewer than 100 values (the
  // number of values of the first of them, for the message).
  size_t series() const { return series_.size(); }
  uint64_t values() const { return series_.empty() ? 0 : series_[0]->streams[0].values(); }
  size_t short_series(uint64_t& values_of_first) const;
  // Whether a series runs newest first, and the order check that says so
  // (the first such series', or the one series').
  bool newest_first() const;
  const OrderCheck& order() const;
  // Without --by: a column that looks like the key of many series (see
  // series_key_guess.h): its label ("2 'symbol'"), its name and values that
  // show it; "" if none.
  std::string key_column_label() const;
  std::string key_column_name() const;
  std::string key_column_example() const { return key_guess_ ? key_guess_->example() : ""; }

 private:
  struct Series {
    std::vector<SeriesStream> streams;  // one per setting
    OrderCheck order;
    bool holding;
    std::vector<uint64_t> held;  // the queue's numbers of its rows with values whose results are not final
    std::vector<float> values;   // reversed: its values, in the file's order
  };
  void note_early(const Row& row);
  bool too_many_fields(const Row& row);
  Series& series_of(const Row& row);
  Series& new_series();
  std::string_view joined_key(std::span<const std::string_view> fields, std::string& joined) const;
  bool queue_row(Series& s, const Row& row);
  template <class Push>
  bool queue_value(Series& s, bool missing, float value, Push push);
  Series& read_series(const ReadRows& rows, size_t i) {
    const uint32_t key = rows.key_numbers[i];
    return key < read_series_.size() && read_series_[key] ? *read_series_[key] : first_read(rows, i);
  }
  Series& first_read(const ReadRows& rows, size_t i);
  void note_read_order(Series& s, const ReadRows& rows, size_t i);
  void release_head(Series& s);
  bool release_reversed(Series& s);

  const Module& module_;
  Run run_;
  Columns columns_;
  std::vector<size_t> by_columns_;
  std::vector<std::unique_ptr<Series>> series_;
  Series* single_ = nullptr;  // the one series, without --by
  uint64_t rows_ = 0;
  KeyTable series_by_key_;  // numbers the series as series_ does
  std::vector<Series*> read_series_;  // by the numbers of rows read ahead's keys
  std::string key_;
  std::vector<std::string> key_fields_;
  std::vector<float> results_;
  std::unique_ptr<SeriesKeyGuess> key_guess_;
  bool holds_head_;
  RowQueue queue_;
  Table table_;
  Chart* chart_;
  std::string error_;
  bool error_in_row_ = false;
};

}  // namespace kestravane::tool

#endif
