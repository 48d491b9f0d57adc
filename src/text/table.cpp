#include "table.h"

#include "row_text.h"

namespace kestravane::tool {
namespace {

void append_field(std::string& out, std::string_view field) {
  const size_t at = out.size();
  out.resize(at + field_room(field.size()));
  out.resize(static_cast<size_t>(put_field(out.data() + at, field) - out.data()));
}

}  // namespace

Table::Table(RowOutput& out) : out_(out) { batch_text_.resize(16 * 1024); }

bool Table::header(const Columns& columns, std::string_view result_name) {
  line_.clear();
  for (const std::string& key : columns.keys) {
    append_field(line_, key);
    line_ += ',';
  }
  append_field(line_, columns.value);
  line_ += ',';
  line_ += result_name;
  line_ += '\n';
  return out_.write(line_);
}

bool Table::flush_then_row(const Row& row, float result) {
  if (!flush()) return false;
  if (row_room(row) > batch_text_.size()) return write_row(row, result);
  batch_row(row, result);
  return true;
}

bool Table::row_without_value(const Row& row) {
  if (!flush()) return false;
  char* const start = out_.room(row_room(row) + 1);
  if (!start) return false;
  char* p = put_row_text(start, row);
  *p++ = '\n';
  return out_.wrote(static_cast<size_t>(p - start));
}

bool Table::write_row(const Row& row, float result) {
  char* const start = out_.room(row_room(row) + number_room + 1);
  if (!start) return false;
  char* p = put_row_text(start, row);
  p = put_number(p, result);
  *p++ = '\n';
  return out_.wrote(static_cast<size_t>(p - start));
}

bool Table::flush() {
  if (pending_ == 0) return true;
  char* const start = out_.room(batch_used_ + pending_ * (number_room + 1));
  if (!start) return false;
  char* p = start;
  for (size_t i = 0; i < pending_; ++i) {
    const Pending& row = batch_[i];
    copy_short(p, std::string_view(batch_text_.data() + row.text_at, row.text_size));
    p = put_number(p + row.text_size, row.result);
    *p++ = '\n';
  }
  pending_ = 0;
  batch_used_ = 0;
  return out_.wrote(static_cast<size_t>(p - start));
}

void Table::row_text(const Row& row, std::string& text) {
  const size_t at = text.size();
  text.resize(at + row_room(row));
  text.resize(static_cast<size_t>(put_row_text(text.data() + at, row) - text.data()));
}

bool Table::held_row(std::string_view text, const float* result) {
  line_.assign(text);
  if (result) {
    char number[number_room];
    line_.append(number, put_number(number, *result));
  }
  line_ += '\n';
  return out_.write(line_);
}

}  // namespace kestravane::tool
