#include "held_rows.h"

namespace kestravane::tool {

void HeldRows::hold(const Row& row) {
  Table::row_text(row, text_);
  // Where the keys end: at the comma after them, which is the last before
  // the value (a value's text has none).
  size_t key_end = text_.size() - 1;
  if (!row.missing)
    while (key_end > text_start(rows_.size()) && text_[key_end - 1] != ',') --key_end;
  Held h{text_.size(), key_end, row.missing ? -1 : static_cast<int64_t>(values_.size()), {}};
  if (keep_keys_) h.keys.assign(row.keys.begin(), row.keys.end());
  rows_.push_back(std::move(h));
  if (!row.missing) values_.push_back(row.value);
}

std::string_view HeldRows::key_text(size_t i) const {
  const size_t start = text_start(i), end = rows_[i].key_end;
  // Without the comma after the last key.
  return std::string_view(text_).substr(start, end - start - (end > start));
}

bool HeldRows::write(Table& table, const float* results) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Held& h = rows_[i];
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
