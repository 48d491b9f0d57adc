// kestravane: runs the Kestravane module over a series of prices.
//
//   kestravane highpass --period N [FILE]
//   kestravane oscillator --short-period N --ratio R [FILE]
//   kestravane response (--period N | --short-period N --ratio R)
//
// The libraries are loaded at run time by name and their exports looked up,
// as an indicator host does. The input is read, filtered and written in one
// pass, in memory that does not grow with it. Exit status: 0 on success, 2
// for a usage, input or output error, 3 when the module cannot be loaded;
// killed by SIGPIPE when standard output's reader goes away.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#ifdef _WIN32
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#else
// Zero adds nothing when or-ed into the flags, so one open call serves every platform.
#define O_BINARY 0
#endif

#include "chart.h"
#include "load_module.h"
#include "output_file.h"
#include "parallel_input.h"
#include "reader.h"
#include "response.h"
#include "pipeline.h"
#include "sample.h"
#include "settings.h"
#include "sweep.h"
#include "threads.h"

#ifndef KESTRAVANE_VERSION
#define KESTRAVANE_VERSION "unknown"
#endif

namespace kestravane::tool {
namespace {

constexpr int usage_error = 2;
constexpr int module_error = 3;

// Returns the exit status it is given, so a caller can report and leave in one statement, `return
// complain(...)`.
int complain(const std::string& message, int status = usage_error) {
  std::fprintf(stderr, "kestravane: %s\n", message.c_str());
  return status;
}

// What the command line fills in, shared by the three subcommands. Periods and ratios stay as text
// because they may be lists; the settings readers turn them into numbers and word the errors.
struct Options {
  std::string module_path, column, output_path, svg_path, file, missing = "error";
  std::string period_text, short_text, ratio_text;
  std::vector<std::string> by;
  int threads = 1;
  bool use_sample = false, reverse = false, grid = false;
};

// The settings as typed, by the tool's names for them.
std::string read_settings(const Options& o, FilterKind kind, Settings& settings) {
  // Reads one setting, for the response command; the two filter commands accept lists and go
  // through read_sweep. An empty result means success.
  return kind == FilterKind::oscillator
             ? read_oscillator_settings(o.short_text, o.ratio_text, "--short-period", "--ratio", settings)
             : read_high_pass_settings(o.period_text, "--period", settings);
}

// A column's name as a shell word, for a message's suggestion.
std::string shell_word(const std::string& name) {
  // An empty name does not count as plain, since unquoted it would vanish from the command; it
  // comes out as a pair of quotes.
  bool plain = !name.empty();
  for (char c : name)
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.' || c == '/');
  if (plain) return name;
  std::string quoted = "'";
  // A quote cannot be escaped inside single quotes, so each one closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Reads the input through the reader, chunk by chunk, as it arrives, passes
// the rows of each chunk on to a streamed output, and says which column it
// filters once it has chosen one. With more than one thread, once the run
// is steady (or keyed, with --by) and the reader at a record's start, the
// rest is read in parallel (parallel_input.h). On an error, `line` is the line it is on.
bool read_input(int fd, const std::string& name, SeriesReader& reader, Pipeline& pipeline, OutputFile& out,
                int threads, std::string& error, uint64_t& line) {
  std::vector<char> buffer(size_t{1} << 20);
  bool said = false;
  auto say_choice = [&] {
    if (said || reader.choice().empty()) return;
    std::fprintf(stderr, "kestravane: %s\n", reader.choice().c_str());
    said = true;
  };
  auto fed = [&](std::string_view bytes) {
    if (!reader.feed(bytes)) return false;
    if (!pipeline.flush() || !out.pass_on()) {
      error = out.error();
      return false;
    }
    return true;
  };
  for (;; say_choice()) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + name + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    std::string_view bytes(buffer.data(), static_cast<size_t>(n));
    const auto parallel = [&] { return pipeline.steady_streams() || pipeline.keyed(); };
    // Until the run is steady (its first rows looked at), 16 KiB at a time,
    // so that the rest of the first read goes in parallel too, not only
    // the reads after it (a 1 MiB read is some 80,000 rows).
    constexpr size_t piece = size_t{1} << 14;
    bool failed = false;
    while (threads > 1 && !parallel() && bytes.size() > piece && !failed) {
      failed = !fed(bytes.substr(0, piece));
      bytes.remove_prefix(piece);
    }
    if (failed) break;
    if (threads > 1 && parallel()) {
      // To a record's start line by line (a line end in quotes is none),
      // then the rest in parallel.
      while (!reader.at_record_start() && !bytes.empty()) {
        const size_t line_end = bytes.find('\n');
        if (line_end == std::string_view::npos) break;
        if (!fed(bytes.substr(0, line_end + 1))) break;
        bytes.remove_prefix(line_end + 1);
      }
      if (!reader.error().empty() || reader.sink_stopped() || !error.empty()) break;
      if (reader.at_record_start() && parallel()) {
        say_choice();
        if (read_in_parallel(fd, bytes, reader, pipeline, out, threads, error, line)) return true;
        if (!error.empty()) error = name + ": " + error;
        else error = out.error();
        return false;
      }
    }
    if (!fed(bytes)) break;
  }
  const bool ok = error.empty() && reader.error().empty() && !reader.sink_stopped() && reader.finish();
  say_choice();
  line = reader.line();
  if (ok) return true;
  if (error.empty() && !reader.error().empty()) error = name + ": " + reader.error();
  return false;
}

std::string chart_title(const Settings& f, const std::string& value_name, uint64_t values) {
  const std::string count = std::to_string(values) + (values == 1 ? " value" : " values");
  if (f.kind == FilterKind::oscillator)
    return "Kestravane oscillator of " + value_name + ": short period " + std::to_string(f.short_period) +
           ", ratio " + std::to_string(f.ratio) + " (long period " +
           std::to_string(longest_period(f)) + "), " + count;
  return "High-pass filter of " + value_name + ": period " + std::to_string(f.period) + ", " +
         count;
}

// Both outputs are complete before either is put in place, and neither is
// if one fails.
bool complete_and_commit(OutputFile& table, OutputFile* chart, std::string& error) {
  // The chain stops at the first step that fails and remembers whose error to report; both files
  // are then discarded, even the one whose own steps succeeded. `chart` is null when no chart was
  // asked for.
  OutputFile* failed = nullptr;
  if (!table.complete()) failed = &table;
  else if (chart && !chart->complete()) failed = chart;
  else if (chart && !chart->commit()) failed = chart;
  else if (!table.commit()) failed = &table;
  if (!failed) return true;
  error = failed->error();
  table.discard();
  if (chart) chart->discard();
  return false;
}

int run_response(const Options& o, const Settings& settings) {
  Module module;
  std::string error;
  if (!load_module(o.module_path, module, error)) return complain(error, module_error);
  // Measured before the outputs are opened, so a module that fails to load leaves them untouched.
  const std::vector<ResponsePoint> points = measure_response(module, settings);
  OutputFile table, chart;
  if (!table.open(o.output_path, error) || (!o.svg_path.empty() && !chart.open(o.svg_path, error)))
    return complain(error);
  std::fprintf(stderr, "kestravane: %s\n", response_method(settings).c_str());
  table.write(response_table(points));
  if (!o.svg_path.empty()) chart.write(response_svg(points, settings));
  if (!complete_and_commit(table, o.svg_path.empty() ? nullptr : &chart, error)) return complain(error);
  return 0;
}

int run_filter(const Options& o, const std::vector<Settings>& sweep) {
  // `sweep` must hold at least one setting. The first stands for all of them where only the kind
  // of filter matters, and it is the only one when a chart is drawn.
  const Settings& settings = sweep[0];
  const bool charted = !o.svg_path.empty();
  if (charted && (sweep.size() > 1 || !o.by.empty()))
    return complain("--svg charts one series with one setting: not with --by or a list of settings");
  Module module;
  std::string error;
  if (!load_module(o.module_path, module, error)) return complain(error, module_error);

  // The sample is the fallback only when no FILE was named and standard input is a terminal.
  // Naming "-" turns the fallback off, so values can be typed in by hand.
  const bool sample = o.use_sample || (o.file.empty() && isatty(STDIN_FILENO));
  if (sample && !o.file.empty()) return complain("--sample and an input file cannot be given together");
  int in = STDIN_FILENO;
  std::string input_name = "standard input";
  if (!sample && !o.file.empty() && o.file != "-") {
    input_name = o.file;
    in = open(o.file.c_str(), O_RDONLY | O_CLOEXEC | O_BINARY);
    if (in < 0) return complain("cannot read " + o.file + ": " + std::strerror(errno));
  }

  // Opened after the input, so a mistyped input name is reported before any output is touched.
  OutputFile table_file, chart_file;
  if (!table_file.open(o.output_path, error) || (charted && !chart_file.open(o.svg_path, error)))
    return complain(error);
  Chart chart;
  // Declared after the module, the files and the chart it is given, and therefore destroyed before
  // them.
  Pipeline pipeline(module, Run{sweep, o.by, o.reverse}, table_file, charted ? &chart : nullptr);

  bool ok;
  uint64_t stopped_at = 0;  // the line the reader stopped on
  if (sample) {
    std::fprintf(stderr, "kestravane: using the built-in sample series (%d values)\n", sample_size);
    ok = feed_sample(pipeline);
  } else {
    SeriesReader reader(o.column, o.missing == "skip", pipeline);
    // Refers to the variable outside this block, because a row can also be refused by
    // pipeline.finish, after the reader is gone.
    uint64_t& line = stopped_at;
    ok = read_input(in, input_name, reader, pipeline, table_file, o.threads, error, line);
    if (in != STDIN_FILENO) close(in);
    // A row the pipeline refused is an input error like the reader's.
    if (!ok && error.empty() && pipeline.error_in_row())
      error = input_name + ": line " + std::to_string(line) + ": " + pipeline.error();
    if (!ok && !error.empty()) {
      // The rows before the bad line go to standard output (to a file, they
      // are discarded with it).
      pipeline.flush();
      // What went to standard output cannot be taken back, so it is completed and the message says
      // where it stops. If nothing was written there is no partial table to warn about.
      if (table_file.is_standard_output() && table_file.wrote_anything()) {
        table_file.complete();
        error += "\nkestravane: the output is incomplete: it stops before line " + std::to_string(line) +
                 " of the input";
      }
      return complain(error);
    }
  }
  // Runs only after the whole input has been taken in; a run that stopped early keeps its own
  // failure for the tests below.
  if (ok) ok = pipeline.finish();
  if (!ok && pipeline.error_in_row()) return complain(input_name + ": line " + std::to_string(stopped_at) + ": " +
                                                      pipeline.error());
  // The pipeline's own message comes first; if it has none, the failure was in writing the table.
  if (!ok) return complain(pipeline.error().empty() ? table_file.error() : pipeline.error());
  if (pipeline.newest_first() && !o.reverse)
    std::fprintf(stderr, "kestravane: warning: %s\n", newest_first_warning(pipeline.order(), Controls{}).c_str());
  // An empty label means that no such column was noticed. The rows have been filtered as one
  // series all the same; the suggested --by is quoted for the shell, so it can be pasted even if
  // the name has spaces.
  if (!pipeline.key_column_label().empty())
    std::fprintf(stderr,
                 "kestravane: warning: column %s looks like the key of many series (its values come back "
                 "interleaved: %s); the rows are filtered as one series; --by %s filters each key's rows as "
                 "a series of its own\n",
                 pipeline.key_column_label().c_str(), pipeline.key_column_example().c_str(),
                 shell_word(pipeline.key_column_name()).c_str());
  uint64_t short_values = 0;
  // Fills short_values as well as returning the number of short series, so it has to be called
  // before the warning is put together.
  const size_t short_series = pipeline.short_series(short_values);
  if (settings.kind == FilterKind::oscillator && short_series > 0) {
    // uint64_t is a different type from one platform to another, while %llu needs exactly unsigned
    // long long. For a single series of 60 values the warning names 60 twice: the count and the
    // values the normaliser uses.
    const auto values = static_cast<unsigned long long>(short_values);
    if (o.by.empty())
      std::fprintf(stderr, "kestravane: warning: %llu values, fewer than 100; the normaliser uses the %llu available\n",
                   values, values);
    else
      std::fprintf(stderr,
                   "kestravane: warning: %zu of %zu series have fewer than 100 values (the first, %llu); each "
                   "normaliser uses the values its series has\n",
                   short_series, pipeline.series(), values);
  }
  // Written only now because the title needs the final number of values. The first result name
  // suffices: a chart is refused above for more than one setting.
  if (charted) {
    const Columns& columns = pipeline.input_columns();
    chart_file.write(chart.svg(chart_title(settings, columns.value, pipeline.values()), columns.value,
                               result_names(sweep)[0], columns.keys));
  }
  if (!complete_and_commit(table_file, charted ? &chart_file : nullptr, error)) return complain(error);
  return 0;
}

}  // namespace

int run(int argc, char** argv) {
  open_standard_descriptors();
  widen_standard_pipes();
  remove_temporaries_on_signals();

  CLI::App app{"Runs the Kestravane module over a series of prices and writes the result as CSV.\n"
               "Input: FILE, or standard input; one value per line, or CSV with a header\n"
               "(comma, semicolon or tab). Without input on a terminal it uses a built-in\n"
               "sample series. The input is read and written in one pass: files of any size.",
               "kestravane"};
  app.set_version_flag("--version", std::string("kestravane ") + KESTRAVANE_VERSION);
  app.require_subcommand(1);
  app.allow_windows_style_options(false);  // "/path" is a file, not an option

  Options o;
  o.threads = series::available_processors();
  // The settings' range, as settings.h checks it.
  const std::string range = ", 1 to " + std::to_string(INT32_MAX);
  const std::string long_range = ", and the long period at most " + std::to_string(INT32_MAX);
  auto outputs = [&](CLI::App* sub) {
    sub->add_option("--output,-o", o.output_path, "write the CSV here ('-': standard output, the default)")
        ->type_name("FILE");
    sub->add_option("--svg", o.svg_path, "also write a chart as SVG to this file")->type_name("FILE");
    sub->add_option("--module", o.module_path,
                    "load this build of the module (a bare name is looked for in the current folder, then "
                    "by the system's loader); the series library is taken from beside it")
        ->type_name("PATH");
  };
  auto common = [&](CLI::App* sub) {
    sub->add_option("FILE", o.file, "input file; '-' or none for standard input")->type_name("FILE");
    sub->add_option("--by", o.by,
                    "a key column (name or number; repeat it for a composite key): each key's rows, in the "
                    "file's order, are a series of their own, filtered with its own stream; the rows are "
                    "written in the file's order")
        ->allow_extra_args(false)  // one column per --by: the file may follow
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name("NAME|N");
    sub->add_option("--column", o.column,
                    "the value column: a header name (any case, <NAME> too) or a number from 1")
        ->type_name("NAME|N");
    sub->add_option("--missing", o.missing,
                    "rows whose value is empty or null, NA, N/A, -: 'error' (the default) stops there; "
                    "'skip' writes them as read, with empty results, and leaves them out of the series")
        ->check(CLI::IsMember({"error", "skip"}))
        ->type_name("MODE");
    outputs(sub);
    sub->add_flag("--sample", o.use_sample, "run on the built-in sample series");
    sub->add_option("--threads", o.threads,
                    "threads that read and format (default: the processors the process may use; 1: one "
                    "thread); the output is the same whatever their number")
        ->check(CLI::Range(1, 1024));
    sub->add_flag("--reverse", o.reverse,
                  "the rows run newest first: filter them oldest first (the output keeps the file's order; "
                  "the series is held in memory)");
  };
  CLI::App* high_pass = app.add_subcommand("highpass", "the two-pole high-pass filter");
  high_pass->add_option("--period", o.period_text,
                        "cut-off period in samples" + range + "; a list (10,20,40) gives one result column per period")
      ->required()
      ->type_name("INT[,INT...]");
  common(high_pass);
  CLI::App* oscillator = app.add_subcommand("oscillator", "the band oscillator");
  oscillator->add_option("--short-period", o.short_text,
                         "the short filter's cut-off period" + range + "; a list gives one result column per setting")
      ->required()
      ->type_name("INT[,INT...]");
  oscillator->add_option("--ratio", o.ratio_text,
                         "long period = short period x ratio; the ratio" + range + long_range +
                             "; lists are taken pairwise with --short-period's, a single value with each item of the "
                             "other list")
      ->required()
      ->type_name("INT[,INT...]");
  oscillator->add_flag("--grid", o.grid, "take every short period with every ratio");
  common(oscillator);
  CLI::App* response = app.add_subcommand(
      "response",
      "the gain against cycle length of the high-pass filter (--period) or of the oscillator\n"
      "(--short-period, --ratio), measured from the loaded module: its impulse response, transformed");
  auto* response_period =
      response->add_option("--period", o.period_text, "the high-pass filter's period" + range)->type_name("INT");
  auto* response_short =
      response->add_option("--short-period", o.short_text, "the oscillator's short period" + range)->type_name("INT");
  auto* response_ratio =
      response->add_option("--ratio", o.ratio_text, "the oscillator's ratio (long period = short period x ratio)" + range + long_range)->type_name("INT");
  response_period->excludes(response_short)->excludes(response_ratio);
  response_short->needs(response_ratio);
  response_ratio->needs(response_short);
  outputs(response);

  try {
    app.parse(argc, argv);
    if (response->parsed() && o.period_text.empty() && o.short_text.empty())
      throw CLI::RequiredError("--period or --short-period with --ratio");
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : usage_error;
  }

  if (o.svg_path == "-") return complain("--svg - is not allowed: the chart goes to a file, the CSV to standard output");
  const bool to_standard_output = o.output_path.empty() || o.output_path == "-";
  if (!o.svg_path.empty() && !to_standard_output && same_file(o.output_path, o.svg_path))
    return complain("--output and --svg name the same file, " + o.svg_path);

  const bool is_oscillator = oscillator->parsed() || (response->parsed() && !o.short_text.empty());
  const FilterKind kind = is_oscillator ? FilterKind::oscillator : FilterKind::high_pass;
  if (response->parsed()) {
    Settings settings;
    const std::string error = read_settings(o, kind, settings);
    if (!error.empty()) return complain(error);
    return run_response(o, settings);
  }
  std::vector<Settings> sweep;
  const std::string error = read_sweep(kind, o.period_text, o.short_text, o.ratio_text, o.grid, sweep);
  if (!error.empty()) return complain(error);
  return run_filter(o, sweep);
}

}  // namespace kestravane::tool

int main(int argc, char** argv) { return kestravane::tool::run(argc, argv); }
