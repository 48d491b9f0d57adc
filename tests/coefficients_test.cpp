// The module's own exp and cos: special arguments, the periods where a
// library exp misrounds, and the hardest arguments of all 2^32 - 1 periods
// (those whose true value lies closest to a rounding boundary), through the
// full evaluation and through the accurate path alone.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bits.h"
#include "coefficients.h"
#include "cos.h"
#include "exp.h"
#include "reference.h"

namespace kestravane::test {
namespace {

// The two small cosines sit on either side of a rounding step. Below 1, doubles are 2^-53 apart
// and cos(x) is close to 1 - x^2/2: for 2^-28 that takes off 2^-57, which rounds back to 1, while
// for 2^-26 it takes off 2^-53, one whole step.
TEST(ExpAndCos, SpecialArguments) {
  struct Row {
    const char* checks;
    double got, want;
  } rows[] = {
      {"exp(-inf) = +0", correctly_rounded_exp(-INFINITY), 0.0},
      {"exp(+inf) = +inf", correctly_rounded_exp(INFINITY), INFINITY},
      {"exp(NaN) is NaN", correctly_rounded_exp(NAN), NAN},
      {"exp(0) = 1", correctly_rounded_exp(0.0), 1.0},
      {"cos(+inf) is NaN", correctly_rounded_cos(INFINITY), NAN},
      {"cos(-inf) is NaN", correctly_rounded_cos(-INFINITY), NAN},
      {"cos(NaN) is NaN", correctly_rounded_cos(NAN), NAN},
      {"cos(2^-28) = 1", correctly_rounded_cos(0x1p-28), 1.0},
      {"cos(2^-26) = 1 - 2^-53", correctly_rounded_cos(0x1p-26), 1.0 - 0x1p-53},
  };
  for (const Row& row : rows)
    EXPECT_TRUE(same(row.got, row.want)) << row.checks << ": got " << describe(row.got);

  // Period 0 turns the exponent K1 / p into -inf, so the radius is exactly zero, while the cosine
  // of an infinite angle makes the last two values NaN. Zeros are compared by bits because ==
  // would take -0.0 for +0.0.
  const Coefficients c = coefficients(0);
  EXPECT_EQ(bits(c.radius), bits(0.0));
  EXPECT_EQ(bits(c.before_weight), bits(-0.0));
  EXPECT_TRUE(std::isnan(c.previous_weight) && std::isnan(c.difference_gain));
}

TEST(ExpAndCos, CorrectlyRoundedWhereALibraryExpIsNot) {
  // Periods at which glibc 2.36's exp misrounds exp(K1 / p).
  for (int32_t p : {2599, 2761, 2786, 4738, 6188, 8004, 8303, 12802, 40007, 82753, 98712, 189122,
                    262431, 439017, 441547, 456620, 659359, 893024, 951607}) {
    const Coefficients c = coefficients(p);
    const ReferenceCoefficients want = reference_coefficients(p);
    EXPECT_EQ(bits(c.radius), bits(want.r)) << "period " << p << ": " << describe(c.radius);
    EXPECT_EQ(bits(c.cos_theta), bits(want.cos_theta)) << "period " << p;
  }
}

TEST(ExpAndCos, HardestArgumentsOfAllPeriods) {
  std::ifstream in(KESTRAVANE_TEST_DATA "/hardest_coefficients.txt");
  ASSERT_TRUE(in) << "missing " KESTRAVANE_TEST_DATA "/hardest_coefficients.txt";
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int32_t p;
    std::string function;
    double hardness;
    std::string pattern;
    // The hardness column is read to step past it; no check uses it.
    fields >> p >> function >> hardness >> pattern;
    // The expected value is stored as the hex form of its 64 bits, so no decimal conversion can
    // round it: 3ff0000000000000 would be 1.0.
    const double want = std::bit_cast<double>(std::stoull(pattern, nullptr, 16));
    const bool is_exp = function == "exp";
    // Each operation rounds, so the grouping matters: K2 * K3 / p could give a neighbouring
    // double, and the stored pattern would then belong to another argument.
    const double arg = is_exp ? K1 / static_cast<double>(p) : (K2 / static_cast<double>(p)) * K3;
    bool proven;
    const double full = is_exp ? correctly_rounded_exp(arg) : correctly_rounded_cos(arg);
    const double accurate = is_exp ? accurate_exp(arg, &proven) : accurate_cos(arg, &proven);
    EXPECT_EQ(bits(full), bits(want)) << function << " at period " << p << ": " << describe(full);
    EXPECT_EQ(bits(accurate), bits(want)) << function << " (accurate) at period " << p;
    EXPECT_TRUE(proven) << function << " (accurate) at period " << p;
    ++rows;
  }
  // A data file with nothing but comments would otherwise pass without a check.
  EXPECT_GT(rows, 0);
}

}  // namespace
}  // namespace kestravane::test
