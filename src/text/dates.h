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
#include <string_view>

namespace kestravane::tool {

// The time as YYYYMMDDhhmmss, or -1 when the keys hold none.
int64_t key_time(std::span<const std::string_view> keys);

}  // namespace kestravane::tool

#endif
