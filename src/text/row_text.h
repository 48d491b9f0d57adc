// A row's text as the table writes it: every field as read, quoted where
// it needs it, each followed by a comma. Rows are formatted
// straight into an output's buffer, so these are inline: they run once per
// row, where a call would cost as much as the work.
#ifndef KESTRAVANE_TEXT_ROW_TEXT_H
#define KESTRAVANE_TEXT_ROW_TEXT_H

#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include "reader.h"
#include "shortest.h"

namespace kestravane::tool {

// Rows are formatted straight into the output's buffer: at most this many
// bytes for a field of n bytes (quoted, every quote doubled) and its comma.
inline size_t field_room(size_t n) { return 2 * n + 3; }
constexpr size_t number_room = 32;

// A field is written as it was read, quoted where it holds a comma, a
// quote or a line end, and where it starts or ends with a space or tab
// (which readers that trim unquoted fields would drop) or another control
// byte.
inline char* put_field(char* p, std::string_view field) {
  // Copied as it is while nothing needs quotes (keys are short: a loop beats
  // a call to memcpy); written again, quoted, if something does.
  char* const start = p;
  bool plain = true;
  for (char c : field) {
    plain = plain && c != ',' && c != '"' && c != '\r' && c != '\n';
    *p++ = c;
  }
  // Bytes up to the space, at either end, are quoted: spaces, tabs, and
  // control bytes too, which is harmless and one comparison each.
  if (plain && (field.empty() || (static_cast<unsigned char>(field.front()) > ' ' &&
                                  static_cast<unsigned char>(field.back()) > ' ')))
    return p;
  p = start;
  *p++ = '"';
  for (char c : field) {
    if (c == '"') *p++ = '"';
    *p++ = c;
  }
  *p++ = '"';
  return p;
}

inline char* put_number(char* p, float v) { return put_shortest(p, v); }

// Fields, each followed by a comma.
inline char* put_fields(char* p, std::span<const std::string_view> fields) {
  for (std::string_view field : fields) {
    p = put_field(p, field);
    *p++ = ',';
  }
  return p;
}

inline size_t fields_room(std::span<const std::string_view> fields) {
  size_t n = 0;
  for (std::string_view field : fields) n += field_room(field.size());
  return n;
}

// Copies a short text in a few word moves, the last ones overlapping the
// earlier ones where the length is not a multiple of theirs.
inline void copy_short(char* p, std::string_view text) {
  const char* s = text.data();
  const size_t n = text.size();
  if (n >= 16) {
    for (size_t i = 0; i + 16 < n; i += 16) std::memcpy(p + i, s + i, 16);
    std::memcpy(p + n - 16, s + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(p, s, 8);
    std::memcpy(p + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(p, s, 4);
    std::memcpy(p + n - 4, s + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) p[i] = s[i];
  }
}

// The row's fields, each followed by a comma, as the row's text has them
// or quoted where they need it, and as many more empty ones as make the
// header's `width` (a row shorter than the header); room for them is
// row_room(row, width).
inline char* put_row_text(char* p, const Row& row, size_t width) {
  if (row.text.empty()) {
    p = put_fields(p, row.fields);
    for (size_t i = row.fields.size(); i < width; ++i) *p++ = ',';
    return p;
  }
  copy_short(p, row.text);
  p += row.text.size();
  *p++ = ',';
  return p;
}

// A row's results after its text (which ends in a comma), comma-separated,
// then its line end; a row without a value (results null) has them empty.
// Room for them is count * (number_room + 1) + 1.
inline char* put_results(char* p, const float* results, size_t count) {
  if (results)
    p = put_shortest_list(p, results, count);
  else
    for (size_t j = 1; j < count; ++j) *p++ = ',';
  *p++ = '\n';
  return p;
}

inline size_t row_room(const Row& row, size_t width) {
  return row.text.empty() ? fields_room(row.fields) + width : row.text.size() + 1;
}

}  // namespace kestravane::tool

#endif
