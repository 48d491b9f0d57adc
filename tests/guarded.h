// Series whose forbidden elements lie on inaccessible pages, so that any
// access to them faults.
#ifndef KESTRAVANE_TESTS_GUARDED_H
#define KESTRAVANE_TESTS_GUARDED_H

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestravane::test {

// Reserves a block of pages with no access rights, then opens only the middle pages that hold the
// allowed elements, which leaves a guard page on either side. Unless those elements fill whole
// pages, only one of their ends can touch its guard, and Placement picks which. Callers keep using
// the series' own indices through data() and fill().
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
    // Shifted back by lo so that data_[lo] is the first open float. With 4096-byte pages, count
    // 100 and first 6, the span is 376 bytes; against_upper_guard starts it 3720 bytes into the
    // middle page, and data_[100] faults.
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

}  // namespace kestravane::test

#endif
