/* A host as an indicator platform writes one: loads the module by name, finds
 * both exports by name (and on Windows checks them against ordinals 1 and
 * 2), runs every call of the corpus and writes the outputs.
 *
 *   host MODULE CORPUS OUTPUTS
 *
 * On 32-bit x86 it also checks that the stack pointer is the same before and
 * after each call, which fails when host and module disagree on the calling
 * convention. Exit status 0 on success. */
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
#include "kestravane.h"

typedef void(KESTRAVANE_CALL *high_pass_fn)(const float *, int32_t, int32_t, float *);
typedef void(KESTRAVANE_CALL *oscillator_fn)(const float *, int32_t, int32_t, int32_t, float *);

static int read_u32(FILE *f, uint32_t *v) { return fread(v, 4, 1, f) == 1; }

#if defined(__i386__)
#define STACK_POINTER(sp) __asm__ volatile("movl %%esp, %0" : "=r"(sp))
#else
#define STACK_POINTER(sp) ((sp) = 0)
#endif

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: host MODULE CORPUS OUTPUTS\n");
    return 2;
  }
#ifdef _WIN32
  HMODULE module = LoadLibraryA(argv[1]);
  if (!module) {
    fprintf(stderr, "host: cannot load %s (error %lu)\n", argv[1], (unsigned long)GetLastError());
    return 3;
  }
  high_pass_fn high_pass = (high_pass_fn)(void (*)(void))GetProcAddress(module, "HighPass");
  oscillator_fn oscillator = (oscillator_fn)(void (*)(void))GetProcAddress(module, "Kestravane");
  if (high_pass && oscillator &&
      ((void (*)(void))GetProcAddress(module, MAKEINTRESOURCEA(1)) != (void (*)(void))high_pass ||
       (void (*)(void))GetProcAddress(module, MAKEINTRESOURCEA(2)) != (void (*)(void))oscillator)) {
    fprintf(stderr, "host: ordinals 1 and 2 are not HighPass and Kestravane\n");
    return 1;
  }
#else
  void *module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    fprintf(stderr, "host: %s\n", dlerror());
    return 3;
  }
  high_pass_fn high_pass;
  oscillator_fn oscillator;
  *(void **)&high_pass = dlsym(module, "HighPass");
  *(void **)&oscillator = dlsym(module, "Kestravane");
#endif
  if (!high_pass || !oscillator) {
    fprintf(stderr, "host: %s does not export HighPass and Kestravane\n", argv[1]);
    return 3;
  }

  FILE *in = fopen(argv[2], "rb");
  FILE *out = fopen(argv[3], "wb");
  char magic[8];
  uint32_t calls, i;
  if (!in || !out || fread(magic, 8, 1, in) != 1 || memcmp(magic, KESTRAVANE_CORPUS_MAGIC, 8) != 0 ||
      !read_u32(in, &calls)) {
    fprintf(stderr, "host: cannot read the corpus %s or write %s\n", argv[2], argv[3]);
    return 2;
  }
  fwrite(KESTRAVANE_OUTPUT_MAGIC, 8, 1, out);
  fwrite(&calls, 4, 1, out);
  for (i = 0; i < calls; ++i) {
    uint32_t which, n;
    int32_t first, second, count;
    float *input, *output;
    uintptr_t before, after;
    if (!read_u32(in, &which) || !read_u32(in, (uint32_t *)&first) ||
        !read_u32(in, (uint32_t *)&second) || !read_u32(in, (uint32_t *)&count) || !read_u32(in, &n)) {
      fprintf(stderr, "host: the corpus ends inside call %u\n", (unsigned)i);
      return 2;
    }
    input = (float *)malloc(n ? n * 4u : 4u);
    output = (float *)malloc(n ? n * 4u : 4u);
    if (!input || !output || fread(input, 4, n, in) != n || fseek(in, (long)n * 4, SEEK_CUR) != 0) {
      fprintf(stderr, "host: cannot read call %u\n", (unsigned)i);
      return 2;
    }
    STACK_POINTER(before);
    if (which == KESTRAVANE_CALL_HIGH_PASS)
      high_pass(input, first, count, output);
    else
      oscillator(input, first, second, count, output);
    STACK_POINTER(after);
    if (before != after) {
      fprintf(stderr, "host: call %u moved the stack pointer by %ld bytes: the calling conventions differ\n",
              (unsigned)i, (long)(after - before));
      return 1;
    }
    fwrite(&n, 4, 1, out);
    fwrite(output, 4, n, out);
    free(input);
    free(output);
  }
  if (fclose(out) != 0) return 2;
  fclose(in);
  printf("host: ran %u calls through %s\n", (unsigned)calls, argv[1]);
  return 0;
}
