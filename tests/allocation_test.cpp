// Scratch requests that fail. This binary links the module's objects with
// -Wl,--wrap=malloc,--wrap=free, so every request the oscillator makes goes
// through the wrappers below, which can refuse the n-th request and count
// what is still outstanding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bits.h"
#include "kestravane.h"
#include "kestravane_series.h"
#include "series.h"

extern "C" void* __real_malloc(size_t size);
extern "C" void __real_free(void* p);

namespace {
struct Wrapper {
  bool armed = false;
  int refuse = -1;  // index of the request to refuse, -1 for none
  int requests = 0;
  int outstanding = 0;
  std::vector<size_t> sizes;
} wrapper;
}  // namespace

extern "C" void* __wrap_malloc(size_t size) {
  if (!wrapper.armed) return __real_malloc(size);
  wrapper.armed = false;  // the bookkeeping below may allocate
  const int index = wrapper.requests++;
  wrapper.sizes.push_back(size);
  void* p = index == wrapper.refuse ? nullptr : __real_malloc(size);
  if (p) ++wrapper.outstanding;
  wrapper.armed = true;
  return p;
}

extern "C" void __wrap_free(void* p) {
  if (wrapper.armed && p) --wrapper.outstanding;
  __real_free(p);
}

namespace kestravane::test {
namespace {

constexpr float kSentinelValue = 7.0f;

TEST(Allocation, AFailedScratchRequestGivesNaNEverywhereAndLeaksNothing) {
  constexpr float kSentinel = 7.0f;
  for (int refuse : {-1, 0, 1, 2}) {
    for (int32_t count : {1, 5, 99, 150}) {
      SCOPED_TRACE(testing::Message() << "refuse " << refuse << " count " << count);
      const std::vector<float> x = random_walk(3, static_cast<size_t>(count));
      std::vector<float> y(static_cast<size_t>(count) + 8, kSentinel);
      wrapper.sizes.reserve(8);
      wrapper.sizes.clear();
      wrapper.refuse = refuse;
      wrapper.requests = 0;
      wrapper.outstanding = 0;
      wrapper.armed = true;
      Kestravane(x.data(), 10, 2, count, y.data());
      wrapper.armed = false;

      EXPECT_EQ(wrapper.requests, 3);
      EXPECT_EQ(wrapper.outstanding, 0);
      for (size_t size : wrapper.sizes) EXPECT_EQ(size, static_cast<size_t>(count) * 4);
      for (int32_t i = 0; i < count; ++i)
        if (refuse >= 0) EXPECT_TRUE(std::isnan(y[i])) << "[" << i << "] " << describe(y[i]);
        else EXPECT_FALSE(std::isnan(y[i])) << "[" << i << "]";
      for (size_t i = static_cast<size_t>(count); i < y.size(); ++i)
        EXPECT_EQ(bits(y[i]), bits(kSentinel)) << "written past the end at " << i;
    }
  }
}

// The series library's one allocation, its bookkeeping, refused: the status
// says so and nothing is written.
TEST(Allocation, TheManyFunctionsReportMemoryTheyCannotHave) {
  const std::vector<float> x = random_walk(4, 300);
  std::vector<float> a(300, kSentinelValue), b(300, kSentinelValue);
  const float* inputs[] = {x.data(), x.data()};
  float* outputs[] = {a.data(), b.data()};
  const int32_t periods[] = {10, 20}, ratios[] = {2, 3}, counts[] = {300, 300};
  for (int which = 0; which < 2; ++which) {
    wrapper.refuse = 0;
    wrapper.requests = 0;
    wrapper.outstanding = 0;
    wrapper.armed = true;
    const int status = which == 0
                           ? kestravane_high_pass_many(2, inputs, periods, counts, outputs, 2)
                           : kestravane_oscillator_many(2, inputs, periods, ratios, counts, outputs, 2);
    wrapper.armed = false;
    EXPECT_EQ(status, KESTRAVANE_NO_MEMORY);
    EXPECT_EQ(wrapper.outstanding, 0);
    for (size_t i = 0; i < 300; ++i) {
      EXPECT_EQ(bits(a[i]), bits(kSentinelValue)) << i;
      EXPECT_EQ(bits(b[i]), bits(kSentinelValue)) << i;
    }
  }
}

}  // namespace
}  // namespace kestravane::test
