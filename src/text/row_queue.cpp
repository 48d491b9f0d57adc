/*
 * Keeps rows in input order and writes them from the front as their results become final. Texts
 * share one string and results one flat queue; write_ready stops at the first row still waiting,
 * even if later ones are ready. Row numbers and text positions count from the first row ever
 * pushed, so they stay valid as rows leave.
 */
#include "row_queue.h"

#include "chart.h"

namespace kestravane::tool {

uint64_t RowQueue::push(const Row& row, size_t width, const float* results, bool ready) {
  Table::row_text(row, width, text_);
  // Made after the text is stored, because text_end is taken from the new size.
  Waiting w{text_base_ + text_.size(), ready || row.missing, !row.missing, row.value, {}, {}};
  if (keep_keys_) w.keys.assign(row.keys.begin(), row.keys.end());
  if (keep_times_) w.time = axis_time(row.keys);
  return add(std::move(w), ready ? results : nullptr);
}

uint64_t RowQueue::push(std::string_view text, bool missing, float value, const float* results, bool ready) {
  text_ += text;
  return add(Waiting{text_base_ + text_.size(), ready || missing, !missing, value, {}, {}}, ready ? results : nullptr);
}

uint64_t RowQueue::add(Waiting w, const float* results) {
  rows_.push_back(std::move(w));
  // Unknown results are held as zeros, so that row i's results start at i * results_per_row_.
  for (size_t j = 0; j < results_per_row_; ++j) results_.push_back(results ? results[j] : 0.0f);
  return first_ + rows_.size() - 1;
}

void RowQueue::set(uint64_t n, const float* results) {
  // Row n must still be queued: with first_ at 40, row 43 is index 3.
  const size_t i = static_cast<size_t>(n - first_);
  rows_[i].ready = true;
  for (size_t j = 0; j < results_per_row_; ++j) results_[i * results_per_row_ + j] = results[j];
}

bool RowQueue::write_ready(Table& table, Chart* chart) {
  float results[64];
  std::vector<float> many;
  float* row_results = results;
  if (results_per_row_ > 64) {
    many.resize(results_per_row_);
    row_results = many.data();
  }
  std::vector<std::string_view> keys;
  while (!rows_.empty() && rows_.front().ready) {
    const Waiting& w = rows_.front();
    for (size_t j = 0; j < results_per_row_; ++j) row_results[j] = results_[j];
    const size_t begin = static_cast<size_t>(front_text_ - text_base_);
    const std::string_view text(text_.data() + begin, static_cast<size_t>(w.text_end - front_text_));
    if (!table.held_row(text, w.valued ? row_results : nullptr)) return false;
    if (chart && w.valued) {
      // These views point into the front row's strings, so the chart gets them before pop_front.
      keys.assign(w.keys.begin(), w.keys.end());
      chart->add(w.value, row_results[0], keys);
    }
    front_text_ = w.text_end;
    rows_.pop_front();
    results_.erase(results_.begin(), results_.begin() + static_cast<std::ptrdiff_t>(results_per_row_));
    ++first_;
  }
  // The texts written are let go of: all of them once the queue is empty,
  // else once they are the larger part.
  const size_t written = static_cast<size_t>(front_text_ - text_base_);
  // Waiting for the larger part means an erase moves no more bytes than it removes.
  if (rows_.empty() || written > text_.size() / 2) {
    text_.erase(0, written);
    text_base_ = front_text_;
  }
  return true;
}

}  // namespace kestravane::tool
