// Memory bounds: each array is mapped so that the elements an export may not
// touch lie on inaccessible pages. Any stray read or write faults and kills
// the test. The accessible span is placed once against the guard page below
// it and once against the guard page above it.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kestravane.h"
#include "series.h"

namespace kestravane::test {
namespace {

enum class Placement { against_lower_guard, against_upper_guard };

// `count` floats of which only [first, count) are accessible.
class GuardedSeries {
 public:
  GuardedSeries(int32_t count, int32_t first, Placement placement) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    const size_t lo = std::min(static_cast<size_t>(std::max(first, 0)), n);
    const size_t span = (n - lo) * sizeof(float);
    const size_t span_pages = (span + page - 1) / page;
    size_ = (span_pages + 2) * page;
    void* map = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(map, MAP_FAILED);
    map_ = static_cast<char*>(map);
    char* middle = map_ + page;
    if (span_pages) EXPECT_EQ(mprotect(middle, span_pages * page, PROT_READ | PROT_WRITE), 0);
    char* span_start = placement == Placement::against_lower_guard
                           ? middle
                           : middle + span_pages * page - span;
    data_ = reinterpret_cast<float*>(span_start) - lo;
    first_ = lo;
    count_ = n;
  }
  ~GuardedSeries() { munmap(map_, size_); }
  GuardedSeries(const GuardedSeries&) = delete;
  GuardedSeries& operator=(const GuardedSeries&) = delete;

  float* data() const { return data_; }
  void fill(const std::vector<float>& values) {
    for (size_t i = first_; i < count_; ++i) data_[i] = values[i];
  }

 private:
  char* map_ = nullptr;
  size_t size_ = 0;
  float* data_ = nullptr;
  size_t first_ = 0, count_ = 0;
};

TEST(Bounds, NoExportTouchesAnElementItMayNotTouch) {
  const std::vector<float> walk = random_walk(5, 300);
  for (Placement placement : {Placement::against_lower_guard, Placement::against_upper_guard}) {
    for (int32_t count = -2; count <= 300; ++count) {
      SCOPED_TRACE(testing::Message() << "count " << count << " placement "
                                      << static_cast<int>(placement));
      {
        // The filter reads no input below index 2, and none at all up to count 4.
        GuardedSeries input(count, count > 4 ? 2 : count, placement);
        GuardedSeries output(count, 0, placement);
        input.fill(walk);
        HighPass(input.data(), 10, count, output.data());
      }
      {
        GuardedSeries input(count, 0, placement);
        GuardedSeries output(count, 0, placement);
        input.fill(walk);
        Kestravane(input.data(), 10, 3, count, output.data());
        Kestravane(input.data(), 10, 3, count, input.data());
      }
    }
  }
}

}  // namespace
}  // namespace kestravane::test
