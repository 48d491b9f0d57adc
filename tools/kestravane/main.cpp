// kestravane: runs the Kestravane module over a series of prices.
//
//   kestravane highpass --period N [FILE]
//   kestravane oscillator --short-period N --ratio R [FILE]
//
// The module is loaded at run time by name and its exports looked up, as an
// indicator host does. Exit status: 0 on success, 2 for a usage or input
// error, 3 when the module cannot be loaded.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
// The Windows runtime spells this function with an underscore and has no name for descriptor 0;
// with these two macros run() needs no platform branch.
#define isatty _isatty
#define STDIN_FILENO 0
#else
#include <unistd.h>
#endif

#include "chart.h"
#include "module.h"
#include "output.h"
#include "reader.h"
#include "sample.h"

#ifndef KESTRAVANE_VERSION
// Keeps the program building when the build system passes no version; the text appears in the
// --version output.
#define KESTRAVANE_VERSION "unknown"
#endif

namespace kestravane::tool {
namespace {

constexpr int usage_error = 2;
constexpr int module_error = 3;

// Returns the status it is given, so a caller can report and leave in one statement. Messages go
// to standard error and stay out of a CSV written to standard output.
int complain(const std::string& message, int status = usage_error) {
  std::fprintf(stderr, "kestravane: %s\n", message.c_str());
  return status;
}

// A setting typed by a person: a positive integer that fits in 32 bits.
bool positive_integer(const std::string& option, const std::string& text, int64_t& value,
                      std::string& error) {
  // from_chars accepts neither leading spaces nor a plus sign and stops at the first character it
  // cannot use. The end check is what refuses "10x" and "1.5", which would otherwise pass as 10
  // and 1; text too long for 64 bits comes back as an error code.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > INT32_MAX) {
    error = option + " must be a positive integer of at most 2147483647, not '" + text + "'";
    return false;
  }
  return true;
}

bool read_input(const std::string& file, const std::string& column, Series& series,
                std::string& error) {
  std::FILE* in = stdin;
  // An empty name and "-" both leave standard input selected.
  if (!file.empty() && file != "-") {
    in = std::fopen(file.c_str(), "rb");
    if (!in) {
      error = "cannot read " + file + ": " + std::strerror(errno);
      return false;
    }
  }
  SeriesReader reader(column);
  // Blocks of 1 MiB may split a line or a field anywhere, because the reader carries its state
  // from one feed to the next.
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  for (;;) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n > 0 && !reader.feed(std::string_view(buffer.data(), n))) {
      ok = false;
      break;
    }
    // A short count from fread means end of file or a read error; ferror below tells which.
    if (n < buffer.size()) break;
  }
  // Tested before finish(), so that input cut short by a read error is not taken for a complete
  // series.
  if (ok && std::ferror(in)) {
    error = "cannot read " + (in == stdin ? std::string("standard input") : file) + ": " +
            std::strerror(errno);
    if (in != stdin) std::fclose(in);
    return false;
  }
  if (in != stdin) std::fclose(in);
  // finish() closes a last line without a line end and refuses input that held no values. It is
  // skipped when feed failed, whose message is then the one reported.
  if (ok) ok = reader.finish();
  if (!ok) {
    error = (in == stdin ? std::string("standard input") : file) + ": " + reader.error();
    return false;
  }
  series = std::move(reader.series());
  return true;
}

}  // namespace

// Settings are checked and the module is loaded before any input is read, so a bad option or an
// absent module is reported without consuming standard input. Output files are opened after the
// results have been computed.
int run(int argc, char** argv) {
  CLI::App app{"Runs the Kestravane module over a series of prices and writes the result as CSV.\n"
               "Input: FILE, or standard input; one value per line, or CSV with a header\n"
               "(comma, semicolon or tab). Without input on a terminal it uses a built-in\n"
               "sample series.",
               "kestravane"};
  app.set_version_flag("--version", std::string("kestravane ") + KESTRAVANE_VERSION);
  // Exactly one subcommand must be given, so run() can treat anything that is not the oscillator
  // as the high-pass filter.
  app.require_subcommand(1);

  std::string module_path, column, output_path, svg_path, file;
  bool use_sample = false;
  // Held as text rather than integers, so that positive_integer decides what is accepted and words
  // the error.
  std::string period_text, short_text, ratio_text;

  // Both subcommands bind their options to the same variables. One of them is parsed per run, so
  // the values cannot collide.
  auto common = [&](CLI::App* sub) {
    sub->add_option("FILE", file, "input file; '-' or none for standard input");
    sub->add_option("--column", column, "the value column: a header name (any case) or a number from 1");
    sub->add_option("--output,-o", output_path, "write the CSV here instead of standard output");
    sub->add_option("--svg", svg_path, "also write a chart of input and result as SVG");
    sub->add_option("--module", module_path, "load this build of the module");
    sub->add_flag("--sample", use_sample, "run on the built-in sample series");
  };
  CLI::App* high_pass = app.add_subcommand("highpass", "the two-pole high-pass filter");
  high_pass->add_option("--period", period_text, "cut-off period in samples")->required();
  common(high_pass);
  CLI::App* oscillator = app.add_subcommand("oscillator", "the band oscillator");
  oscillator->add_option("--short-period", short_text, "the short filter's cut-off period")->required();
  oscillator->add_option("--ratio", ratio_text, "long period = short period x ratio")->required();
  common(oscillator);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // exit() prints the help, version or error text. It returns 0 for help and version, and the
    // library's own error codes are all folded into 2.
    const int status = app.exit(e);
    return status == 0 ? 0 : usage_error;
  }

  std::string error;
  const bool is_oscillator = oscillator->parsed();
  int64_t period = 0, short_period = 0, ratio = 0;
  if (!is_oscillator && !positive_integer("--period", period_text, period, error)) return complain(error);
  if (is_oscillator) {
    if (!positive_integer("--short-period", short_text, short_period, error) ||
        !positive_integer("--ratio", ratio_text, ratio, error))
      return complain(error);
    // Each factor is at most 2147483647, so the product fits in 64 bits and can be tested after
    // multiplying. 65536 x 32768 = 2147483648 is refused, being one too large.
    if (short_period * ratio > INT32_MAX)
      return complain("the long period " + std::to_string(short_period) + " x " + std::to_string(ratio) +
                      " = " + std::to_string(short_period * ratio) + " is above 2147483647");
  }

  Module module;
  if (!load_module(module_path, module, error)) return complain(error, module_error);

  Series series;
  // Without a file name the sample is used when standard input is a terminal. Naming "-"
  // explicitly still reads what is typed there.
  if (use_sample || (file.empty() && isatty(STDIN_FILENO))) {
    // A file name gets this far only together with --sample, since the other way in requires the
    // name to be empty.
    if (!file.empty()) return complain("--sample and an input file cannot be given together");
    series = sample_series();
    std::fprintf(stderr, "kestravane: using the built-in sample series (%zu values)\n", series.values.size());
  } else if (!read_input(file, column, series, error)) {
    return complain(error);
  }

  // The reader stops at 2147483647 values, so a series that was read keeps its count in this cast.
  const auto count = static_cast<int32_t>(series.values.size());
  std::vector<float> result(series.values.size());
  std::string title, result_name;
  if (is_oscillator) {
    // A notice on standard error; the run goes on and the exit status is unaffected.
    if (count < 100)
      std::fprintf(stderr,
                   "kestravane: warning: %d values, fewer than 100; the normaliser uses the %d available\n",
                   count, count);
    // The narrowing casts keep their values because positive_integer has limited both settings to
    // the 32-bit range. The result buffer was sized to the series beforehand.
    module.oscillator(series.values.data(), static_cast<int32_t>(short_period), static_cast<int32_t>(ratio),
                      count, result.data());
    result_name = "oscillator";
    title = "Kestravane oscillator of " + series.value_name + ": short period " + std::to_string(short_period) +
            ", ratio " + std::to_string(ratio) + " (long period " + std::to_string(short_period * ratio) +
            "), " + std::to_string(count) + " values";
  } else {
    module.high_pass(series.values.data(), static_cast<int32_t>(period), count, result.data());
    result_name = "highpass";
    title = "High-pass filter of " + series.value_name + ": period " + std::to_string(period) + ", " +
            std::to_string(count) + " values";
  }

  // Both files are complete before either is put in place.
  OutputFile table, chart;
  // An empty svg_path must not reach open(), which takes an empty path as standard output and
  // would mix the chart into the table.
  if (!table.open(output_path, error) || (!svg_path.empty() && !chart.open(svg_path, error)))
    return complain(error);
  if (!write_table(table, series, result_name, result.data()))
    return complain("cannot write " + (output_path.empty() ? std::string("standard output") : output_path));
  if (!svg_path.empty() && !chart.write(chart_svg(series, result.data(), title, result_name)))
    return complain("cannot write " + svg_path);
  // The chart goes first: if its commit fails, the table is not renamed and its destructor removes
  // the temporary file. If the table's commit fails instead, the chart is already in place.
  if ((!svg_path.empty() && !chart.commit(error)) || !table.commit(error)) return complain(error);
  return 0;
}

}  // namespace kestravane::tool

int main(int argc, char** argv) { return kestravane::tool::run(argc, argv); }
