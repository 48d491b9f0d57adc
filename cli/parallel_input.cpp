#include "parallel_input.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>
#endif

#include <sys/stat.h>

#include "record_ends.h"
#include "row_text.h"
#include "threads.h"

namespace kestravane::tool {
namespace {

constexpr size_t chunk_bytes = size_t{1} << 20;

enum State : int { empty, filled, parsing, parsed, resulted, formatting, formatted };

struct Chunk {
  std::atomic<int> state{empty};
  uint64_t number = 0;      // in the input's order
  std::string input;        // whole records
  uint64_t first_line = 0;  // the line the first starts on
  bool last = false;        // the input's end follows
  // Read: each row's text up to its results, where it ends, its value.
  std::string text;
  std::vector<size_t> text_end;
  std::vector<float> values;
  std::vector<uint8_t> missing;
  std::string error;  // the reader's, if it failed; the rows before are read
  uint64_t error_line = 0;
  // The results, `settings` per row, then the rows formatted.
  std::vector<float> results;
  std::string output;
};

class ChunkRows : public RowSink {
 public:
  ChunkRows(Chunk& chunk, size_t width) : chunk_(chunk), width_(width) {}
  bool columns(const Columns&) override { return true; }
  bool row(const Row& row) override {
    if (row.fields.size() > width_) {
      error_ = too_many_fields(row.fields.size(), width_);
      return false;
    }
    Table::row_text(row, width_, chunk_.text);
    chunk_.text_end.push_back(chunk_.text.size());
    chunk_.values.push_back(row.value);
    chunk_.missing.push_back(row.missing);
    return true;
  }
  const std::string& error() const { return error_; }

 private:
  Chunk& chunk_;
  size_t width_;
  std::string error_;
};

// Whether reads from fd end where a writer's writes do (a pipe, a terminal,
// a socket) rather than where the reader asks (a regular file).
bool is_stream(int fd) {
  struct stat s;
  return fstat(fd, &s) != 0 || !S_ISREG(s.st_mode);
}

void pause_briefly(int& idle) {
  if (++idle < 64) return;
#ifdef _WIN32
  Sleep(idle < 256 ? 0 : 1);
#else
  if (idle < 256) {
    sched_yield();
  } else {
    const timespec wait{0, 50 * 1000};
    nanosleep(&wait, nullptr);
  }
#endif
}

struct ParallelRun {
  int fd;
  const SeriesReader& reader;
  std::vector<SeriesStream>& streams;
  OutputFile& out;
  size_t settings;
  size_t width;       // the header's columns
  bool stream_input;  // a pipe, a terminal: cut at each read's end
  std::vector<std::unique_ptr<Chunk>> slots{};
  std::atomic<uint64_t> oldest{0};  // the oldest chunk not written
  std::atomic<bool> done{false};
  std::atomic<int> started{0};
  std::string pending{};
  uint64_t next_line = 0;
  std::string error{};
  uint64_t error_line = 0;
  bool ok = true;

  Chunk& slot(uint64_t n) { return *slots[n % slots.size()]; }

  static void parse(ParallelRun& run, Chunk& c) {
    c.text.clear();
    c.text_end.clear();
    c.values.clear();
    c.missing.clear();
    c.error.clear();
    ChunkRows rows(c, run.width);
    SeriesReader reader(run.reader, rows, c.first_line);
    if (!reader.feed(c.input) || (c.last && !reader.finish())) {
      c.error = reader.error().empty() ? "line " + std::to_string(reader.line()) + ": " + rows.error() : reader.error();
      c.error_line = reader.line();
    }
  }

  static void format(ParallelRun& run, Chunk& c) {
    const size_t n = c.values.size(), r = run.settings;
    c.output.resize(c.text.size() + n * (r * (number_room + 1) + 1));
    char* p = c.output.data();
    size_t begin = 0;
    for (size_t i = 0; i < n; ++i) {
      const size_t size = c.text_end[i] - begin;
      std::memcpy(p, c.text.data() + begin, size);
      p = put_results(p + size, c.missing[i] ? nullptr : &c.results[i * r], r);
      begin = c.text_end[i];
    }
    c.output.resize(static_cast<size_t>(p - c.output.data()));
  }

  // Reads or formats one chunk that waits for it, the oldest first; false if
  // none does.
  bool help() {
    const uint64_t first = oldest.load(std::memory_order_acquire);
    for (uint64_t n = first; n < first + slots.size(); ++n) {
      Chunk& c = slot(n);
      int s = c.state.load(std::memory_order_acquire);
      if (s == filled && c.state.compare_exchange_strong(s, parsing, std::memory_order_acq_rel)) {
        parse(*this, c);
        c.state.store(parsed, std::memory_order_release);
        return true;
      }
      if (s == resulted && c.state.compare_exchange_strong(s, formatting, std::memory_order_acq_rel)) {
        format(*this, c);
        c.state.store(formatted, std::memory_order_release);
        return true;
      }
    }
    return false;
  }

  // Whether a read would not wait.
  bool readable() const {
#ifdef _WIN32
    return true;
#else
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) != 0;
#endif
  }

  // Reads into `pending`; false at the input's end. Sets `error` on failure.
  bool read_more(bool& failed) {
    const size_t at = pending.size();
    pending.resize(at + chunk_bytes);
    ssize_t n;
    do n = ::read(fd, pending.data() + at, chunk_bytes);
    while (n < 0 && errno == EINTR);
    pending.resize(at + static_cast<size_t>(n < 0 ? 0 : n));
    if (n < 0) {
      error = std::string("cannot read: ") + std::strerror(errno);
      failed = true;
      return false;
    }
    return n > 0;
  }

  // Chunk n: the first `size` bytes read, of `lines` lines.
  void fill(uint64_t n, size_t size, uint64_t lines, bool last) {
    Chunk& c = slot(n);
    c.number = n;
    c.input.assign(pending, 0, size);
    pending.erase(0, size);
    c.first_line = next_line;
    c.last = last;
    next_line += lines;
    c.state.store(filled, std::memory_order_release);
  }

  void coordinate() {
    const RecordEnds ends(reader.delimiter());
    size_t uncut_size = SIZE_MAX;  // the size of `pending` when it last held no record end
    uint64_t filled_up_to = 0, resulted_up_to = 0, written_up_to = 0;
    bool end_of_input = false, failed = false;
    int idle = 0;
    while (ok && (!end_of_input || written_up_to < filled_up_to)) {
      bool progress = false;
      // Fill: a chunk of whole records from what is read, else read more.
      if (!end_of_input && filled_up_to - written_up_to < slots.size()) {
        bool made = false;
        const bool worth_a_cut = pending.size() >= chunk_bytes || (stream_input && !pending.empty());
        if (worth_a_cut && pending.size() != uncut_size) {
          uint64_t lines = 0;
          const size_t cut = ends.cut(pending, lines);
          // A record longer than a reader takes is its reader's error.
          const bool too_long = cut == 0 && pending.size() > SeriesReader::max_record + chunk_bytes;
          if (cut > 0 || too_long) {
            fill(filled_up_to++, too_long ? pending.size() : cut, lines, false);
            made = true;
          } else {
            uncut_size = pending.size();  // no record ends in it: wait for more
          }
        }
        const bool in_flight = written_up_to < filled_up_to;
        if (!made && (!in_flight || !stream_input || readable())) {
          if (!read_more(failed)) {
            end_of_input = true;
            if (!failed && !pending.empty()) fill(filled_up_to++, pending.size(), 0, true);
          }
          if (failed) {
            ok = false;
            break;
          }
          made = true;
        }
        progress = progress || made;
      }
      // The recursion, in order.
      if (resulted_up_to < filled_up_to) {
        Chunk& c = slot(resulted_up_to);
        if (c.state.load(std::memory_order_acquire) == parsed) {
          const size_t n = c.values.size(), r = settings;
          c.results.resize(n * r);
          for (size_t i = 0; i < n; ++i)
            if (!c.missing[i])
              for (size_t j = 0; j < r; ++j) c.results[i * r + j] = streams[j].next(c.values[i]);
          c.state.store(resulted, std::memory_order_release);
          ++resulted_up_to;
          progress = true;
        }
      }
      // The output, in order.
      if (written_up_to < resulted_up_to) {
        Chunk& c = slot(written_up_to);
        if (c.state.load(std::memory_order_acquire) == formatted) {
          if (!out.write_all(c.output)) {
            ok = false;
            break;
          }
          if (!c.error.empty()) {
            error = c.error;
            error_line = c.error_line;
            ok = false;
            break;
          }
          c.state.store(empty, std::memory_order_release);
          ++written_up_to;
          oldest.store(written_up_to, std::memory_order_release);
          progress = true;
        }
      }
      if (!progress && !help()) pause_briefly(idle);
      else idle = 0;
    }
    done.store(true, std::memory_order_release);
  }

  static void work(void* context) {
    ParallelRun& run = *static_cast<ParallelRun*>(context);
    if (run.started.fetch_add(1, std::memory_order_acq_rel) == 0) return run.coordinate();
    int idle = 0;
    while (!run.done.load(std::memory_order_acquire)) {
      if (run.help()) idle = 0;
      else pause_briefly(idle);
    }
  }
};

}  // namespace

bool read_in_parallel(int fd, std::string_view pending, const SeriesReader& reader, Pipeline& pipeline,
                      OutputFile& out, int threads, std::string& error, uint64_t& line) {
  ParallelRun run{fd,
                  reader,
                  *pipeline.steady_streams(),
                  out,
                  pipeline.steady_streams()->size(),
                  pipeline.input_columns().names.size(),
                  is_stream(fd)};
  // Enough chunks for every thread to have one to read and one to format;
  // at most 64 MiB of them with their texts and output.
  const size_t in_flight = std::min<size_t>(2 * static_cast<size_t>(threads) + 2, 12);
  for (size_t i = 0; i < in_flight; ++i) run.slots.push_back(std::make_unique<Chunk>());
  run.pending.assign(pending);
  run.next_line = reader.line();
  series::run_on_threads(threads, &ParallelRun::work, &run);
  if (run.ok) return true;
  error = run.error;
  line = run.error_line;
  return false;
}

}  // namespace kestravane::tool
