/*
 * Finds the last point at which a block of delimited text can be cut and counts the lines before
 * it. The cut is sought backwards when the block has no quote, and by a forward walk through the
 * field states when it has one. Either way the prefix goes to the line counter with the byte that
 * follows it, so that a CR at the cut is judged by its real successor.
 */
#include "record_ends.h"

#include <cstring>

namespace kestravane::tool {

// A CRLF adds one to all three counts, so the sum counts it once: "a\r\nb\rc\n" gives 2 + 2 - 1 =
// 3.
uint64_t count_lines(std::string_view bytes, char next) {
  uint64_t lf = 0, cr = 0, crlf = 0;
  const char* const p = bytes.data();
  const size_t n = bytes.size();
  for (size_t i = 0; i < n; ++i) lf += p[i] == '\n';
  if (std::memchr(p, '\r', n) == nullptr) return lf;
  for (size_t i = 0; i < n; ++i) {
    cr += p[i] == '\r';
    crlf += p[i] == '\r' && (i + 1 < n ? p[i + 1] : next) == '\n';
  }
  return lf + cr - crlf;
}

size_t RecordEnds::cut(std::string_view bytes, uint64_t& lines) const {
  const char* const p = bytes.data();
  const size_t n = bytes.size();
  // The last line end that may end a chunk: an LF, or a CR with a byte
  // after it that is not an LF.
  auto cut_after = [&](size_t i) { return p[i] == '\n' || (p[i] == '\r' && i + 1 < n && p[i + 1] != '\n'); };
  size_t end = 0;
  if (std::memchr(p, '"', n) == nullptr) {
    // No quotes: every line end ends a record.
    for (size_t i = n; i-- > 0;)
      if (cut_after(i)) {
        end = i + 1;
        break;
      }
  } else {
    State state = State::field_start;
    for (size_t i = 0; i < n; ++i) {
      const char c = p[i];
      const bool line_end = c == '\n' || c == '\r';
      switch (state) {
        case State::field_start:
          if (c == '"') {
            state = State::quoted;
            break;
          }
          [[fallthrough]];
        case State::unquoted:
          // With no delimiter set, a NUL byte in the text must not start a new field.
          state = c == delimiter_ && delimiter_ != '\0' ? State::field_start : State::unquoted;
          if (line_end) {
            state = State::field_start;
            if (cut_after(i)) end = i + 1;
          }
          break;
        case State::quoted:
          if (c == '"') state = State::quote_in_quoted;
          break;
        case State::quote_in_quoted:
          if (c == '"') {
            state = State::quoted;
          } else if (line_end) {
            state = State::field_start;
            // A CR as the block's last byte ends the record but leaves end where it was, since an
            // LF may follow in the next block.
            if (cut_after(i)) end = i + 1;
          } else if (c == delimiter_ && delimiter_ != '\0') {
            state = State::field_start;
          }
          break;
      }
    }
  }
  lines = count_lines(bytes.substr(0, end), end < n ? p[end] : '\0');
  return end;
}

}  // namespace kestravane::tool
