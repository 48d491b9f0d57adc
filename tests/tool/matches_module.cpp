// Checks that the tool's output is what the module gives, bit for bit: reads
// the tool's CSV (its last two columns are the input value and the result,
// both shortest round-trip decimals), runs the same export on the same
// values directly, and compares the bit patterns.
//
//   matches_module highpass PERIOD FILE
//   matches_module oscillator SHORT_PERIOD RATIO FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kestravane.h"

int main(int argc, char** argv) {
  const bool oscillator = argc == 5 && std::strcmp(argv[1], "oscillator") == 0;
  if (!oscillator && !(argc == 4 && std::strcmp(argv[1], "highpass") == 0)) {
    std::fprintf(stderr, "usage: matches_module highpass PERIOD FILE | oscillator SHORT RATIO FILE\n");
    return 2;
  }
  std::ifstream in(argv[argc - 1]);
  std::string line;
  std::getline(in, line);  // the header
  std::vector<float> input, result;
  while (std::getline(in, line)) {
    const size_t last = line.rfind(',');
    const size_t before = line.rfind(',', last - 1);
    const size_t begin = before == std::string::npos ? 0 : before + 1;
    input.push_back(std::strtof(line.substr(begin, last - begin).c_str(), nullptr));
    result.push_back(std::strtof(line.substr(last + 1).c_str(), nullptr));
  }
  const auto count = static_cast<int32_t>(input.size());
  std::vector<float> direct(input.size());
  if (oscillator)
    Kestravane(input.data(), std::atoi(argv[2]), std::atoi(argv[3]), count, direct.data());
  else
    HighPass(input.data(), std::atoi(argv[2]), count, direct.data());
  int mismatches = 0;
  for (size_t i = 0; i < input.size(); ++i)
    if (std::memcmp(&direct[i], &result[i], sizeof(float)) != 0 && ++mismatches <= 5) {
      uint32_t a, b;
      std::memcpy(&a, &result[i], 4);
      std::memcpy(&b, &direct[i], 4);
      std::fprintf(stderr, "row %zu: tool 0x%08x, module 0x%08x\n", i + 1, a, b);
    }
  std::printf("%zu rows, %d differ\n", input.size(), mismatches);
  return mismatches != 0 || input.empty();
}
