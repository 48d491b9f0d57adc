// Checks that the tool's output is what the module gives, bit for bit: reads
// the tool's CSV (the input's columns, unquoted, then the result as a
// shortest round-trip decimal), runs the same export on the values of
// column COLUMN (from 1) directly, and compares the bit patterns.
//
//   matches_module highpass PERIOD COLUMN FILE
//   matches_module oscillator SHORT_PERIOD RATIO COLUMN FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kestravane.h"

int main(int argc, char** argv) {
  const bool oscillator = argc == 6 && std::strcmp(argv[1], "oscillator") == 0;
  if (!oscillator && !(argc == 5 && std::strcmp(argv[1], "highpass") == 0)) {
    std::fprintf(stderr, "usage: matches_module highpass PERIOD COLUMN FILE | oscillator SHORT RATIO COLUMN FILE\n");
    return 2;
  }
  const int column = std::atoi(argv[argc - 2]) - 1;
  std::ifstream in(argv[argc - 1]);
  std::string line;
  std::getline(in, line);  // the header
  std::vector<float> input, result;
  while (std::getline(in, line)) {
    size_t begin = 0;
    for (int i = 0; i < column; ++i) begin = line.find(',', begin) + 1;
    input.push_back(std::strtof(line.substr(begin, line.find(',', begin) - begin).c_str(), nullptr));
    result.push_back(std::strtof(line.substr(line.rfind(',') + 1).c_str(), nullptr));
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
