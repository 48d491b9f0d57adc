#include "dates.h"

namespace kestravane::tool {
namespace {

// Reads `digits` decimal digits at text[at], advancing `at`.
bool number(std::string_view text, size_t& at, int digits, int& value) {
  value = 0;
  for (int i = 0; i < digits; ++i, ++at) {
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
    value = value * 10 + (text[at] - '0');
  }
  return true;
}

bool separator(std::string_view text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// hh:mm or hh:mm:ss from `at` to the end, as hhmmss.
bool time_of_day(std::string_view text, size_t at, int64_t& hhmmss) {
  int h, m, s = 0;
  if (!number(text, at, 2, h) || !separator(text, at, ':') || !number(text, at, 2, m)) return false;
  if (at < text.size() && (!separator(text, at, ':') || !number(text, at, 2, s))) return false;
  if (at != text.size() || h > 23 || m > 59 || s > 60) return false;
  hhmmss = h * 10000 + m * 100 + s;
  return true;
}

// A date at the start of `text` as yyyymmdd; `at` is left after it.
bool date(std::string_view text, size_t& at, int64_t& yyyymmdd) {
  int y, m, d;
  at = 0;
  if (number(text, at, 4, y)) {
    const char c = at < text.size() ? text[at] : '\0';
    if ((c != '-' && c != '.' && c != '/') || !separator(text, at, c) || !number(text, at, 2, m) ||
        !separator(text, at, c) || !number(text, at, 2, d))
      return false;
  } else {
    at = 0;
    if (!number(text, at, 2, m) || !separator(text, at, '/') || !number(text, at, 2, d) ||
        !separator(text, at, '/') || !number(text, at, 4, y))
      return false;
  }
  if (m < 1 || m > 12 || d < 1 || d > 31) return false;
  yyyymmdd = int64_t{y} * 10000 + m * 100 + d;
  return true;
}

}  // namespace

int64_t key_time(std::span<const std::string_view> keys) {
  if (keys.empty()) return -1;
  size_t at;
  int64_t day, clock = 0;
  if (!date(keys[0], at, day)) return -1;
  if (at < keys[0].size()) {
    if ((keys[0][at] != ' ' && keys[0][at] != 'T') || !time_of_day(keys[0], at + 1, clock)) return -1;
  } else if (keys.size() > 1 && !time_of_day(keys[1], 0, clock)) {
    clock = 0;
  }
  return day * 1000000 + clock;
}

void TimeOrder::note(std::span<const std::string_view> keys) {
  if (rows_ >= 2) return;
  const int64_t t = key_time(keys);
  std::string joined;
  for (std::string_view k : keys) (joined += joined.empty() ? "" : " ") += k;
  if (rows_++ == 0) {
    first_time_ = t;
    first_key_ = std::move(joined);
  } else if (t >= 0 && first_time_ >= 0 && t < first_time_) {
    newest_first_ = true;
    example_ = first_key_ + ", then " + joined;
  }
}

std::string newest_first_warning(const TimeOrder& order, const Controls& controls) {
  return "the rows run newest first (" + order.example() + "); the filter runs in the file's order, " +
         controls.reverse + " runs it oldest first";
}

}  // namespace kestravane::tool
