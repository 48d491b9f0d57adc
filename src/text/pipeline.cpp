#include "pipeline.h"

#include <vector>

namespace kestravane::tool {

Pipeline::Pipeline(const Module& module, const Settings& settings, RowOutput& out, Chart* chart, bool reverse)
    : settings_(settings),
      stream_(module, settings),
      reverse_(reverse),
      holding_(reverse || stream_.has_head()),
      // Held for the head, a row's keys go to the chart as they are;
      // reversed, every row is held, and only its time is kept for it.
      held_(chart && !reverse, chart && reverse),
      table_(out),
      chart_(chart) {}

bool Pipeline::columns(const Columns& columns) {
  columns_ = columns;
  return table_.header(columns, result_name());
}

bool Pipeline::row(const Row& row) {
  order_.note(row.keys);
  if (holding_) {
    held_.hold(row);
    if (reverse_ || row.missing) return true;
    stream_.next(row.value);  // provisional: head() gives the final results
    return stream_.values() < SeriesStream::head_size || release_head();
  }
  if (row.missing) return table_.row_without_value(row);
  const float result = stream_.next(row.value);
  if (!table_.row(row, result)) return false;
  if (chart_) chart_->add(row.value, result, row.keys);
  return true;
}

bool Pipeline::release_head() {
  holding_ = false;
  float head[SeriesStream::head_size];
  stream_.head(head);
  if (!held_.write(table_, head)) return false;
  if (chart_) {
    std::vector<std::string_view> keys;
    for (size_t i = 0; i < held_.size(); ++i) {
      if (held_.index(i) < 0) continue;
      const auto k = held_.keys(i);
      keys.assign(k.begin(), k.end());
      chart_->add(held_.values()[held_.index(i)], head[held_.index(i)], keys);
    }
  }
  held_.clear();
  return true;
}

bool Pipeline::release_reversed() {
  const std::vector<float>& values = held_.values();
  const size_t n = values.size();
  if (n > static_cast<size_t>(INT32_MAX)) {
    error_ = "--reverse holds at most 2147483647 values";
    return false;
  }
  const std::vector<float> oldest_first(values.rbegin(), values.rend());
  std::vector<float> results(n);
  stream_.whole(oldest_first.data(), static_cast<int32_t>(n), results.data());
  const std::vector<float> in_file_order(results.rbegin(), results.rend());
  if (!held_.write(table_, in_file_order.data())) return false;
  if (chart_) {
    // Oldest first, with the rows' times.
    for (size_t i = held_.size(); i-- > 0;)
      if (held_.index(i) >= 0) chart_->add(values[held_.index(i)], in_file_order[held_.index(i)], held_.time(i));
  }
  return true;
}

bool Pipeline::finish() {
  if (!table_.flush()) return false;
  if (!holding_) return true;
  return reverse_ ? release_reversed() : release_head();
}

}  // namespace kestravane::tool
