/*
 * Packs the waiting rows into one text buffer and one value list, then cuts them apart again to
 * write them.
 */
#include "held_rows.h"

namespace kestravane::tool {

void HeldRows::hold(const Row& row) {
  Table::row_text(row, text_);
  // Built after the text's append but before the value's, so both numbers are this row's.
  Held h{text_.size(), row.missing ? -1 : static_cast<int64_t>(values_.size()), {}, {}};
  if (keep_keys_) h.keys.assign(row.keys.begin(), row.keys.end());
  if (keep_times_) h.time = axis_time(row.keys);
  rows_.push_back(std::move(h));
  if (!row.missing) values_.push_back(row.value);
}

bool HeldRows::write(Table& table, const float* results) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Held& h = rows_[i];
    // With text ends 12 and 20, row 1 is bytes 12 to 19.
    const std::string_view text = std::string_view(text_).substr(text_start(i), h.text_end - text_start(i));
    if (!table.held_row(text, h.index >= 0 ? &results[h.index] : nullptr)) return false;
  }
  return true;
}

void HeldRows::clear() {
  text_ = {};
  rows_ = {};
  values_ = {};
}

}  // namespace kestravane::tool
