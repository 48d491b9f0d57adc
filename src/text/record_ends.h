// Where records end in delimited text, found without reading the records:
// for cutting an input into chunks that readers can take in parallel, each
// chunk whole records. The states and their moves are the reader's own
// (csv_state.cpp) with nothing kept: a '"' at a field's start opens quotes,
// a '"' in quotes closes them or, doubled, stays in them, and a line end
// outside quotes ends a record. A cut is placed after an LF, or after a CR
// known not to be followed by an LF, so that no CRLF is split and each
// chunk starts with a new line, where a fresh reader starts.
//
// Lines are counted as the reader counts them: each LF, and each CR not
// followed by an LF, inside quotes or not.
//
// A chunk without a quote (most files) is cut after its last line end, and
// its line ends counted, in passes the compiler vectorises; one with quotes
// is followed byte by byte.
#ifndef KESTRAVANE_TEXT_RECORD_ENDS_H
#define KESTRAVANE_TEXT_RECORD_ENDS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestravane::tool {

class RecordEnds {
 public:
  // With this delimiter ('\0' for none).
  explicit RecordEnds(char delimiter) : delimiter_(delimiter) {}

  // `bytes` start at a record's start: the length of their longest prefix
  // that is whole records (0 if none ends in them), and the lines in it.
  size_t cut(std::string_view bytes, uint64_t& lines) const;

 private:
  enum class State { field_start, unquoted, quoted, quote_in_quoted };
  char delimiter_;
};

// The line ends in `bytes`, as the reader counts them (above), taking a CR
// at the end to be followed by `next` ('\0' when nothing follows).
uint64_t count_lines(std::string_view bytes, char next);

}  // namespace kestravane::tool

#endif
