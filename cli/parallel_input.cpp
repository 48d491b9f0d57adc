#include "parallel_input.h"

#include <algorithm>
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

// A chunk's input: 256 KiB, less for a sweep, whose output per input byte
// is larger, so that a chunk's buffers (its input, its rows' texts, their
// results and its output) stay near 1 MiB whatever the settings. Chunks
// this small pass from stage to stage quickly enough for every thread to
// have one while at most 32 are in flight.
size_t chunk_bytes_for(size_t settings) {
  return std::max<size_t>(size_t{1} << 14, (size_t{1} << 18) / std::max<size_t>(settings, 1));
}

// And at most 2^15 lines (fewer for a sweep), so that a file of short rows
// (a value a line: 2 bytes, against 15 for a date and a price) does not
// make chunks of 130,000 rows, whose values, results and output would be
// some 4 MiB each.
uint64_t chunk_lines_for(size_t settings) {
  return std::max<uint64_t>(uint64_t{1} << 10, (uint64_t{1} << 15) / std::max<size_t>(settings, 1));
}

// Bytes read from the input: a buffer that grows without writing its new
// bytes (the read fills them) and hands on its tail without copying its
// head.
class Bytes {
 public:
  char* end() { return data_.get() + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_.get(), size_}; }
  // Room for n more bytes at end(), then how many were put there. The
  // buffers pass from chunk to chunk and are refilled with about as much
  // each time, so a buffer grows to what is asked (in 64 KiB steps, and by
  // half what it holds at least, for one that is appended to), never to
  // twice its capacity: doubling would double the memory of every chunk in
  // flight.
  void reserve_more(size_t n) {
    if (capacity_ - size_ >= n) return;
    constexpr size_t step = size_t{1} << 16;
    capacity_ = (std::max(size_ + n, size_ + size_ / 2) + step - 1) / step * step;
    std::unique_ptr<char[]> more(new char[capacity_]);
    if (size_) std::memcpy(more.get(), data_.get(), size_);
    data_ = std::move(more);
  }
  void grew(size_t n) { size_ += n; }
  void clear() { size_ = 0; }
  size_t room() const { return capacity_ - size_; }
  // Keeps the first n bytes; the rest become `tail`'s.
  void split(size_t n, Bytes& tail) {
    tail.size_ = 0;
    tail.reserve_more(size_ - n);
    if (size_ > n) std::memcpy(tail.data_.get(), data_.get() + n, size_ - n);
    tail.size_ = size_ - n;
    size_ = n;
  }
  void swap(Bytes& other) {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

enum State : int { empty, filled, parsing, parsed, resulted, formatting, formatted, writing };

struct Chunk {
  std::atomic<int> state{empty};
  std::atomic<uint64_t> number{0};  // in the input's order
  Bytes input;              // whole records
  uint64_t first_line = 0;  // the line the first starts on
  bool last = false;        // the input's end follows
  // Read: each row's text up to its results, where it ends, its value.
  std::string text;
  std::vector<uint32_t> text_end;  // (a chunk's text is far below 4 GiB)
  std::vector<float> values;
  std::vector<uint8_t> missing;
  std::vector<float> gathered;  // the values of the rows that have one, where some have none
  std::vector<uint32_t> keys;  // with --by, the number of each row's series' key
  std::string error;  // the reader's, if it failed; the rows before are read
  uint64_t error_line = 0;
  // The results of the rows that have a value. Of one series, setting by
  // setting (so that each setting's stream writes a block of its own, and
  // threads running different settings share no cache line but at the
  // blocks' ends); with --by, row by row, a row's side by side, from row
  // format_from on (the rows before are in the output already). The
  // settings whose results are in; then the rows formatted.
  std::vector<float> results;
  std::atomic<size_t> settings_done{0};
  size_t format_from = 0;
  Bytes output;
};

// The rows' end of a chunk's output, for the rows a --by run writes as
// their turn comes (Pipeline::step_waiting); it grows as they need.
class ChunkOutput : public RowOutput {
 public:
  explicit ChunkOutput(Bytes& bytes) : bytes_(bytes) { make_room(0); }
  ~ChunkOutput() override { bytes_.grew(static_cast<size_t>(next_ - bytes_.end())); }

 protected:
  char* make_room(size_t n) override {
    if (next_) bytes_.grew(static_cast<size_t>(next_ - bytes_.end()));
    bytes_.reserve_more(std::max<size_t>(n, size_t{1} << 16));
    next_ = bytes_.end();
    end_ = next_ + bytes_.room();
    return next_;
  }

 private:
  Bytes& bytes_;
};

class ChunkRows : public RowSink {
 public:
  // With --by, each row's key is looked up in `keys` through `pipeline`.
  ChunkRows(Chunk& chunk, size_t width, const Pipeline* pipeline, SharedKeyTable* keys)
      : chunk_(chunk), width_(width), pipeline_(pipeline), keys_(keys) {}
  bool columns(const Columns&) override { return true; }
  bool row(const Row& row) override {
    if (row.fields.size() > width_) {
      error_ = too_many_fields(row.fields.size(), width_);
      return false;
    }
    Table::row_text(row, width_, chunk_.text);
    chunk_.text_end.push_back(static_cast<uint32_t>(chunk_.text.size()));
    chunk_.values.push_back(row.value);
    chunk_.missing.push_back(row.missing);
    if (keys_) chunk_.keys.push_back(keys_->find_or_add(pipeline_->series_key(row.fields, joined_)));
    return true;
  }
  const std::string& error() const { return error_; }

 private:
  Chunk& chunk_;
  size_t width_;
  const Pipeline* pipeline_;
  SharedKeyTable* keys_;
  std::string joined_;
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

// A setting's stream and the next chunk it runs over; one thread at a time
// takes it.
struct StreamTurn {
  std::atomic<bool> taken{false};
  uint64_t next = 0;
};

struct ParallelRun {
  int fd;
  const SeriesReader& reader;
  Pipeline& pipeline;
  std::vector<SeriesStream>* streams;  // one series' streams; null with --by
  OutputFile& out;
  size_t settings;
  size_t width;       // the header's columns
  size_t chunk_bytes;    // the input a chunk takes
  uint64_t chunk_lines;  // and its lines
  bool stream_input;  // a pipe, a terminal: cut at each read's end
  std::vector<std::unique_ptr<Chunk>> slots{};
  std::atomic<uint64_t> oldest{0};  // the oldest chunk not written
  std::atomic<bool> stopped{false}; // a write failed, or a chunk's reader did
  std::atomic<int> workers{0};      // threads started besides the coordinator
  std::atomic<bool> done{false};
  std::atomic<int> started{0};
  Bytes pending{};
  uint64_t next_line = 0;
  std::string error{};
  uint64_t error_line = 0;
  std::unique_ptr<StreamTurn[]> turns{new StreamTurn[settings]};  // with --by, the first is the pipeline's
  SharedKeyTable keys{};  // with --by
  std::string chunk_error{};  // a chunk's reader's, set by the thread that writes it
  uint64_t chunk_error_line = 0;
  bool ok = true;

  Chunk& slot(uint64_t n) { return *slots[n % slots.size()]; }

  static void parse(ParallelRun& run, Chunk& c) {
    // A row's text is at most its record's bytes, but for a quote or two
    // where a field must be quoted (a key holding a lone CR): reserved
    // once, where the string's own growth would double it.
    c.text.clear();
    c.text.reserve(c.input.size() + c.input.size() / 8);
    c.text_end.clear();
    c.values.clear();
    c.missing.clear();
    c.keys.clear();
    c.error.clear();
    c.output.clear();
    c.format_from = 0;
    ChunkRows rows(c, run.width, &run.pipeline, run.streams ? nullptr : &run.keys);
    SeriesReader reader(run.reader, rows, c.first_line);
    if (!reader.feed(c.input.view()) || (c.last && !reader.finish())) {
      c.error = reader.error().empty() ? "line " + std::to_string(reader.line()) + ": " + rows.error() : reader.error();
      c.error_line = reader.line();
    }
    c.gathered.clear();
    if (!run.streams) {
      c.results.resize(c.values.size() * run.settings);
      return;
    }
    const bool gather = std::find(c.missing.begin(), c.missing.end(), uint8_t{1}) != c.missing.end();
    if (gather)
      for (size_t i = 0; i < c.values.size(); ++i)
        if (!c.missing[i]) c.gathered.push_back(c.values[i]);
    c.results.resize((gather ? c.gathered.size() : c.values.size()) * run.settings);
    c.settings_done.store(0, std::memory_order_relaxed);
  }

  // Rows from..to of chunk c, appended to its output: the results from the
  // first of c.results on, setting by setting for one series, row by row
  // with --by.
  static void format(ParallelRun& run, Chunk& c, size_t from, size_t to) {
    const size_t r = run.settings;
    const size_t begin_text = from ? c.text_end[from - 1] : 0;
    // Room for the most a row's results can take; only what is written is
    // touched, so only that is memory.
    c.output.reserve_more((to ? c.text_end[to - 1] : 0) - begin_text + (to - from) * (r * (number_room + 1) + 1));
    char* const start = c.output.end();
    char* p = start;
    size_t begin = begin_text;
    const size_t valued = c.results.size() / r;
    const size_t setting_step = run.streams ? valued : 1, row_step = run.streams ? 1 : r;
    float row[64];  // a row's results, side by side, where there are several
    std::vector<float> more(r > 64 ? r : 0);
    float* const side_by_side = r > 64 ? more.data() : row;
    for (size_t i = from, k = 0; i < to; ++i) {
      const size_t size = c.text_end[i] - begin;
      std::memcpy(p, c.text.data() + begin, size);
      const float* results = nullptr;
      if (!c.missing[i]) {
        if (r == 1 || !run.streams) {
          results = &c.results[k * row_step];
        } else {
          for (size_t j = 0; j < r; ++j) side_by_side[j] = c.results[j * setting_step + k];
          results = side_by_side;
        }
        ++k;
      }
      p = put_results(p + size, results, r);
      begin = c.text_end[i];
    }
    c.output.grew(static_cast<size_t>(p - start));
  }

  // With --by, steps the rows of the next chunk in order, once it is read,
  // through the pipeline's series, on whichever thread finds it. The rows
  // after the last one that waits (all of them, if none does) are left to
  // be formatted in parallel; the rows before a row that waits are
  // formatted here, so that they come before the rows the pipeline then
  // writes as their turn comes. False if no chunk was ready.
  bool run_keyed() {
    StreamTurn& turn = turns[0];
    if (turn.taken.load(std::memory_order_relaxed) || turn.taken.exchange(true, std::memory_order_acquire))
      return false;
    const uint64_t n = turn.next;
    Chunk& c = slot(n);
    const bool ready = c.number.load(std::memory_order_acquire) == n && c.state.load(std::memory_order_acquire) == parsed;
    if (ready) {
      const ReadRows rows{c.text,        c.text_end.data(), c.values.data(), c.missing.data(),
                          c.keys.data(), &keys,             c.values.size()};
      size_t i = 0;
      for (;;) {
        const size_t waits = pipeline.step_ready(rows, i, c.results.data());
        if (waits == rows.size) break;
        format(*this, c, i, waits);
        bool wrote;  // (always: a chunk's output grows to take what is written)
        ChunkOutput output(c.output);
        i = pipeline.step_waiting(rows, waits, output, wrote);
      }
      c.format_from = i;
      turn.next = n + 1;
      c.state.store(resulted, std::memory_order_release);
    }
    turn.taken.store(false, std::memory_order_release);
    return ready;
  }

  // Runs a setting's stream over the next chunk it has not run over, once
  // that chunk is read, on whichever thread finds it: each stream runs over
  // the chunks in order, and the streams of a sweep side by side. The
  // stream that finishes a chunk's results last passes it on to be
  // formatted. False if no stream had a chunk to run over.
  bool run_streams() {
    bool ran = false;
    for (size_t j = 0; j < settings; ++j) {
      StreamTurn& turn = turns[j];
      if (turn.taken.load(std::memory_order_relaxed) || turn.taken.exchange(true, std::memory_order_acquire)) continue;
      const uint64_t n = turn.next;
      Chunk& c = slot(n);
      // Chunk n's number is put in its slot once the slot's chunk before is
      // written, so a state read after it is chunk n's.
      if (c.number.load(std::memory_order_acquire) == n && c.state.load(std::memory_order_acquire) == parsed) {
        const size_t count = c.results.size() / settings;
        (*streams)[j].extend(c.gathered.empty() ? c.values.data() : c.gathered.data(), static_cast<int32_t>(count),
                          c.results.data() + j * count);
        turn.next = n + 1;
        if (c.settings_done.fetch_add(1, std::memory_order_acq_rel) + 1 == settings)
          c.state.store(resulted, std::memory_order_release);
        ran = true;
      }
      turn.taken.store(false, std::memory_order_release);
    }
    return ran;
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
        format(*this, c, c.format_from, c.values.size());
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
    pending.reserve_more(chunk_bytes);
    ssize_t n;
    do n = ::read(fd, pending.end(), chunk_bytes);
    while (n < 0 && errno == EINTR);
    if (n > 0) pending.grew(static_cast<size_t>(n));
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
    c.input.swap(pending);
    c.input.split(size, pending);
    c.first_line = next_line;
    c.last = last;
    next_line += lines;
    c.number.store(n, std::memory_order_release);
    c.state.store(filled, std::memory_order_release);
  }

  void coordinate() {
    const RecordEnds ends(reader.delimiter());
    size_t uncut_size = SIZE_MAX;  // the size of `pending` when it last held no record end
    uint64_t filled_up_to = 0;
    bool end_of_input = false, failed = false;
    int idle = 0;
    while (ok && !stopped.load(std::memory_order_acquire) &&
           (!end_of_input || oldest.load(std::memory_order_acquire) < filled_up_to)) {
      const uint64_t written_up_to = oldest.load(std::memory_order_acquire);
      bool progress = false;
      // Fill: a chunk of whole records from what is read, else read more.
      if (!end_of_input && filled_up_to - written_up_to < slots.size()) {
        bool made = false;
        const bool worth_a_cut = pending.size() >= chunk_bytes || (stream_input && !pending.empty());
        if (worth_a_cut && pending.size() != uncut_size) {
          // The records that end in the first chunk_bytes (all of them
          // where none does): the rest of the first read, handed on from
          // the single thread, is some 1 MiB, whose records would else be
          // one chunk that one thread parses and formats while the others
          // wait.
          uint64_t lines = 0;
          size_t cut = ends.cut(pending.view().substr(0, chunk_bytes), lines);
          if (cut == 0 && pending.size() > chunk_bytes) cut = ends.cut(pending.view(), lines = 0);
          // Too many lines: cut again in proportion, until few enough (or
          // a shorter cut would hold no record).
          while (lines > chunk_lines) {
            uint64_t fewer = 0;
            const auto in_proportion = static_cast<size_t>(uint64_t{cut} * chunk_lines / lines);
            const size_t shorter = ends.cut(pending.view().substr(0, in_proportion), fewer);
            if (shorter == 0) break;
            cut = shorter;
            lines = fewer;
          }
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
      if (streams ? run_streams() : run_keyed()) progress = true;
      // The output, in order: by the other threads, so that this one's
      // reading does not wait on writes, or here if none runs.
      if (workers.load(std::memory_order_acquire) == 0 && write_next()) progress = true;
      if (stopped.load(std::memory_order_acquire)) break;
      if (!progress && !help()) pause_briefly(idle);
      else idle = 0;
    }
    done.store(true, std::memory_order_release);
  }

  // Writes the oldest chunk not written, if it is formatted and no other
  // thread has taken it, with the formatted chunks that follow it, up to
  // about write_bytes in all, in one write (a new file's writes cost much
  // per call); false if the oldest is not ready. Chunks are taken in order:
  // the next is written only once `oldest` has moved on past these.
  static constexpr size_t write_bytes = size_t{1} << 20;
  static constexpr size_t max_written_together = 16;

  // Takes chunk n to write, if it is formatted and still in its slot.
  bool take_to_write(uint64_t n) {
    Chunk& c = slot(n);
    int s = formatted;
    if (!c.state.compare_exchange_strong(s, writing, std::memory_order_acq_rel)) return false;
    // `oldest` may have moved on since it was read (another thread wrote
    // chunk n) and the slot been filled again: a later chunk, which waits
    // for its turn.
    if (c.number.load(std::memory_order_acquire) != n) {
      c.state.store(formatted, std::memory_order_release);
      return false;
    }
    return true;
  }

  bool write_next() {
    const uint64_t n = oldest.load(std::memory_order_acquire);
    if (!take_to_write(n)) return false;
    std::string_view blocks[max_written_together];
    size_t taken = 0, bytes = 0;
    // Past a chunk whose reader failed nothing is written: its rows before
    // the error are the output's last.
    do {
      blocks[taken] = slot(n + taken).output.view();
      bytes += blocks[taken].size();
      ++taken;
    } while (taken < max_written_together && taken < slots.size() && bytes < write_bytes &&
             slot(n + taken - 1).error.empty() && take_to_write(n + taken));
    if (!out.write_all(std::span<const std::string_view>(blocks, taken))) {
      stopped.store(true, std::memory_order_release);
      return true;
    }
    const Chunk& last = slot(n + taken - 1);
    if (!last.error.empty()) {
      chunk_error = last.error;
      chunk_error_line = last.error_line;
      stopped.store(true, std::memory_order_release);
      return true;
    }
    for (size_t i = 0; i < taken; ++i) slot(n + i).state.store(empty, std::memory_order_release);
    oldest.store(n + taken, std::memory_order_release);
    return true;
  }

  static void work(void* context) {
    ParallelRun& run = *static_cast<ParallelRun*>(context);
    if (run.started.fetch_add(1, std::memory_order_acq_rel) == 0) return run.coordinate();
    run.workers.fetch_add(1, std::memory_order_acq_rel);
    int idle = 0;
    while (!run.done.load(std::memory_order_acquire) && !run.stopped.load(std::memory_order_acquire)) {
      if (run.write_next() || (run.streams ? run.run_streams() : run.run_keyed()) || run.help()) idle = 0;
      else pause_briefly(idle);
    }
  }
};

}  // namespace

bool read_in_parallel(int fd, std::string_view pending, const SeriesReader& reader, Pipeline& pipeline,
                      OutputFile& out, int threads, std::string& error, uint64_t& line) {
  ParallelRun run{fd,
                  reader,
                  pipeline,
                  pipeline.steady_streams(),
                  out,
                  pipeline.settings(),
                  pipeline.input_columns().names.size(),
                  chunk_bytes_for(pipeline.settings()),
                  chunk_lines_for(pipeline.settings()),
                  is_stream(fd)};
  // Enough chunks for every thread to have one to read and one to format;
  // at most 24, of about 2 MiB each in all their buffers (a chunk's input,
  // its rows' texts, values and results, its output), so that the tool
  // stays within 64 MiB: 14 threads run as fast with 24 as with 32.
  const size_t in_flight = std::min<size_t>(2 * static_cast<size_t>(threads) + 2, 24);
  for (size_t i = 0; i < in_flight; ++i) run.slots.push_back(std::make_unique<Chunk>());
  run.pending.reserve_more(pending.size());
  std::memcpy(run.pending.end(), pending.data(), pending.size());
  run.pending.grew(pending.size());
  run.next_line = reader.line();
  series::run_on_threads(threads, &ParallelRun::work, &run);
  if (run.ok && !run.stopped.load()) return true;
  error = run.chunk_error.empty() ? run.error : run.chunk_error;
  line = run.chunk_error.empty() ? run.error_line : run.chunk_error_line;
  return false;
}

}  // namespace kestravane::tool
