// The rest of an input read on several threads, once the run is steady (one
// series, its first results final, nothing held; see Pipeline::steady) or
// keyed (--by, not reversed; see Pipeline::keyed):
//
//   one thread        reads the input and cuts it into chunks of whole
//                     records (RecordEnds) of at most about 256 KiB and
//                     32,768 lines (less for a sweep), with the line each
//                     starts on
//   every thread      reads chunks (a reader per chunk, as the run's reader
//                     reads) into their rows' texts and values, and with
//                     --by looks up each row's key in a table the threads
//                     share (SharedKeyTable); runs a setting's stream over
//                     the next chunk in order (each setting's on one thread
//                     at a time, a sweep's side by side), or with --by steps
//                     each row of the next chunk through its series, in
//                     order, on one thread at a time; formats chunks whose
//                     results are known; writes each chunk's output in order
//
// With --by, a row that must wait (its series' first oscillator results are
// not final, or a row before it waits) goes into the pipeline's queue, as on
// one thread, and the rows whose turn comes are put in the output of the
// chunk being stepped, after its rows before that one (formatted then);
// the rows after the last that waits are formatted in parallel. So a chunk
// never waits for another's keys, and any number of keys can be waiting:
// the queue's memory grows with the keys (about 100 rows each, when they
// are interleaved), as on one thread, and not with the chunks in flight.
//
// The output is byte for byte the one-thread run's: the same rows' texts,
// the same results in the same order, formatted by the same functions. At
// most 24 chunks are between reading and writing, so memory does not grow
// with the input. An error is the one the one-thread run gives:
// a chunk's reader starts at the chunk's own line, and the rows before the
// bad one are written as they would be. From a pipe or a terminal, a chunk
// is cut as soon as a read ends with a whole record, and the chunks read are
// written before the next read waits, so that a live feed's rows come out
// as they come in.
#ifndef KESTRAVANE_CLI_PARALLEL_INPUT_H
#define KESTRAVANE_CLI_PARALLEL_INPUT_H

#include <cstdint>
#include <string>
#include <string_view>

#include "output_file.h"
#include "pipeline.h"
#include "reader.h"

namespace kestravane::tool {

// Reads the rest of `fd` (after `pending`, which starts at a record's start)
// as `reader` would, through `pipeline`'s streams, into `out`. False on an
// error: `error` says what (empty for a failed write: out.error() says it),
// `line` is the line it is on.
bool read_in_parallel(int fd, std::string_view pending, const SeriesReader& reader, Pipeline& pipeline,
                      OutputFile& out, int threads, std::string& error, uint64_t& line);

}  // namespace kestravane::tool

#endif
