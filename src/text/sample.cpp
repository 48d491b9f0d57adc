#include "sample.h"

#include "shortest.h"

#include <cstdint>
#include <string>

namespace kestravane::tool {

// The cycles come from the recurrence sin((n + 1) w + f) = 2 cos(w) sin(n w + f)
// - sin((n - 1) w + f), in plain double arithmetic from fixed starting values,
// so no library sine (whose last bit differs between platforms) is involved.
bool feed_sample(RowSink& sink) {
  if (!sink.columns(Columns{{"day"}, "close", {"day", "close"}, 1, true})) return false;
  constexpr double two_cos_60 = 0x1.fd31f94f867c6p+0;  // 2 cos(2 pi / 60)
  constexpr double two_cos_17 = 0x1.dd6d000370991p+0;  // 2 cos(2 pi / 17)
  double slow[2] = {0.0, 0x1.ac2609b3c576bp-4};                  // sin(0), sin(2 pi / 60)
  double fast[2] = {0x1.aed548f090ceep-1, 0x1.f5ac05048a231p-1};  // sin(1), sin(1 + 2 pi / 17)
  uint64_t state = 20261222;
  double noise = 0.0;
  for (int i = 0; i < sample_size; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const double uniform = static_cast<double>(state >> 11) * 0x1p-53 - 0.5;
    noise = 0.6 * noise + uniform;  // a little autocorrelation, as prices have
    const double close = 100.0 + 0.02 * i + 4.0 * slow[0] + 1.5 * fast[0] + 1.2 * noise;
    // Rounded to cents, as quoted prices are (the conversion truncates a
    // positive value, so adding one half rounds to nearest).
    const double cents = static_cast<double>(static_cast<int64_t>(close * 100.0 + 0.5));
    const float value = static_cast<float>(cents / 100.0);
    // The row as a file of it would hold it: the day and the value's
    // shortest decimal.
    const std::string day = std::to_string(i + 1);
    char written[32];
    const std::string_view fields[2] = {day, std::string_view(written, put_shortest(written, value) - written)};
    if (!sink.row({{fields, 1}, value, Decimal{}, false, {}, fields})) return false;
    const double next_slow = two_cos_60 * slow[1] - slow[0];
    const double next_fast = two_cos_17 * fast[1] - fast[0];
    slow[0] = slow[1];
    slow[1] = next_slow;
    fast[0] = fast[1];
    fast[1] = next_fast;
  }
  return true;
}

}  // namespace kestravane::tool
