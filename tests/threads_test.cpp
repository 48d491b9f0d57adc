// Many threads at once: 16 threads call both exports many times on one
// shared read-only input, each into its own outputs, and every result must
// equal the single-threaded one bit for bit. Under ThreadSanitizer (the tsan
// preset) this also shows that the calls share no data.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "bits.h"
#include "kestravane.h"
#include "series.h"

namespace kestravane::test {
namespace {

TEST(Threads, ConcurrentCallsGiveTheSingleThreadedBits) {
  constexpr int kThreads = 16, kRounds = 40;
  const std::vector<float> input = random_walk(31, 3000);
  const auto n = static_cast<int32_t>(input.size());
  std::vector<float> filtered(input.size()), oscillated(input.size());
  HighPass(input.data(), 23, n, filtered.data());
  Kestravane(input.data(), 9, 5, n, oscillated.data());

  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<float> f(input.size()), o(input.size());
      for (int round = 0; round < kRounds; ++round) {
        HighPass(input.data(), 23, n, f.data());
        Kestravane(input.data(), 9, 5, n, o.data());
        if (!same_series(f, filtered) || !same_series(o, oscillated)) ++mismatches[t];
      }
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace kestravane::test
