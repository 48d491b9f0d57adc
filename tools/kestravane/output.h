// Writing results: a file that appears whole or not at all, the CSV table,
// and shortest round-trip decimals.
#ifndef KESTRAVANE_TOOL_OUTPUT_H
#define KESTRAVANE_TOOL_OUTPUT_H

#include <cstdio>
#include <string>
#include <string_view>

#include "reader.h"

namespace kestravane::tool {

// Written to a temporary file beside `path` and renamed over it by commit(),
// so a failed run leaves no half-written file. An empty path or "-" means
// standard output.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool open(const std::string& path, std::string& error);
  bool write(std::string_view bytes);
  bool commit(std::string& error);

 private:
  std::string path_, temporary_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// The shortest decimal that reads back to the same single-precision value.
std::string_view shortest(float v, char (&buffer)[32]);

// The table: a header, then per row the key (if any), the input value and the
// result, comma-separated, with fields quoted where they need it.
bool write_table(OutputFile& out, const Series& series, std::string_view result_name,
                 const float* result);

}  // namespace kestravane::tool

#endif
