// Properties of both exports over random series and settings, and agreement
// with the plain reference of reference.h.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bits.h"
#include "kestravane.h"
#include "reference.h"
#include "series.h"

namespace kestravane::test {
namespace {

// Runs the exports over generated cases and compares results bit by bit through same_series. Each
// test calls cases() anew, which seeds its generator with one constant, so a test does not depend
// on which others ran before it. The two helpers wrap the exports to return a fresh vector, while
// the in-place test calls its export directly.
struct Case {
  std::vector<float> x;
  int32_t period, short_period, ratio;
};

// Random walks of random length and level, with periods from 1 to a few
// thousand and ratios from 1 to 8.
std::vector<Case> cases() {
  std::vector<Case> out;
  Random random(2024);
  for (int n = 0; n < 200; ++n) {
    const size_t count = static_cast<size_t>(random.between(100, 1500));
    // The level is a power of two and the last argument is a 64th of it: a draw of 3 gives 8 and
    // 0.125.
    const double level = std::ldexp(1.0, static_cast<int>(random.between(-10, 20)));
    Case c{random_walk(random.next(), count, level, level / 64.0),
           static_cast<int32_t>(random.between(1, 5000)),
           static_cast<int32_t>(random.between(1, 400)), static_cast<int32_t>(random.between(1, 8))};
    out.push_back(std::move(c));
  }
  return out;
}

// count is separate from the size of x so that a prefix can be run on the same data; it must not
// exceed x.size().
std::vector<float> high_pass(const std::vector<float>& x, int32_t period, size_t count) {
  std::vector<float> y(count);
  HighPass(x.data(), period, static_cast<int32_t>(count), y.data());
  return y;
}

std::vector<float> oscillator(const std::vector<float>& x, int32_t short_period, int32_t ratio,
                              size_t count) {
  std::vector<float> y(count);
  Kestravane(x.data(), short_period, ratio, static_cast<int32_t>(count), y.data());
  return y;
}

TEST(Properties, AgreeWithTheReference) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(testing::Message() << "count " << c.x.size() << " period " << c.period
                                    << " short " << c.short_period << " ratio " << c.ratio);
    EXPECT_TRUE(same_series(high_pass(c.x, c.period, c.x.size()), reference_high_pass(c.x, c.period)));
    // The export takes the short period and a ratio, the reference the long period first. Short 10
    // with ratio 2 becomes 20 and 10.
    EXPECT_TRUE(same_series(oscillator(c.x, c.short_period, c.ratio, c.x.size()),
                            reference_oscillator(c.x, c.short_period * c.ratio, c.short_period)));
  }
}

TEST(Properties, AppendingValuesChangesNoEarlierOutput) {
  for (const Case& c : cases()) {
    // At least 100 values, plus a third of the rest: 400 values give a prefix of 200. The unsigned
    // subtraction relies on cases() drawing no fewer than 100.
    const size_t prefix = 100 + (c.x.size() - 100) / 3;
    SCOPED_TRACE(testing::Message() << "prefix " << prefix << " of " << c.x.size());
    EXPECT_TRUE(same_series(high_pass(c.x, c.period, prefix).data(),
                            high_pass(c.x, c.period, c.x.size()).data(), prefix));
    EXPECT_TRUE(same_series(oscillator(c.x, c.short_period, c.ratio, prefix).data(),
                            oscillator(c.x, c.short_period, c.ratio, c.x.size()).data(), prefix));
  }
}

TEST(Properties, TheFirstTwoInputsNeverMatter) {
  for (const Case& c : cases()) {
    std::vector<float> changed = c.x;
    // A NaN spreads through arithmetic, so any use of the first input would show in the output.
    changed[0] = std::nanf("");
    changed[1] = -changed[1] * 1e30f;
    EXPECT_TRUE(same_series(high_pass(changed, c.period, c.x.size()), high_pass(c.x, c.period, c.x.size())));
  }
}

TEST(Properties, OscillatorInPlaceEqualsOscillatorIntoASecondArray) {
  for (const Case& c : cases()) {
    std::vector<float> in_place = c.x;
    Kestravane(in_place.data(), c.short_period, c.ratio, static_cast<int32_t>(in_place.size()),
               in_place.data());
    EXPECT_TRUE(same_series(in_place, oscillator(c.x, c.short_period, c.ratio, c.x.size())));
  }
}

TEST(Properties, ScalingTheInputBy2PowerKDividesTheOscillatorBy2PowerK) {
  Random random(99);
  for (const Case& c : cases()) {
    const int k = static_cast<int>(random.between(-30, 30));
    std::vector<float> scaled = c.x;
    // Scaling by a power of two changes only the exponent while values stay in the normal range,
    // so exact equality can be asked. With k 3 the input grows 8 times, the output shrinks 8
    // times, and the second ldexp restores it.
    for (float& v : scaled) v = std::ldexp(v, k);
    std::vector<float> y = oscillator(scaled, c.short_period, c.ratio, c.x.size());
    for (float& v : y) v = std::ldexp(v, k);
    EXPECT_TRUE(same_series(y, oscillator(c.x, c.short_period, c.ratio, c.x.size()))) << "k " << k;
  }
}

}  // namespace
}  // namespace kestravane::test
