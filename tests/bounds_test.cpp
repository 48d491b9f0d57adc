// Memory bounds: each array is mapped so that the elements an export may not
// touch lie on inaccessible pages (guarded.h). Any stray read or write faults
// and kills the test. The accessible span is placed once against the guard
// page below it and once against the guard page above it.
#include <gtest/gtest.h>

#include <vector>

#include "guarded.h"
#include "kestravane.h"
#include "series.h"

namespace kestravane::test {
namespace {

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
