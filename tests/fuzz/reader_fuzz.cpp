// Fuzz target: the kestravane tool's input reader on arbitrary bytes.
//
// The first byte picks a column choice and a chunk size; the rest is the
// input. The reader must either accept it, with every value finite, or
// reject it with a message, and never crash or hang; and it must reach the
// same outcome whether the input arrives whole or in chunks.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const columns[] = {"", "close", "2", "Price", "1"};
  const std::string column = columns[data[0] % 5];
  const size_t chunk = 1 + data[0] / 5;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  kestravane::tool::SeriesReader whole(column);
  const bool accepted = whole.feed(text) && whole.finish();
  if (accepted) {
    const auto& s = whole.series();
    if (s.values.empty()) std::abort();
    for (float v : s.values)
      if (!std::isfinite(v)) std::abort();
    if (!s.key_name.empty() && s.key_ends.size() != s.values.size()) std::abort();
  } else if (whole.error().empty()) {
    std::abort();
  }

  kestravane::tool::SeriesReader pieces(column);
  bool ok = true;
  for (size_t at = 0; ok && at < text.size(); at += chunk) ok = pieces.feed(text.substr(at, chunk));
  ok = ok && pieces.finish();
  if (ok != accepted) std::abort();
  if (ok && (pieces.series().values.size() != whole.series().values.size() ||
             pieces.series().keys != whole.series().keys))
    std::abort();
  if (!ok && pieces.error() != whole.error()) std::abort();
  return 0;
}
