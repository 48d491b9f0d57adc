/*
 * Writes rows to the output in two steps: room() for the most bytes a row can take, then wrote()
 * with the bytes it did take. Rows with results wait in the batch, text and numbers apart, until
 * flush() joins them. A row without a value, or one too long for the batch, flushes first and then
 * goes out directly, which keeps the order of input. header() comes before the rows, since it sets
 * the width they are formatted to.
 */
#include "table.h"

#include <algorithm>

#include "row_text.h"

namespace kestravane::tool {
namespace {

void append_field(std::string& out, std::string_view field) {
  const size_t at = out.size();
  out.resize(at + field_room(field.size()));
  out.resize(static_cast<size_t>(put_field(out.data() + at, field) - out.data()));
}

}  // namespace

Table::Table(RowOutput& out, size_t results)
    : out_(&out), results_(results), batch_results_(batch_rows * results) {
  batch_text_.resize(16 * 1024);
}

bool Table::header(const Columns& columns, const std::vector<std::string>& result_names) {
  width_ = columns.names.size();
  line_.clear();
  for (const std::string& name : columns.names) {
    append_field(line_, name);
    line_ += ',';
  }
  for (const std::string& name : result_names) {
    append_field(line_, name);
    line_ += ',';
  }
  // Takes the place of the last column's comma; with at least one result name the line is not
  // empty.
  line_.back() = '\n';
  return out_->write(line_);
}

bool Table::row_without_value(const Row& row) {
  if (!flush()) return false;
  char* const start = out_->room(row_room(row, width_) + results_ + 1);
  if (!start) return false;
  char* const p = put_results(put_row_text(start, row, width_), nullptr, results_);
  return out_->wrote(static_cast<size_t>(p - start));
}

bool Table::flush_then_row(const Row& row, const float* results) {
  if (!flush()) return false;
  // The batch is empty now, so the row's bound is held against the whole 16 KiB: one that could
  // need more goes straight to the output.
  if (row_room(row, width_) > batch_text_.size()) return write_row(row, results);
  batch_row(row, results);
  return true;
}

bool Table::write_row(const Row& row, const float* results) {
  char* const start = out_->room(row_room(row, width_) + results_ * (number_room + 1) + 1);
  if (!start) return false;
  char* const p = put_results(put_row_text(start, row, width_), results, results_);
  return out_->wrote(static_cast<size_t>(p - start));
}

bool Table::flush() {
  if (pending_ == 0) return true;
  char* const start = out_->room(batch_used_ + pending_ * (results_ * (number_room + 1) + 1));
  // Returns with the batch still whole, as its counts are reset further down.
  if (!start) return false;
  char* p = start;
  if (results_ == 1) {
    // The common case, without the loop over the results.
    for (size_t i = 0; i < pending_; ++i) {
      const Pending& row = batch_[i];
      copy_short(p, std::string_view(batch_text_.data() + row.text_at, row.text_size));
      // No comma is put here: the stored text already ends with one.
      p = put_number(p + row.text_size, batch_results_[i]);
      *p++ = '\n';
    }
  } else {
    for (size_t i = 0; i < pending_; ++i) {
      const Pending& row = batch_[i];
      copy_short(p, std::string_view(batch_text_.data() + row.text_at, row.text_size));
      p = put_results(p + row.text_size, &batch_results_[i * results_], results_);
    }
  }
  pending_ = 0;
  batch_used_ = 0;
  return out_->wrote(static_cast<size_t>(p - start));
}

void Table::row_text(const Row& row, size_t width, std::string& text) {
  const size_t at = text.size();
  text.resize(at + row_room(row, width));
  text.resize(static_cast<size_t>(put_row_text(text.data() + at, row, width) - text.data()));
}

void Table::fields_of(std::string_view text, size_t count, std::vector<std::string>& fields) {
  fields.clear();
  size_t i = 0;
  while (fields.size() < count && i < text.size()) {
    std::string& field = fields.emplace_back();
    if (text[i] == '"') {
      // Quoted (put_field): up to the quote that is not doubled.
      for (++i; i < text.size(); ++i) {
        if (text[i] == '"' && (i + 1 == text.size() || text[i + 1] != '"')) break;
        // Skips the first quote of a doubled pair, so that the second is appended: "a""b" gives
        // a"b.
        if (text[i] == '"') ++i;
        field += text[i];
      }
      ++i;
    } else {
      // Without a further comma find gives npos, which min turns into the text's end.
      const size_t end = std::min(text.find(',', i), text.size());
      field.assign(text, i, end - i);
      i = end;
    }
    ++i;  // the comma after it
  }
}

// Goes past the batch without flushing it, so rows still pending there would come out after this
// one.
bool Table::held_row(std::string_view text, const float* results) {
  char* const start = out_->room(text.size() + results_ * (number_room + 1) + 1);
  if (!start) return false;
  copy_short(start, text);
  char* const p = put_results(start + text.size(), results, results_);
  return out_->wrote(static_cast<size_t>(p - start));
}

}  // namespace kestravane::tool
