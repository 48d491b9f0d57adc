// The worked examples of both filters, bit for bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bits.h"
#include "coefficients.h"
#include "high_pass.h"
#include "kestravane.h"
#include "oscillator.h"
#include "series.h"

namespace kestravane::test {
namespace {

// Gives twelve significant digits with trailing zeros dropped, the same form as the expected
// strings, so the coefficient checks compare text and tolerate differences beyond the twelfth
// digit.
std::string digits12(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.12g", v);
  return text;
}

// Shortest decimals as printed for the stored single-precision values.
std::vector<float> floats(std::initializer_list<const char*> decimals) {
  std::vector<float> v;
  // strtof rounds the decimal straight to single precision. Going through double first could round
  // twice and miss the expected bit pattern.
  for (const char* d : decimals) v.push_back(std::strtof(d, nullptr));
  return v;
}

// Each row tests two things against one bit pattern: the library's constant, and the same
// expression evaluated here in double precision. A constant retyped as a rounded decimal would
// fail even if it differed in the last bit alone.
TEST(Constants, AreTheDoubleRoundingsOfTheirExpressions) {
  struct Row {
    const char* name;
    double value, formed;
    uint64_t pattern;
  } rows[] = {
      {"K1", K1, -(1.414 * 3.14159), 0xC011C4D23DFAE25Eu},
      {"K2", K2, 1.414 * 180, 0x406FD0A3D70A3D70u},
      {"K3", K3, 3.1415926535 / 180, 0x3F91DF46A2506B91u},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(bits(row.value), row.pattern) << row.name;
    EXPECT_EQ(bits(row.formed), row.pattern) << row.name;
  }
}

TEST(Coefficients, MatchThePublishedDigits) {
  struct Row {
    int32_t period;
    const char *r, *cos_theta, *a, *b, *g;
  } rows[] = {
      {10, "0.641323784223", "0.902945631712", "1.15816101895", "-0.411296196211",
       "0.642364303791"},
      {1, "0.0117699187603", nullptr, "-0.00628282946542", "-0.000138530987625",
       "0.248463925381"},
  };
  for (const Row& row : rows) {
    const Coefficients c = coefficients(row.period);
    SCOPED_TRACE("period " + std::to_string(row.period));
    EXPECT_EQ(digits12(c.radius), row.r);
    // The period 1 row gives no cosine, so its null pointer must be skipped before the comparison.
    if (row.cos_theta) EXPECT_EQ(digits12(c.cos_theta), row.cos_theta);
    EXPECT_EQ(digits12(c.previous_weight), row.a);
    EXPECT_EQ(digits12(c.before_weight), row.b);
    EXPECT_EQ(digits12(c.difference_gain), row.g);
  }
}

TEST(HighPass, ImpulseResponseAtPeriod10) {
  const std::vector<float> x = impulse(16, 6);
  // The -1 fill differs from the expected leading zeros, so an output element left unwritten
  // cannot pass as a zero.
  std::vector<float> y(16, -1.0f);
  HighPass(x.data(), 10, 16, y.data());
  std::vector<float> want(6, 0.0f);
  for (float v : floats({"0.6423643", "-0.5407673", "-0.24813332", "-0.0649628", "0.02681891",
                         "0.05777957", "0.055887528", "0.040962238", "0.02445454",
                         "0.011474682"}))
    want.push_back(v);
  EXPECT_TRUE(same_series(y, want));
}

TEST(Kestravane, ImpulseAtPeriods10And20) {
  const std::vector<float> x = impulse(100, 6);

  // The intermediate difference and its normaliser.
  std::vector<float> longer(100), shorter(100), difference(100);
  // Period 20 is the short period 10 times the ratio 2 passed to Kestravane below, so these two
  // runs rebuild its intermediate difference.
  high_pass(x.data(), coefficients(20), 100, longer.data());
  high_pass(x.data(), coefficients(10), 100, shorter.data());
  for (int i = 0; i < 100; ++i) difference[i] = longer[i] - shorter[i];
  EXPECT_TRUE(same_series(std::vector<float>(longer.begin() + 6, longer.begin() + 13),
                          floats({"0.80090815", "-0.35055047", "-0.26040137", "-0.18201098",
                                  "-0.11735575", "-0.06661794", "-0.028814761"})));
  EXPECT_TRUE(same_series(std::vector<float>(difference.begin() + 6, difference.begin() + 13),
                          floats({"0.15854383", "0.19021684", "-0.0122680515", "-0.11704818",
                                  "-0.14417467", "-0.124397516", "-0.08470229"})));
  // The sum runs over all 100 differences, and dividing it by 100 gives the 0.00124986988 checked
  // next. The oscillator value at index 6 follows from it: 0.15854383 / 0.00124986988 = 126.84827.
  const double q = sum_of_squares(difference.data(), 100);
  EXPECT_EQ(bits(q), bits(0.12498698774279861)) << describe(q);
  EXPECT_EQ(bits(mean_square(q, 100)), bits(0.001249869877427986)) << describe(mean_square(q, 100));

  std::vector<float> y(100, -1.0f);
  Kestravane(x.data(), 10, 2, 100, y.data());
  std::vector<float> want(6, 0.0f);
  for (float v : floats({"126.84827", "152.18932", "-9.815463", "-93.64829", "-115.35174",
                         "-99.52837", "-67.76889"}))
    want.push_back(v);
  // want holds 13 values, six zeros and seven results, so its size limits the comparison to that
  // prefix of y.
  EXPECT_TRUE(same_series(y.data(), want.data(), want.size()));

  // Fifty more zeros leave the first hundred values as they were.
  const std::vector<float> longer_x = impulse(150, 6);
  std::vector<float> longer_y(150);
  Kestravane(longer_x.data(), 10, 2, 150, longer_y.data());
  EXPECT_TRUE(same_series(longer_y.data(), y.data(), 100));
}

}  // namespace
}  // namespace kestravane::test
