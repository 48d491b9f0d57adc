/* The shared corpus: a binary file of calls with the native build's outputs,
 * little-endian.
 *
 *   "KVCORPUS" (8 bytes), uint32 call count, then per call:
 *   uint32 export (1 HighPass, 2 Kestravane), int32 first setting (period or
 *   short period), int32 second setting (ratio; 0 for HighPass), int32 count,
 *   uint32 n = max(count, 0), n floats of input, n floats of expected output.
 *
 * A host's outputs: "KVOUTPUT", uint32 call count, then per call uint32 n and
 * n floats. */
#ifndef KESTRAVANE_CORPUS_FORMAT_H
#define KESTRAVANE_CORPUS_FORMAT_H

#define KESTRAVANE_CORPUS_MAGIC "KVCORPUS"
#define KESTRAVANE_OUTPUT_MAGIC "KVOUTPUT"
#define KESTRAVANE_CALL_HIGH_PASS 1u
#define KESTRAVANE_CALL_OSCILLATOR 2u

#endif
