/* The shared corpus through the series library, loaded by name as a host
 * loads it: every call of the corpus once through the many-functions (all
 * high-pass calls in one call, all oscillator calls in another, on all
 * threads) and once through the streams (next on every value; for the
 * oscillator, head for the first 100). Writes both sets of outputs in the
 * corpus's output format.
 *
 *   series_host LIBRARY CORPUS MANY_OUTPUTS STREAM_OUTPUTS
 *
 * Exit status 0 on success. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "corpus_format.h"
#include "kestravane_series.h"

/* Reads the whole corpus into memory, computes each call twice through functions looked up at run
   time, and writes one output file per method. Everything is loaded first because a many-function
   takes all its jobs in a single call. Both methods read the same inputs but fill separate arrays,
   so each file can be compared with the corpus by itself. The exit status is 3 when the library or
   a function cannot be loaded, 2 for usage, file or memory errors and 1 when a many-function
   reports failure. */
typedef int(KESTRAVANE_CALL *high_pass_many_fn)(int32_t, const float *const *, const int32_t *,
                                                const int32_t *, float *const *, int32_t);
typedef int(KESTRAVANE_CALL *oscillator_many_fn)(int32_t, const float *const *, const int32_t *,
                                                 const int32_t *, const int32_t *, float *const *,
                                                 int32_t);
typedef void(KESTRAVANE_CALL *high_pass_start_fn)(kestravane_high_pass_stream *, int32_t);
typedef float(KESTRAVANE_CALL *high_pass_next_fn)(kestravane_high_pass_stream *, float);
typedef void(KESTRAVANE_CALL *oscillator_start_fn)(kestravane_oscillator_stream *, int32_t, int32_t);
typedef float(KESTRAVANE_CALL *oscillator_next_fn)(kestravane_oscillator_stream *, float);
typedef int32_t(KESTRAVANE_CALL *oscillator_head_fn)(const kestravane_oscillator_stream *, float *);

/* One corpus call with its two results. The arrays hold n floats each; count is kept apart because
   it may be negative, in which case n is 0. */
struct call {
  uint32_t which, n;
  int32_t first, second, count;
  float *input, *many, *stream;
};

static int read_u32(FILE *f, uint32_t *v) { return fread(v, 4, 1, f) == 1; }

static void *find(void *module, const char *name) {
#ifdef _WIN32
  return (void *)GetProcAddress((HMODULE)module, name);
#else
  return dlsym(module, name);
#endif
}

/* Writes the calls in corpus order, taking the many results when the flag is nonzero and the
   stream results otherwise. Returns 1 on success and 0 on failure, the reverse of an exit status. */
static int write_outputs(const char *path, const struct call *calls, uint32_t n, int many) {
  FILE *out = fopen(path, "wb");
  uint32_t i;
  if (!out) return 0;
  fwrite(KESTRAVANE_OUTPUT_MAGIC, 8, 1, out);
  fwrite(&n, 4, 1, out);
  for (i = 0; i < n; ++i) {
    fwrite(&calls[i].n, 4, 1, out);
    fwrite(many ? calls[i].many : calls[i].stream, 4, calls[i].n, out);
  }
  return fclose(out) == 0;
}

int main(int argc, char **argv) {
  void *module;
  high_pass_many_fn high_pass_many;
  oscillator_many_fn oscillator_many;
  high_pass_start_fn high_pass_start;
  high_pass_next_fn high_pass_next;
  oscillator_start_fn oscillator_start;
  oscillator_next_fn oscillator_next;
  oscillator_head_fn oscillator_head;
  FILE *in;
  char magic[8];
  uint32_t n, i, k, jobs[2] = {0, 0};
  struct call *calls;
  const float **inputs;
  float **outputs;
  int32_t *first, *second, *counts;

  if (argc != 5) {
    fprintf(stderr, "usage: series_host LIBRARY CORPUS MANY_OUTPUTS STREAM_OUTPUTS\n");
    return 2;
  }
#ifdef _WIN32
  module = (void *)LoadLibraryA(argv[1]);
#else
  module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
#endif
  if (!module) {
    fprintf(stderr, "series_host: cannot load %s\n", argv[1]);
    return 3;
  }
  *(void **)&high_pass_many = find(module, "kestravane_high_pass_many");
  *(void **)&oscillator_many = find(module, "kestravane_oscillator_many");
  *(void **)&high_pass_start = find(module, "kestravane_high_pass_start");
  *(void **)&high_pass_next = find(module, "kestravane_high_pass_next");
  *(void **)&oscillator_start = find(module, "kestravane_oscillator_start");
  *(void **)&oscillator_next = find(module, "kestravane_oscillator_next");
  *(void **)&oscillator_head = find(module, "kestravane_oscillator_head");
  /* All seven lookups are checked together before any of them is called, since a missing name
     yields a null pointer. */
  if (!high_pass_many || !oscillator_many || !high_pass_start || !high_pass_next || !oscillator_start ||
      !oscillator_next || !oscillator_head) {
    fprintf(stderr, "series_host: %s lacks a series function\n", argv[1]);
    return 3;
  }

  in = fopen(argv[2], "rb");
  if (!in || fread(magic, 8, 1, in) != 1 || memcmp(magic, KESTRAVANE_CORPUS_MAGIC, 8) != 0 ||
      !read_u32(in, &n)) {
    fprintf(stderr, "series_host: cannot read the corpus %s\n", argv[2]);
    return 2;
  }
  /* calloc may return null for a size of zero, which the check below would take for lack of
     memory. An empty corpus therefore still asks for one element. */
  calls = (struct call *)calloc(n ? n : 1, sizeof *calls);
  inputs = (const float **)calloc(n ? n : 1, sizeof *inputs);
  outputs = (float **)calloc(n ? n : 1, sizeof *outputs);
  first = (int32_t *)calloc(n ? n : 1, 4);
  second = (int32_t *)calloc(n ? n : 1, 4);
  counts = (int32_t *)calloc(n ? n : 1, 4);
  if (!calls || !inputs || !outputs || !first || !second || !counts) return 2;
  for (i = 0; i < n; ++i) {
    struct call *c = &calls[i];
    if (!read_u32(in, &c->which) || !read_u32(in, (uint32_t *)&c->first) ||
        !read_u32(in, (uint32_t *)&c->second) || !read_u32(in, (uint32_t *)&c->count) || !read_u32(in, &c->n)) {
      fprintf(stderr, "series_host: the corpus ends inside call %u\n", (unsigned)i);
      return 2;
    }
    c->input = (float *)malloc(c->n ? c->n * 4u : 4u);
    c->many = (float *)malloc(c->n ? c->n * 4u : 4u);
    c->stream = (float *)malloc(c->n ? c->n * 4u : 4u);
    /* The seek passes over the n expected floats that follow the input, so the next read starts at
       the next call's header. They are not needed here, as this program only produces outputs. */
    if (!c->input || !c->many || !c->stream || fread(c->input, 4, c->n, in) != c->n ||
        fseek(in, (long)c->n * 4, SEEK_CUR) != 0) {
      fprintf(stderr, "series_host: cannot read call %u\n", (unsigned)i);
      return 2;
    }
  }
  fclose(in);

  /* Many at once: the calls of each filter as the jobs of one call. */
  for (k = 1; k <= 2; ++k) {
    /* k serves as the export number stored in which: 1 for high-pass, 2 for oscillator. Each pass
       packs its matching calls from index 0 and reuses the same arrays. For calls of kinds 1, 2, 1
       the first pass passes calls 0 and 2 as two jobs, and the second passes call 1 as one job. */
    uint32_t m = 0;
    int status;
    for (i = 0; i < n; ++i) {
      if (calls[i].which != k) continue;
      inputs[m] = calls[i].input;
      /* The job writes straight into its call's own array, so the results are already in corpus
         order however the jobs were packed. */
      outputs[m] = calls[i].many;
      first[m] = calls[i].first;
      second[m] = calls[i].second;
      counts[m] = calls[i].count;
      ++m;
    }
    /* Kept only for the closing message; k - 1 maps the export numbers 1 and 2 to indices 0 and 1. */
    jobs[k - 1] = m;
    status = k == KESTRAVANE_CALL_HIGH_PASS
                 ? high_pass_many((int32_t)m, inputs, first, counts, outputs, 0)
                 : oscillator_many((int32_t)m, inputs, first, second, counts, outputs, 0);
    if (status != KESTRAVANE_OK) {
      fprintf(stderr, "series_host: the many-function returned %d\n", status);
      return 1;
    }
  }

  /* One bar at a time. */
  for (i = 0; i < n; ++i) {
    /* The stream lives on the stack and is started anew for each call, so no state passes from one
       series to the next. A call with n 0 starts its stream but feeds it nothing. */
    struct call *c = &calls[i];
    if (c->which == KESTRAVANE_CALL_HIGH_PASS) {
      kestravane_high_pass_stream s;
      high_pass_start(&s, c->first);
      for (k = 0; k < c->n; ++k) c->stream[k] = high_pass_next(&s, c->input[k]);
    } else {
      kestravane_oscillator_stream s;
      oscillator_start(&s, c->first, c->second);
      for (k = 0; k < c->n; ++k) c->stream[k] = oscillator_next(&s, c->input[k]);
      /* This must come after the loop: it needs the stream's state once the values have gone in,
         and the loop would otherwise overwrite the leading outputs that it puts in place. */
      oscillator_head(&s, c->stream);
    }
  }

  /* The last argument picks the result set, 1 for many and 0 for streams. If the first file fails,
     the second is not attempted. */
  if (!write_outputs(argv[3], calls, n, 1) || !write_outputs(argv[4], calls, n, 0)) {
    fprintf(stderr, "series_host: cannot write the outputs\n");
    return 2;
  }
  for (i = 0; i < n; ++i) {
    free(calls[i].input);
    free(calls[i].many);
    free(calls[i].stream);
  }
  free(calls);
  free(inputs);
  free(outputs);
  free(first);
  free(second);
  free(counts);
  printf("series_host: ran %u calls through %s (%u and %u jobs), and as streams\n", (unsigned)n, argv[1],
         (unsigned)jobs[0], (unsigned)jobs[1]);
  return 0;
}
