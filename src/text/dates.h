// Recognising the dates and times that key a row, to tell which way a file
// runs: newest first, as exchanges' downloads do, or oldest first.
//
// A row's time is its first key field read as a date (2024-03-15,
// 2024.03.15, 2024/03/15 or 03/15/2024), optionally followed by a time
// (10:30 or 10:30:15, after a space or a T), or by a second key field that
// is such a time (a platform's separate <DATE> and <TIME>). Anything else is
// no time, and nothing is said.
#ifndef KESTRAVANE_TEXT_DATES_H
#define KESTRAVANE_TEXT_DATES_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "controls.h"

namespace kestravane::tool {

// The time as YYYYMMDDhhmmss, or -1 when the keys hold none.
int64_t key_time(std::span<const std::string_view> keys);

// Which way a file runs, from the times of its first two rows: newest first
// when both have one and the second is earlier.
class TimeOrder {
 public:
  // Each row's keys, in the file's order; rows after the second are ignored.
  void note(std::span<const std::string_view> keys);
  bool newest_first() const { return newest_first_; }
  // The first two rows' keys, "2024-03-15, then 2024-03-14", once newest first.
  const std::string& example() const { return example_; }

 private:
  int rows_ = 0;
  int64_t first_time_ = -1;
  bool newest_first_ = false;
  std::string first_key_, example_;
};

// What to tell the user of a newest-first file filtered in the file's order.
std::string newest_first_warning(const TimeOrder& order, const Controls& controls);

}  // namespace kestravane::tool

#endif
