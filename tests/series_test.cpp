// The series library against the module's exports, bit for bit: every job of
// the many-functions with each instruction set this processor runs, the
// streams at every bar, and the errors.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "bits.h"
#include "kestravane.h"
#include "kestravane_series.h"
#include "many.h"
#include "series.h"

namespace kestravane::test {
namespace {

using series::InstructionSet;
using series::Kernels;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Fills output buffers before a call, so a slot that the call leaves alone still holds it, and a
// value written past the end shows up in the comparison.
constexpr float kSentinel = -12345.0f;

// The kernels of every instruction set this build has and this processor runs.
std::vector<const Kernels*> runnable_kernels() {
  // The comparison in the loop relies on the enumerators standing in rising order, baseline first.
  // A set for which kernels_for gives null is skipped, so callers may dereference every pointer in
  // the result.
  std::vector<const Kernels*> out;
  for (InstructionSet set : {InstructionSet::baseline, InstructionSet::avx2, InstructionSet::avx512})
    if (set <= series::best_instruction_set() && series::kernels_for(set))
      out.push_back(series::kernels_for(set));
  return out;
}

enum class Filter { high_pass, oscillator };

// One call's worth of arguments. The high-pass reads only first and count, and second then merely
// appears in the failure message. A count may be zero or negative, but it must not exceed the
// length of the chosen input.
struct Job {
  int32_t first, second, count;  // period (or short period and ratio), count
  size_t input;                  // index into the inputs
  bool in_place;
};

// Runs `jobs` through the many-function of `kernels` and through the export
// one by one, and compares every output value and what lies past it.
void check_many(const Kernels& kernels, Filter filter, const std::vector<Job>& jobs,
                const std::vector<std::vector<float>>& inputs, int32_t threads) {
  std::vector<std::vector<float>> outputs, expected;
  std::vector<const float*> in;
  std::vector<float*> out;
  std::vector<int32_t> first, second, counts;
  outputs.reserve(jobs.size());
  for (const Job& job : jobs) {
    const std::vector<float>& x = inputs[job.input];
    // A negative count is clamped for sizing only: count -2 gives n = 0 and a buffer of four
    // sentinels, all of which must survive.
    const size_t n = static_cast<size_t>(job.count > 0 ? job.count : 0);
    std::vector<float> want(n + 4, kSentinel);
    // The export gets the raw count rather than n, so whatever it does with an empty or negative
    // one is part of the expected result.
    if (filter == Filter::high_pass) HighPass(x.data(), job.first, job.count, want.data());
    else Kestravane(x.data(), job.first, job.second, job.count, want.data());
    expected.push_back(want);
    // In place: the job's output is a copy of its input, with room beyond.
    std::vector<float> y(n + 4, kSentinel);
    // The copy reads n values from the input, which is why counts must stay within the input's
    // length.
    if (job.in_place) std::copy(x.begin(), x.begin() + static_cast<ptrdiff_t>(n), y.begin());
    outputs.push_back(y);
  }
  for (size_t j = 0; j < jobs.size(); ++j) {
    // An in-place job passes the same address as input and output, so the kernel overwrites values
    // that it may still need. The others read the shared input, which several jobs may use at
    // once.
    in.push_back(jobs[j].in_place ? outputs[j].data() : inputs[jobs[j].input].data());
    out.push_back(outputs[j].data());
    first.push_back(jobs[j].first);
    second.push_back(jobs[j].second);
    counts.push_back(jobs[j].count);
  }
  const auto n = static_cast<int32_t>(jobs.size());
  const int status =
      filter == Filter::high_pass
          ? series::high_pass_many(kernels, n, in.data(), first.data(), counts.data(), out.data(), threads)
          : series::oscillator_many(kernels, n, in.data(), first.data(), second.data(), counts.data(),
                                    out.data(), threads);
  // A failed ASSERT leaves only this function, so the outputs are not compared after an error
  // status, but the calling test carries on with its next case.
  ASSERT_EQ(status, KESTRAVANE_OK);
  for (size_t j = 0; j < jobs.size(); ++j)
    EXPECT_TRUE(same_series(outputs[j], expected[j]))
        << "job " << j << " of " << jobs.size() << ": settings " << jobs[j].first << ", "
        << jobs[j].second << ", count " << jobs[j].count << (jobs[j].in_place ? ", in place" : "");
}

// Inputs 0 to 5 are ordinary walks and 6 to 8 carry a NaN or an infinity. Each has 1500 values,
// the largest count that the jobs use, so a longer job needs longer inputs here.
std::vector<std::vector<float>> test_inputs() {
  std::vector<std::vector<float>> inputs;
  for (uint64_t seed = 1; seed <= 6; ++seed) inputs.push_back(random_walk(seed, 1500, 100.0, 1.0));
  std::vector<float> special = random_walk(9, 1500);
  special[140] = kNaN;  // after the normaliser: NaN from there on
  inputs.push_back(special);
  std::vector<float> early = random_walk(10, 1500);
  early[50] = kNaN;  // inside the normaliser: NaN everywhere
  inputs.push_back(early);
  std::vector<float> infinite = random_walk(11, 1500);
  // Bar 300 lies past the 100 bars that set the oscillator's divisor, so the divisor stays finite
  // while the filter itself takes in the infinity.
  infinite[300] = -kInf;
  inputs.push_back(infinite);
  return inputs;
}

// Settings that the lanes must handle as the export does: zero, negative and
// extreme periods and ratios, and long periods outside the int32 range.
const int32_t kPeriods[] = {10, 20, 1, 2, 0, -1, -10, 48, 2147483647, -2147483647 - 1, 3, 1000};
// There are 8 ratios here and 12 periods above; the equal-count jobs below index both arrays with
// those lengths written out, so a change of length must be made there too.
const int32_t kRatios[] = {4, 2, 1, 0, -1, 3, 100000, 7};

// The same n, seed and inputs give the same jobs, so a failure can be repeated. The last parameter
// is the number of inputs, not the inputs themselves.
std::vector<Job> mixed_jobs(size_t n, uint64_t seed, size_t inputs) {
  Random random(seed);
  std::vector<Job> jobs;
  for (size_t j = 0; j < n; ++j) {
    Job job;
    // between includes its upper end, hence the length less one.
    job.first = kPeriods[random.between(0, std::size(kPeriods) - 1)];
    job.second = kRatios[random.between(0, std::size(kRatios) - 1)];
    // Mostly long series of different lengths, some short, some empty.
    const int64_t kind = random.between(0, 9);
    // One job in ten is empty or tiny (-2 to 20) and one in ten falls around the 100 bars of the
    // normaliser (90 to 140). The other eight range from 128 to 1500.
    job.count = static_cast<int32_t>(kind == 0 ? random.between(-2, 20)
                                    : kind == 1 ? random.between(90, 140)
                                                : random.between(128, 1500));
    job.input = static_cast<size_t>(random.between(0, static_cast<int64_t>(inputs) - 1));
    job.in_place = random.between(0, 4) == 0;
    jobs.push_back(job);
  }
  return jobs;
}

// Both filters run on one thread here, so a mismatch comes from the kernels or the grouping of
// jobs and not from the sharing out of work.
TEST(SeriesMany, EveryJobIsTheExportBitForBit) {
  const auto inputs = test_inputs();
  for (const Kernels* kernels : runnable_kernels()) {
    SCOPED_TRACE(kernels->name);
    for (Filter filter : {Filter::high_pass, Filter::oscillator}) {
      SCOPED_TRACE(filter == Filter::high_pass ? "high-pass" : "oscillator");
      // 1 to 33 jobs: every lane position of every width, and every remainder.
      for (size_t n = 1; n <= 33; ++n) check_many(*kernels, filter, mixed_jobs(n, n, inputs.size()), inputs, 1);
      // Equal counts (full groups), counts 0 to 20 beside them.
      std::vector<Job> equal;
      // The two remainders repeat after 24 jobs, so j = 24 has the settings of j = 0 again (period
      // 10, ratio 4), and 40 jobs give 24 different pairs.
      for (int32_t j = 0; j < 40; ++j) equal.push_back({kPeriods[j % 12], kRatios[j % 8], 1000, 0, false});
      // Counts divisible by three (0, 3, up to 18) run in place, so both ways are tried at the
      // short lengths.
      for (int32_t c = 0; c <= 20; ++c) equal.push_back({10, 4, c, 1, c % 3 == 0});
      check_many(*kernels, filter, equal, inputs, 1);
    }
  }
}

TEST(SeriesMany, SweepsSharedInputsAndThreadsGiveTheSameBits) {
  const auto inputs = test_inputs();
  std::vector<Job> sweep;
  // 68 jobs read input 0 together, none in place. The ratio cycles through 1 to 6: period 2 gets
  // 3, period 6 gets 1.
  for (int32_t p = 2; p < 70; ++p) sweep.push_back({p, 1 + p % 6, 1500, 0, false});
  for (const Kernels* kernels : runnable_kernels()) {
    SCOPED_TRACE(kernels->name);
    // Zero is a valid thread count, unlike a negative one, and must give the same bits as one
    // thread or seven.
    for (int32_t threads : {0, 1, 7}) {
      SCOPED_TRACE(threads);
      check_many(*kernels, Filter::high_pass, sweep, inputs, threads);
      check_many(*kernels, Filter::oscillator, sweep, inputs, threads);
      // The sweep has one length and no in-place jobs; these 200 add uneven, empty and in-place
      // ones to the sharing between threads.
      check_many(*kernels, Filter::oscillator, mixed_jobs(200, 77, inputs.size()), inputs, threads);
    }
  }
}

TEST(SeriesMany, TheExportedFunctionsChooseKernelsThatAgree) {
  const std::vector<float> x = random_walk(3, 5000);
  std::vector<float> a(5000), b(5000), want_a(5000), want_b(5000);
  const float* in[] = {x.data(), x.data()};
  float* out[] = {a.data(), b.data()};
  // The second job stops at 4000 although its buffer holds 5000, so only its first 4000 values are
  // compared.
  const int32_t periods[] = {14, 30}, ratios[] = {3, 2}, counts[] = {5000, 4000};
  ASSERT_EQ(kestravane_high_pass_many(2, in, periods, counts, out, 0), KESTRAVANE_OK);
  HighPass(x.data(), 14, 5000, want_a.data());
  HighPass(x.data(), 30, 4000, want_b.data());
  EXPECT_TRUE(same_series(a, want_a));
  EXPECT_TRUE(same_series(b.data(), want_b.data(), 4000));
  ASSERT_EQ(kestravane_oscillator_many(2, in, periods, ratios, counts, out, 0), KESTRAVANE_OK);
  Kestravane(x.data(), 14, 3, 5000, want_a.data());
  Kestravane(x.data(), 30, 2, 4000, want_b.data());
  EXPECT_TRUE(same_series(a, want_a));
  EXPECT_TRUE(same_series(b.data(), want_b.data(), 4000));
}

// Eight callers at once, each with threads of its own, sharing inputs (the
// ThreadSanitizer build runs this too).
TEST(SeriesMany, ConcurrentCallersGetTheirOwnResults) {
  const auto inputs = test_inputs();
  const std::vector<Job> jobs = mixed_jobs(60, 5, inputs.size());
  std::vector<std::thread> callers;
  // The index is captured by value because the loop goes on changing it. Inputs and jobs are
  // captured by reference and only read; each check_many call builds its own outputs.
  for (int c = 0; c < 8; ++c)
    callers.emplace_back([&, c] {
      const Kernels& kernels = *series::kernels_for(series::best_instruction_set());
      check_many(kernels, c % 2 ? Filter::oscillator : Filter::high_pass, jobs, inputs, 3);
    });
  // The callers refer to this function's locals, so all must finish before it returns.
  for (std::thread& t : callers) t.join();
}

// Pages that fault on any access (PROT_NONE) or on any write (PROT_READ).
class Pages {
 public:
  Pages(size_t floats, int protection) {
    // Rounds up to whole pages and never to zero, a length mmap refuses. With 4096-byte pages, 300
    // floats (1200 bytes) take one page and 1024 floats take two.
    size_ = ((floats * sizeof(float)) / page() + 1) * page();
    map_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(map_, MAP_FAILED);
    // The fill has to come before mprotect, since afterwards these writes would fault themselves.
    for (size_t i = 0; i < floats; ++i) data()[i] = 1.0f + static_cast<float>(i % 7);
    EXPECT_EQ(mprotect(map_, size_, protection), 0);
  }
  ~Pages() { munmap(map_, size_); }
  float* data() const { return static_cast<float*>(map_); }

 private:
  static size_t page() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
  void* map_;
  size_t size_;
};

TEST(SeriesMany, ErrorsAreFoundBeforeAnythingIsWritten) {
  // Every output is read-only: a single write would fault.
  Pages input(300, PROT_READ), output_a(300, PROT_READ), output_b(300, PROT_READ);
  const float* inputs[] = {input.data(), input.data()};
  float* outputs[] = {output_a.data(), output_b.data()};
  // Job 0 is valid and only job 1 is wrong, so a function that ran each job as it checked it would
  // write to output_a and fault.
  float* null_output[] = {output_a.data(), nullptr};
  const float* null_input[] = {nullptr, input.data()};
  const int32_t periods[] = {10, 20}, ratios[] = {2, 3}, counts[] = {300, 300};
  // The settings serve as the periods of both filters. The oscillator's ratios stay valid in all
  // these cases, and null ratios are tried separately below.
  struct Case {
    const char* checks;
    int32_t jobs;
    const float* const* inputs;
    const int32_t* settings;
    const int32_t* counts;
    float* const* outputs;
    int32_t threads;
  };
  const Case cases[] = {
      {"negative jobs", -1, inputs, periods, counts, outputs, 1},
      {"negative threads", 2, inputs, periods, counts, outputs, -1},
      {"null inputs", 2, nullptr, periods, counts, outputs, 1},
      {"null settings", 2, inputs, nullptr, counts, outputs, 1},
      {"null counts", 2, inputs, periods, nullptr, outputs, 1},
      {"null outputs", 2, inputs, periods, counts, nullptr, 1},
      {"a null input with values", 2, null_input, periods, counts, outputs, 1},
      {"a null output with values", 2, inputs, periods, counts, null_output, 1},
  };
  for (const Kernels* kernels : runnable_kernels()) {
    for (const Case& c : cases) {
      EXPECT_EQ(series::high_pass_many(*kernels, c.jobs, c.inputs, c.settings, c.counts, c.outputs, c.threads),
                KESTRAVANE_INVALID) << c.checks;
      EXPECT_EQ(series::oscillator_many(*kernels, c.jobs, c.inputs, c.settings, ratios, c.counts,
                                        c.outputs, c.threads),
                KESTRAVANE_INVALID) << c.checks;
    }
    EXPECT_EQ(series::oscillator_many(*kernels, 2, inputs, periods, nullptr, counts, outputs, 1),
              KESTRAVANE_INVALID) << "null ratios";
    // No jobs: the arrays need not exist.
    EXPECT_EQ(series::high_pass_many(*kernels, 0, nullptr, nullptr, nullptr, nullptr, 0), KESTRAVANE_OK);
  }
}

TEST(SeriesMany, AJobWithNoValuesTouchesNothing) {
  Pages untouchable(16, PROT_NONE);
  const std::vector<float> x = random_walk(4, 500);
  std::vector<float> y(500), want(500);
  // Job 0 points at pages where even a read faults, and job 2 has null pointers. Job 1 between
  // them is real and must still come out right.
  for (int32_t empty_count : {0, -1}) {
    const float* inputs[] = {untouchable.data(), x.data(), nullptr};
    float* outputs[] = {untouchable.data(), y.data(), nullptr};
    const int32_t periods[] = {10, 10, 10}, ratios[] = {3, 3, 3}, counts[] = {empty_count, 500, 0};
    for (const Kernels* kernels : runnable_kernels()) {
      ASSERT_EQ(series::oscillator_many(*kernels, 3, inputs, periods, ratios, counts, outputs, 2), KESTRAVANE_OK);
      Kestravane(x.data(), 10, 3, 500, want.data());
      EXPECT_TRUE(same_series(y, want));
      ASSERT_EQ(series::high_pass_many(*kernels, 3, inputs, periods, counts, outputs, 2), KESTRAVANE_OK);
      HighPass(x.data(), 10, 500, want.data());
      EXPECT_TRUE(same_series(y, want));
    }
  }
}

// Every bar of a stream against the export over the series so far.
TEST(SeriesStreams, EveryBarIsTheExportOverThePrefix) {
  std::vector<float> x = random_walk(21, 100000);
  // Large enough for the longest prefix; each export call below overwrites it from the start.
  std::vector<float> want(x.size());
  struct Setting {
    int32_t first, second;
  };
  for (Setting s : {Setting{10, 4}, Setting{3, 2}, Setting{0, 3}, Setting{-5, 2}, Setting{7, 1},
                    Setting{2147483647, 2}}) {
    SCOPED_TRACE(testing::Message() << "settings " << s.first << ", " << s.second);
    kestravane_high_pass_stream hp;
    kestravane_oscillator_stream osc;
    // A stream must be started with its settings before its first bar.
    kestravane_high_pass_start(&hp, s.first);
    kestravane_oscillator_start(&osc, s.first, s.second);
    std::vector<float> hp_out, osc_out;
    for (size_t k = 0; k < x.size(); ++k) {
      hp_out.push_back(kestravane_high_pass_next(&hp, x[k]));
      osc_out.push_back(kestravane_oscillator_next(&osc, x[k]));
      // Every bar up to 300, then a sample.
      if (k > 300 && k % 9973 != 0 && k + 1 != x.size()) continue;
      // Each check runs the export over the whole prefix, so checking all 100000 bars would take
      // quadratic time. After bar 300 only the multiples of 9973 and the last bar get here.
      const auto n = static_cast<int32_t>(k + 1);
      Kestravane(x.data(), s.first, s.second, n, want.data());
      // Before 100 bars are in, each new bar changes the divisor, so earlier outputs no longer
      // match the export and only the newest is compared. After that the check below covers bars
      // 99 to k, which is k - 98 values: one at k = 99.
      ASSERT_TRUE(same(osc_out[k], want[k])) << "oscillator bar " << k << ": " << describe(osc_out[k])
                                             << ", want " << describe(want[k]);
      // From bar 99 on the values are final: every one so far is the export's.
      if (k >= 99) ASSERT_TRUE(same_series(osc_out.data() + 99, want.data() + 99, k - 98)) << "bar " << k;
      // A high-pass value depends on no later bar, so the whole prefix can be compared at any k.
      HighPass(x.data(), s.first, n, want.data());
      ASSERT_TRUE(same_series(hp_out.data(), want.data(), k + 1)) << "high-pass to bar " << k;
    }
  }
}

// extend over runs of bars of every length that matters to the oscillator
// (through bar 100 and past it), in place and not, against next bar by bar.
TEST(SeriesStreams, ExtendIsNextOverEachRun) {
  const std::vector<float> x = random_walk(23, 1000);
  // With 99 the second run crosses bar 100, with 100 the first run ends exactly there, and with
  // 101 it passes it. 997 leaves a last run of 3 bars.
  for (int32_t run : {1, 3, 99, 100, 101, 997}) {
    SCOPED_TRACE(testing::Message() << "runs of " << run);
    kestravane_high_pass_stream hp, hp_each;
    kestravane_oscillator_stream osc, osc_each;
    kestravane_high_pass_start(&hp, 10);
    kestravane_high_pass_start(&hp_each, 10);
    kestravane_oscillator_start(&osc, 10, 4);
    kestravane_oscillator_start(&osc_each, 10, 4);
    // The oscillator's buffer starts as a copy of the input because it is extended in place, while
    // the high-pass writes to a separate buffer.
    std::vector<float> hp_out(x.size(), kSentinel), osc_out = x, hp_want, osc_want;
    for (float v : x) {
      hp_want.push_back(kestravane_high_pass_next(&hp_each, v));
      osc_want.push_back(kestravane_oscillator_next(&osc_each, v));
    }
    for (size_t at = 0; at < x.size(); at += static_cast<size_t>(run)) {
      const auto n = static_cast<int32_t>(std::min(x.size() - at, static_cast<size_t>(run)));
      kestravane_high_pass_extend(&hp, x.data() + at, n, hp_out.data() + at);
      kestravane_oscillator_extend(&osc, osc_out.data() + at, n, osc_out.data() + at);
    }
    // An empty run must accept null pointers and leave the state alone, which the next bar
    // compared below would reveal.
    kestravane_high_pass_extend(&hp, nullptr, 0, nullptr);
    kestravane_oscillator_extend(&osc, nullptr, -1, nullptr);
    EXPECT_TRUE(same_series(hp_out, hp_want));
    EXPECT_TRUE(same_series(osc_out, osc_want));
    // The states are the same too: the next bar agrees.
    EXPECT_EQ(bits(kestravane_high_pass_next(&hp, 1.5f)), bits(kestravane_high_pass_next(&hp_each, 1.5f)));
    EXPECT_EQ(bits(kestravane_oscillator_next(&osc, 1.5f)), bits(kestravane_oscillator_next(&osc_each, 1.5f)));
  }
}

TEST(SeriesStreams, HeadIsTheExportsFirstValuesAsTheySettle) {
  const std::vector<float> x = random_walk(22, 150);
  for (int32_t bars : {0, 1, 50, 99, 100, 150}) {
    kestravane_oscillator_stream s;
    kestravane_oscillator_start(&s, 10, 4);
    // The returned values are dropped: each was scaled by the divisor of its own moment, whereas
    // head gives the early bars by the divisor as it now stands.
    for (int32_t k = 0; k < bars; ++k) kestravane_oscillator_next(&s, x[static_cast<size_t>(k)]);
    // Head fills at most 100 values, so slot 101 leaves room to see a write past the end even when
    // all 100 are given.
    std::vector<float> head(101, kSentinel), want(150, kSentinel);
    const int32_t n = kestravane_oscillator_head(&s, head.data());
    EXPECT_EQ(n, bars < 100 ? bars : 100);
    // The export sees only the bars fed so far. After 50 bars head must give its 50 values and
    // leave head[50] alone; after 150 it gives the first 100 of 150.
    Kestravane(x.data(), 10, 4, bars, want.data());
    EXPECT_TRUE(same_series(head.data(), want.data(), static_cast<size_t>(n))) << bars << " bars";
    EXPECT_EQ(bits(head[static_cast<size_t>(n)]), bits(kSentinel)) << "written past n after " << bars;
  }
}

}  // namespace
}  // namespace kestravane::test
