// The reader's quick paths: a whole data row read where it lies in the
// input, without copying it into the record buffer, when the row is of the
// common plain kind. Each either reads the line and hands its row on, or
// returns nullptr having changed nothing, and the byte-level state machine
// (csv_state.cpp) reads the line instead; both give the same rows, bit for
// bit, which the tests and the fuzz target check by feeding the same input
// whole and byte by byte.
//
//   quick_line   comma-separated, the line within 32 bytes: its LFs, commas,
//                digits and points classed sixteen bytes at a time (SSE2),
//                the value read from those classes (quick_decimal); when the
//                line has the header's fields, the row's text is the line
//                itself, which a table copies as it stands
//   plain_line   any delimiter, no quotes, up to max_plain_fields fields:
//                the line's end and its delimiters found sixteen bytes at a
//                time, the value read by parse_value
//
// Without SSE2 (WebAssembly, other processors) quick_line always declines
// and plain_line scans byte by byte; the rows are the same.
#include "reader.h"

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "field_text.h"

namespace kestravane::tool {
namespace {

// (Only the SSE2 line reader classes the bytes, so only it has a use for
// quick_decimal.)
#ifdef __SSE2__
// The values of most files: "-"? digits "." digits, of at most seven
// digits, with no leading zero but the one of "0.", read as plain_decimal
// reads them. The caller has classed the text's bytes: bit i of `digits`
// and `points` says that byte i is a digit or a point. Other texts are left
// to plain_decimal.
bool quick_decimal(std::string_view t, uint32_t digits, uint32_t points, float& value, Decimal& written) {
  const long n = static_cast<long>(t.size());  // below 32
  const bool negative = n > 0 && t[0] == '-';
  const uint32_t body = ((uint32_t{1} << n) - 1) & ~uint32_t{negative};
  points &= body;
  if (n == 0 || ((digits | points) & body) != body || points == 0 || (points & (points - 1)) != 0) return false;
  const long point = __builtin_ctz(points), integer = point - negative, fraction = n - point - 1;
  const char* const integer_begin = t.data() + negative;
  const char* const fraction_begin = t.data() + point + 1;
  const bool zero_first = integer == 1 && *integer_begin == '0';
  if (integer == 0 || fraction == 0 || integer + fraction > 7 || (*integer_begin == '0' && !zero_first))
    return false;
  uint32_t m = 0;
  for (const char* q = integer_begin; q < fraction_begin - 1; ++q) m = m * 10 + static_cast<uint32_t>(*q - '0');
  for (const char* q = fraction_begin; q < t.data() + n; ++q) m = m * 10 + static_cast<uint32_t>(*q - '0');
  value = decimal_value(m, fraction, negative);
  written = written_form(std::string_view(integer_begin, zero_first ? 0 : static_cast<size_t>(integer)),
                         std::string_view(fraction_begin, static_cast<size_t>(fraction)), negative);
  return true;
}


#endif

}  // namespace

// The commonest line of all, read in a few steps: comma-separated, at most
// 32 bytes up to its LF with 32 bytes readable from its start, no quotes,
// blanks or CR, and a value quick_decimal reads. When the line has as many
// fields as the header, it is the row as a table writes it (no field needs
// quotes). Any other line goes on to plain_line.
const char* SeriesReader::quick_line(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  // One bit per byte: LFs, commas, and the bytes that send a line on.
  auto bits = [](__m128i low, __m128i high) {
    return static_cast<uint32_t>(_mm_movemask_epi8(low)) | static_cast<uint32_t>(_mm_movemask_epi8(high)) << 16;
  };
  auto equal = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  auto other = [&](__m128i v) {
    return _mm_or_si128(_mm_or_si128(equal(v, '"'), equal(v, '\r')), _mm_or_si128(equal(v, ' '), equal(v, '\t')));
  };
  auto digit = [](__m128i v) {
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
  };
  const uint32_t lf = bits(equal(a, '\n'), equal(b, '\n'));
  const uint32_t before_end = (lf & (0u - lf)) - 1;  // the bytes before the first LF
  if (lf == 0 || (bits(other(a), other(b)) & before_end) != 0) return nullptr;
  const char* const line_end = p + __builtin_ctz(lf);
  uint32_t commas = bits(equal(a, ','), equal(b, ',')) & before_end;
  const size_t column = static_cast<size_t>(value_column_);
  // Every field (at most 32 in 32 bytes; fields_ has room for them).
  std::string_view* field = fields_.data();
  for (const char* field_begin = p; ; ++field) {
    const char* const field_end = commas ? p + __builtin_ctz(commas) : line_end;
    *field = std::string_view(field_begin, static_cast<size_t>(field_end - field_begin));
    if (commas == 0) break;
    commas &= commas - 1;
    field_begin = field_end + 1;
  }
  const size_t fields = static_cast<size_t>(field - fields_.data()) + 1;
  if (fields <= column) return nullptr;
  const char* const field_begin = fields_[column].data();
  const char* const value_end = field_begin + fields_[column].size();
  float value;
  Decimal written;
  const int value_at = static_cast<int>(field_begin - p);
  if (!quick_decimal(std::string_view(field_begin, static_cast<size_t>(value_end - field_begin)),
                     bits(digit(a), digit(b)) >> value_at, bits(equal(a, '.'), equal(b, '.')) >> value_at, value,
                     written))
    return nullptr;
  after_cr_ = false;
  // Handed on while line() is the row's, as a row the state machine reads
  // is (a sink that stops at it names its line).
  if (!emit({{fields_.data(), column},
               value,
               written,
               false,
               fields == names_.size() ? std::string_view(p, static_cast<size_t>(line_end - p)) : std::string_view(),
               {fields_.data(), fields}}))
    return end;
  ++line_;
  record_line_ = line_;
  return line_end + 1;
#else
  (void)p;
  (void)end;
  return nullptr;
#endif
}

// A whole plain line of a data row, read where it lies in the input: no
// quotes, its line end in this chunk, at most max_plain_fields fields, its
// value good. Anything else (and every error) is left to the byte-by-byte
// reader, which then gives the same rows and messages.
const char* SeriesReader::plain_line(const char* p, const char* end) {
  // The line's end and its delimiters, found sixteen bytes at a time where
  // sixteen are there.
  const size_t column = static_cast<size_t>(value_column_);
  const char* delimiters[max_plain_fields];
  size_t found = 0;
  bool too_many = false;
  const char* q = p;
  const char* line_end = nullptr;
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), quote = _mm_set1_epi8('"'),
                delimiter = _mm_set1_epi8(delimiter_ != '\0' ? delimiter_ : '\n');
  for (; end - q >= 16 && !line_end; q += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)), _mm_cmpeq_epi8(bytes, quote))));
    unsigned delimited = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, delimiter)));
    if (ends != 0) delimited &= (ends & (0u - ends)) - 1;  // only those before the line's end
    for (; delimited != 0; delimited &= delimited - 1) {
      if (found == max_plain_fields - 1) {
        too_many = true;
        break;
      }
      delimiters[found++] = q + __builtin_ctz(delimited);
    }
    if (ends != 0) line_end = q + __builtin_ctz(ends);
  }
#endif
  for (; !line_end && q < end; ++q) {
    if (*q == '\n' || *q == '\r' || *q == '"') line_end = q;
    else if (*q == delimiter_ && delimiter_ != '\0' && !(too_many = too_many || found == max_plain_fields - 1))
      delimiters[found++] = q;
  }
  if (!line_end || too_many || *line_end == '"' || line_end == p ||
      static_cast<size_t>(line_end - p) > max_record || found < column)
    return nullptr;
  const char* field_begin = p;
  for (size_t i = 0; i <= found; ++i) {
    const char* const field_end = i < found ? delimiters[i] : line_end;
    fields_[i] = std::string_view(field_begin, static_cast<size_t>(field_end - field_begin));
    field_begin = field_end + 1;
  }
  const std::string_view text = without_currency(trim(fields_[column]));
  float value = 0.0f;
  bool missing;
  Decimal written;
  std::string problem;
  if (!read_value(text, value, missing, written, problem)) return nullptr;
  after_cr_ = *line_end == '\r';
  if (!emit({{fields_.data(), column}, value, written, missing, {}, {fields_.data(), found + 1}})) return end;
  ++line_;
  record_line_ = line_;
  return line_end + 1;
}

}  // namespace kestravane::tool
