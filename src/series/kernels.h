// The vector kernels: groups of series filtered side by side, one series per
// lane, for each instruction set the library is built for.
#ifndef KESTRAVANE_SERIES_KERNELS_H
#define KESTRAVANE_SERIES_KERNELS_H

#include <stdint.h>

namespace kestravane::series {

struct HighPassJob {
  const float* input;
  float* output;
  int32_t period, count;
};

struct OscillatorJob {
  const float* input;
  float* output;
  int32_t short_period, ratio, count;
};

// A group holds up to `lanes` jobs, each of at least kMinLaneCount values.
// It runs every lane to the shortest count among them, then each longer job
// on its own from its lane's state.
inline constexpr int32_t kMinLaneCount = 128;

struct Kernels {
  const char* name;
  int lanes;
  void (*high_pass)(const HighPassJob* const* group, int jobs);
  void (*oscillator)(const OscillatorJob* const* group, int jobs);
};

enum class InstructionSet { baseline, avx2, avx512 };

// The kernels for one instruction set; the baseline (SSE2 on x86, NEON on
// aarch64, plain code elsewhere) is always there. kernels_for returns null for
// a set this build lacks.
const Kernels* kernels_for(InstructionSet set);
// The best set this processor and its operating system support.
InstructionSet best_instruction_set();

}  // namespace kestravane::series

#endif
