#include "reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <fast_float/fast_float.h>

namespace kestravane::tool {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool same_name(std::string_view a, std::string_view b) { return same_text(bare_name(a), bare_name(b)); }

// The text as a reader should see it in a message: quoted, cut at 40
// characters, with control and non-ASCII bytes as \xNN.
std::string shown(std::string_view text) {
  std::string out = "'";
  size_t n = 0;
  for (unsigned char c : text) {
    if (++n > 40) {
      out += "...";
      break;
    }
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out + "'";
}

bool is_number(std::string_view text) {
  float v;
  std::string problem;
  return parse_value(text, v, problem);
}

// Text that a person meant as a number: it starts like one.
bool starts_like_a_number(std::string_view text) {
  text = trim(text);
  return !text.empty() && ((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '+' ||
                           text[0] == '.');
}

}  // namespace

std::string_view bare_name(std::string_view name) {
  name = trim(name);
  if (name.size() >= 2 && name.front() == '<' && name.back() == '>') name = trim(name.substr(1, name.size() - 2));
  return name;
}

bool is_missing(std::string_view text) {
  text = trim(text);
  return text.empty() || same_text(text, "null") || same_text(text, "na") || same_text(text, "n/a") ||
         text == "-";
}

namespace {

// m / 10^k, correctly rounded, with m < 2^24 and k <= 10: both exact in
// single precision, so one division rounds the decimal's exact value.
float decimal_value(uint32_t m, long k, bool negative) {
  static constexpr float powers_of_ten[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                            1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const float v = static_cast<float>(m) / powers_of_ten[k];
  return negative ? -v : v;
}

// How a plain decimal was written: its integer digits (without leading
// zeros) and its fraction's digits without trailing zeros.
Decimal written_form(std::string_view integer, std::string_view fraction, bool negative) {
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  return {integer, fraction, negative, true};
}

// Plain decimals of up to seven digits (most prices: "181.18", "-0.5"),
// read exactly as from_chars reads them: m / 10^k with m and 10^k exact in
// single precision (m < 2^24, k <= 10), so one correctly rounded division
// gives the nearest float. Anything else goes to from_chars.
bool plain_decimal(std::string_view t, float& value, Decimal& written) {
  const char* p = t.data();
  const char* const end = p + t.size();
  const bool negative = *p == '-';
  p += negative;
  while (p < end && *p == '0') ++p;  // leading zeros count for nothing
  const bool leading_zeros = p != t.data() + negative;
  uint32_t m = 0;
  const char* const integer_begin = p;
  for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p) m = m * 10 + static_cast<uint32_t>(*p - '0');
  const char* const integer_end = p;
  const char* fraction_begin = p;
  if (p < end && *p == '.') {
    fraction_begin = ++p;
    for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p) m = m * 10 + static_cast<uint32_t>(*p - '0');
  }
  const char* const fraction_end = p;
  const long fraction = fraction_end - fraction_begin;
  // The digits counted include the fraction's leading zeros, which is safe:
  // they only make the count larger than it need be for the test.
  const long digits = (integer_end - integer_begin) + fraction;
  if (p != end || digits > 7 || fraction > 10 || (digits == 0 && !leading_zeros)) return false;
  value = decimal_value(m, fraction, negative);
  written = written_form(std::string_view(integer_begin, static_cast<size_t>(integer_end - integer_begin)),
                         std::string_view(fraction_begin, static_cast<size_t>(fraction)), negative);
  return true;
}

// The values of most files: "-"? digits "." digits, of at most seven
// digits, with no leading zero but the one of "0.", read as plain_decimal
// reads them. The caller has classed the text's bytes: bit i of `digits`
// and `points` says that byte i is a digit or a point. `shortest` says that
// the text is its value's shortest form, the form to_chars writes (and so
// the form a table writes back): no trailing zero, at most six significant
// digits, and after "0." a first digit that is not zero (fixed notation is
// then never longer than scientific). Other texts are left to
// plain_decimal.
bool quick_decimal(std::string_view t, uint32_t digits, uint32_t points, float& value, Decimal& written,
                   bool& shortest) {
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
  shortest = written.fraction.size() == static_cast<size_t>(fraction) &&
             (zero_first ? *fraction_begin != '0' && fraction <= 6 : integer + fraction <= 6);
  return true;
}

// std::from_chars for float, as the C++ library has it (libstdc++ builds its
// own on the same fast_float): a decimal or a NaN or infinity word, and
// result_out_of_range for a finite number that rounds to infinity or a
// nonzero one that rounds to zero. From fast_float itself, so that every
// build (WebAssembly's C++ library has no float from_chars) reads the same.
std::from_chars_result read_float(const char* first, const char* last, float& value) {
  float v;
  auto [end, ec] = fast_float::from_chars(first, last, v);
  if (ec != std::errc()) return {end, ec};
  const std::string_view text(first, static_cast<size_t>(end - first));
  const bool word = text.find_first_of("iInN") != std::string_view::npos;
  if (!word && std::isinf(v)) return {end, std::errc::result_out_of_range};
  if (v == 0.0f) {
    for (char c : text) {
      if (c == 'e' || c == 'E') break;
      if (c >= '1' && c <= '9') return {end, std::errc::result_out_of_range};
    }
  }
  value = v;
  return {end, ec};
}

}  // namespace

bool parse_value(std::string_view text, float& value, std::string& problem, Decimal* written) {
  std::string_view t = trim(text);
  Decimal decimal;
  if (!t.empty() && t[0] != '+' && plain_decimal(t, value, decimal)) {
    if (written) *written = decimal;
    return true;
  }
  if (written) *written = Decimal{};
  if (t.empty()) {
    problem = "an empty value";
    return false;
  }
  std::string_view digits = t;
  if (digits.front() == '+') digits.remove_prefix(1);
  const auto [end, ec] = read_float(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    problem = shown(t) + ", outside the single-precision range";
    return false;
  }
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
      digits.front() == '+' || (digits.front() == '-' && &digits.front() != &t.front())) {
    problem = shown(t) + ", which is not a number";
    return false;
  }
  if (std::isnan(value) || std::isinf(value)) {
    problem = shown(t) + ": NaN and infinity are not accepted";
    return false;
  }
  return true;
}

SeriesReader::SeriesReader(std::string column, bool allow_missing, RowSink& sink, Controls controls)
    : column_(std::move(column)), allow_missing_(allow_missing), controls_(std::move(controls)), sink_(sink) {}

bool SeriesReader::fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
  return false;
}

std::string SeriesReader::at_line() const { return "line " + std::to_string(record_line_); }

std::string_view SeriesReader::field(size_t i) const {
  const size_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(record_.data() + begin, ends_[i] - begin);
}

bool SeriesReader::feed(std::string_view bytes) {
  if (!error_.empty() || sink_stopped_) return false;
  if (started_) return consume(bytes);
  // Hold the start back until its first line is complete, to detect the
  // byte-order mark and the delimiter.
  pending_.append(bytes);
  if (pending_.find_first_of("\r\n") == std::string::npos && pending_.size() <= max_record) return true;
  return start(pending_);
}

bool SeriesReader::start(std::string_view head) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  const std::string_view first_line = head.substr(0, head.find_first_of("\r\n"));
  size_t counts[3] = {0, 0, 0};
  bool quoted = false;
  for (char c : first_line) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == ',') ++counts[0];
    if (c == ';') ++counts[1];
    if (c == '\t') ++counts[2];
  }
  const char candidates[3] = {',', ';', '\t'};
  const size_t best = static_cast<size_t>(std::max_element(counts, counts + 3) - counts);
  delimiter_ = counts[best] > 0 ? candidates[best] : '\0';
  ends_plain_field_['\n'] = ends_plain_field_['\r'] = true;
  if (delimiter_ != '\0') ends_plain_field_[static_cast<unsigned char>(delimiter_)] = true;
  record_.resize(max_record + 2 + 16);
  started_ = true;
  const std::string held(head);
  pending_.clear();
  pending_.shrink_to_fit();
  return consume(held);
}

// The commonest line of all, read in a few steps: comma-separated, at most
// 32 bytes up to its LF with 32 bytes readable from its start, no quotes,
// blanks or CR, and a value quick_decimal reads. When the value is its own
// shortest form, the line up to the value's end is the row as a table
// writes it. Any other line goes on to plain_line.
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
  const char* field_begin = p;
  for (size_t i = 0; i < column; ++i) {
    if (commas == 0) return nullptr;
    const char* const comma = p + __builtin_ctz(commas);
    commas &= commas - 1;
    keys_[i] = std::string_view(field_begin, static_cast<size_t>(comma - field_begin));
    field_begin = comma + 1;
  }
  const char* const value_end = commas ? p + __builtin_ctz(commas) : line_end;
  float value;
  Decimal written;
  bool shortest;
  const int value_at = static_cast<int>(field_begin - p);
  if (!quick_decimal(std::string_view(field_begin, static_cast<size_t>(value_end - field_begin)),
                     bits(digit(a), digit(b)) >> value_at, bits(equal(a, '.'), equal(b, '.')) >> value_at, value,
                     written, shortest))
    return nullptr;
  after_cr_ = false;
  ++line_;
  record_line_ = line_;
  return emit({keys_, value, written, false,
               shortest ? std::string_view(p, static_cast<size_t>(value_end - p)) : std::string_view()})
             ? line_end + 1
             : end;
#else
  (void)p;
  (void)end;
  return nullptr;
#endif
}

// A whole plain line of a data row, read where it lies in the input: no
// quotes, its line end in this chunk, every field up to the value column
// there and its value good. Anything else (and every error) is left to the
// byte-by-byte reader, which then gives the same rows and messages.
const char* SeriesReader::plain_line(const char* p, const char* end) {
  // The line's end, and the delimiters up to the one after the value field,
  // found sixteen bytes at a time where sixteen are there.
  const size_t column = static_cast<size_t>(value_column_);
  const char* delimiters[8];
  const size_t wanted = column + 1;
  if (wanted > sizeof delimiters / sizeof delimiters[0]) return nullptr;
  size_t found = 0;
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
    for (; delimited != 0 && found < wanted; delimited &= delimited - 1)
      delimiters[found++] = q + __builtin_ctz(delimited);
    if (ends != 0) line_end = q + __builtin_ctz(ends);
  }
#endif
  for (; !line_end && q < end; ++q) {
    if (*q == '\n' || *q == '\r' || *q == '"') line_end = q;
    else if (*q == delimiter_ && delimiter_ != '\0' && found < wanted) delimiters[found++] = q;
  }
  if (!line_end || *line_end == '"' || line_end == p || static_cast<size_t>(line_end - p) > max_record ||
      found < column)
    return nullptr;
  const char* field_begin = p;
  for (size_t i = 0; i < column; ++i) {
    keys_[i] = trim(std::string_view(field_begin, static_cast<size_t>(delimiters[i] - field_begin)));
    field_begin = delimiters[i] + 1;
  }
  const char* const value_end = found > column ? delimiters[column] : line_end;
  const std::string_view text =
      without_currency(trim(std::string_view(field_begin, static_cast<size_t>(value_end - field_begin))));
  float value = 0.0f;
  bool missing;
  Decimal written;
  std::string problem;
  if (!read_value(text, value, missing, written, problem)) return nullptr;
  after_cr_ = *line_end == '\r';
  ++line_;
  record_line_ = line_;
  return emit({keys_, value, written, missing, {}}) ? line_end + 1 : end;
}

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
          char* out = record_.data() + record_size_;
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
          record_size_ = static_cast<size_t>(out - record_.data());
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
    if (record_size_ > max_record)
      return fail(at_line() + (header_seen_ ? ": a line longer than 1 MiB" : ": a header longer than 1 MiB"));
  }
  return true;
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

std::string SeriesReader::column_label(size_t i) const {
  return std::to_string(i + 1) + (has_header_ ? " " + shown(names_[i]) : std::string());
}

std::string SeriesReader::column_list() const {
  std::string list;
  for (size_t i = 0; i < names_.size(); ++i) {
    if (i) list += ", ";
    list += column_label(i);
  }
  return list;
}

bool SeriesReader::take_header() {
  header_seen_ = true;
  bool all_numbers = true;
  for (size_t i = 0; i < ends_.size(); ++i) all_numbers = all_numbers && is_number(field(i));
  has_header_ = !all_numbers;
  if (has_header_ && ends_.size() == 1 && starts_like_a_number(field(0))) {
    // One field that starts as a number does: a mistyped first value, not a
    // column's name.
    float v;
    std::string problem;
    parse_value(field(0), v, problem);
    return fail("line 1: found " + problem + " (a header would not start like a number)");
  }
  if (has_header_) {
    for (size_t i = 0; i < ends_.size(); ++i) names_.emplace_back(trim(field(i)));
    return true;
  }
  for (size_t i = 0; i < ends_.size(); ++i) names_.push_back(std::to_string(i + 1));
  return take_row();
}

// The one column of that name, if any; two are an error, as taking either
// would be a guess.
bool SeriesReader::find_named(std::string_view name) {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (!same_name(names_[i], name)) continue;
    if (value_column_ >= 0)
      return fail("columns " + column_label(static_cast<size_t>(value_column_)) + " and " + column_label(i) +
                  " are both named " + shown(bare_name(name)) + "; choose one with " + controls_.column);
    value_column_ = static_cast<long>(i);
  }
  return true;
}

bool SeriesReader::choose_column() {
  const long n = static_cast<long>(names_.size());
  if (!column_.empty()) {
    if (has_header_ && !find_named(column_)) return false;
    if (value_column_ < 0) {
      long number = 0;
      const auto [end, ec] = std::from_chars(column_.data(), column_.data() + column_.size(), number);
      if (ec == std::errc() && end == column_.data() + column_.size() && number >= 1 && number <= n)
        value_column_ = number - 1;
    }
    if (value_column_ < 0) return fail("no column " + shown(column_) + "; the columns are " + column_list());
  } else if (n == 1) {
    value_column_ = 0;
  } else {
    // A column named close, else one named as a price is ("Close/Last" in
    // an exchange's download, "Last", "Price"), else the only numeric one.
    for (const char* name : {"close", "close/last", "last", "price"})
      if (has_header_ && value_column_ < 0 && !find_named(name)) return false;
    if (value_column_ >= 0) choice_ = "the column named " + shown(names_[static_cast<size_t>(value_column_)]);
    long numeric = 0, last = -1;
    for (long i = 0; i < n && value_column_ < 0; ++i)
      if (static_cast<size_t>(i) < ends_.size() && is_number(field(static_cast<size_t>(i)))) {
        ++numeric;
        last = i;
      }
    if (value_column_ < 0 && numeric == 1) {
      value_column_ = last;
      choice_ = "the only numeric column; choose another with " + controls_.column;
    }
    if (value_column_ < 0)
      return fail(std::string("cannot tell which column holds the values (no column is named "
                              "'close' and ") +
                  (numeric == 0 ? "none" : std::to_string(numeric)) +
                  " of the first row's fields are numbers); the columns are " + column_list() +
                  "; choose one with " + controls_.column);
  }
  if (!choice_.empty()) choice_ = "filtering column " + column_label(static_cast<size_t>(value_column_)) + ", " + choice_;
  if (has_header_) {
    const std::string_view name = bare_name(names_[static_cast<size_t>(value_column_)]);
    for (const char* price : {"close", "close/last", "last", "price"})
      priced_ = priced_ || same_text(name, price);
  }
  Columns columns;
  columns.value = has_header_ ? names_[static_cast<size_t>(value_column_)] : "value";
  for (long i = 0; i < value_column_; ++i)
    columns.keys.push_back(has_header_ ? names_[static_cast<size_t>(i)]
                                       : value_column_ == 1 ? std::string("key") : "key" + std::to_string(i + 1));
  keys_.resize(static_cast<size_t>(value_column_));
  if (!sink_.columns(columns)) return sink_stopped_ = true, false;
  return true;
}

// A price column's values may carry a currency sign: "$181.18".
std::string_view SeriesReader::without_currency(std::string_view text) const {
  if (!priced_) return text;
  text = trim(text);
  for (std::string_view sign : {"$", "\xE2\x82\xAC", "\xC2\xA3"})  // $, euro, pound
    if (text.substr(0, sign.size()) == sign) return text.substr(sign.size());
  return text;
}

bool SeriesReader::take_row() {
  if (value_column_ < 0 && !choose_column()) return false;
  const size_t column = static_cast<size_t>(value_column_);
  if (column >= ends_.size())
    return fail(at_line() + ": " + std::to_string(ends_.size()) + " field(s), but the values are in column " +
                column_label(column));
  const std::string_view text = without_currency(field(column));
  float value = 0.0f;
  bool missing;
  Decimal written;
  std::string problem;
  if (!read_value(text, value, missing, written, problem))
    return fail(at_line() + ", column " + column_label(column) + ": found " + problem +
                (allow_missing_ || !is_missing(text) ? "" : " (" + controls_.skip_missing + " passes over missing values)"));
  for (size_t i = 0; i < column; ++i) keys_[i] = trim(field(i));
  return emit({keys_, value, written, missing, {}});
}

// The row's value, or that it is missing; false, with the problem, for text
// that is neither.
bool SeriesReader::read_value(std::string_view text, float& value, bool& missing, Decimal& written,
                              std::string& problem) const {
  missing = allow_missing_ && is_missing(text);
  return missing || parse_value(text, value, problem, &written);
}

// Hands the row to the sink.
bool SeriesReader::emit(const Row& row) {
  ++rows_;
  if (sink_.row(row)) return true;
  sink_stopped_ = true;
  return false;
}

}  // namespace kestravane::tool
