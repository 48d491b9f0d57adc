// The byte-level reading of delimited text: RFC 4180 records, fed in chunks
// of any size, the state carried from one chunk to the next.
//
// States, per byte c (d the delimiter, '\0' for one value per line):
//   field_start      '"' opens a quoted field; anything else starts a
//                    plain one and is read as in `unquoted`
//   unquoted         LF, CR: the record ends; d: the field ends; else the
//                    byte is the field's, and the rest of the plain field is
//                    copied at once (sixteen bytes at a time with SSE2)
//   quoted           '"' may close the field; else the byte is the field's,
//                    line ends included (they still count as lines)
//   quote_in_quoted  '"' is a doubled quote, the field's; LF, CR, d end the
//                    field as in `unquoted`; spaces and tabs are passed over;
//                    anything else is an error
// A CR followed by LF is one line end, a lone CR is one too. An empty line
// outside quotes is no record. A record's fields, unquoted, stand one after
// the other in record_, ends_ saying where each ends; a record (header or
// row) longer than max_record is an error.
//
// While the value column is known and a new line starts, the quick paths
// (line_scan.cpp) are tried first; they read a plain line in place or
// decline, and the state machine reads what they decline.
#include "reader.h"

#include <algorithm>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kestravane::tool {

bool SeriesReader::consume(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    if (value_column_ >= 0 && state_ == State::field_start && ends_.empty() && record_size_ == 0 &&
        !field_was_quoted_) {
      if (after_cr_ && *p == '\n') {
        after_cr_ = false;
        ++p;
        continue;
      }
      if (delimiter_ == ',' && value_column_ < 8) {
        // Line after line of the commonest kind.
        const char* next;
        while (end - p >= 32 && (next = quick_line(p, end)) != nullptr) {
          if (sink_stopped_) return false;
          p = next;
        }
        if (p == end) break;
      }
      if (const char* next = plain_line(p, end)) {
        if (sink_stopped_) return false;
        p = next;
        continue;
      }
    }
    const char c = *p++;
    if (after_cr_) {
      after_cr_ = false;
      if (c == '\n') continue;  // the LF of a CRLF
    }
    switch (state_) {
      case State::field_start:
        if (c == '"') {
          state_ = State::quoted;
          field_was_quoted_ = true;
          quote_line_ = line_;
          continue;
        }
        state_ = State::unquoted;
        [[fallthrough]];
      case State::unquoted: {
        if (c == '\n' || c == '\r') {
          after_cr_ = c == '\r';
          ++line_;
          if (!end_record()) return false;
        } else if (c == delimiter_ && delimiter_ != '\0') {
          end_field();
        } else {
          // The rest of a plain field at once (most of the input is these),
          // up to one byte past the limit on a record's size.
          const char* q = p - 1;
          const char* const limit = q + std::min<size_t>(static_cast<size_t>(end - q), max_record + 1 - record_size_);
          char* out = record_.get() + record_size_;
#ifdef __SSE2__
          // Sixteen bytes at a time while sixteen are there: copied whole
          // (the record buffer has room past its limit), kept up to the
          // first byte that ends the field.
          const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                        delimiter = _mm_set1_epi8(delimiter_ != '\0' ? delimiter_ : '\n');
          while (limit - q >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            const int ends = _mm_movemask_epi8(_mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)), _mm_cmpeq_epi8(bytes, delimiter)));
            if (ends != 0) {
              const int n = __builtin_ctz(static_cast<unsigned>(ends));
              q += n;
              out += n;
              goto copied;
            }
            q += 16;
            out += 16;
          }
#endif
          while (q < limit && !ends_plain_field_[static_cast<unsigned char>(*q)]) *out++ = *q++;
#ifdef __SSE2__
        copied:
#endif
          record_size_ = static_cast<size_t>(out - record_.get());
          p = q;
        }
        break;
      }
      case State::quoted:
        if (c == '"') {
          state_ = State::quote_in_quoted;
        } else {
          // Line ends inside quotes are data; they still count as lines.
          if (c == '\r' || (c == '\n' && !cr_in_quotes_)) ++line_;
          cr_in_quotes_ = c == '\r';
          record_[record_size_++] = c;
        }
        break;
      case State::quote_in_quoted:
        if (c == '"') {
          record_[record_size_++] = '"';
          state_ = State::quoted;
        } else if (c == '\n' || c == '\r') {
          after_cr_ = c == '\r';
          ++line_;
          if (!end_record()) return false;
        } else if (c == delimiter_ && delimiter_ != '\0') {
          end_field();
        } else if (c != ' ' && c != '\t') {
          return fail("line " + std::to_string(line_) + ": text after the closing quote of a quoted field");
        }
        break;
    }
    if (record_size_ > max_record) return fail(too_long());
  }
  return true;
}

// The record is longer than max_record: where it starts, and, when a quoted
// field runs on, where that opened (most often a closing quote is missing).
std::string SeriesReader::too_long() const {
  std::string message = std::string(header_seen_ ? "a record" : "a header") +
                        " longer than 1 MiB (the most the reader holds), starting at line " +
                        std::to_string(record_line_);
  if (state_ == State::quoted)
    message += "; it is inside a quoted field opened at line " + std::to_string(quote_line_) +
               " (is its closing quote missing?)";
  return message;
}

void SeriesReader::end_field() {
  ends_.push_back(record_size_);
  field_was_quoted_ = false;
  state_ = State::field_start;
}

bool SeriesReader::end_record() {
  const bool blank = ends_.empty() && record_size_ == 0 && !field_was_quoted_;
  end_field();
  if (!blank && !(header_seen_ ? take_row() : take_header())) return false;
  record_size_ = 0;
  ends_.clear();
  record_line_ = line_;
  return true;
}

bool SeriesReader::finish() {
  if (!error_.empty() || sink_stopped_) return false;
  if (!started_ && !start(pending_)) return false;
  if (state_ == State::quoted) return fail(at_line() + ": a quoted field is not closed");
  if (state_ != State::field_start || !ends_.empty() || field_was_quoted_) {
    if (!end_record()) return false;
  }
  if (!header_seen_ || value_column_ < 0) return fail("the input holds no values");
  return true;
}

}  // namespace kestravane::tool
