/* Registers the .Call entry points, and only them: no symbol of the package
 * is found by name at run time. */
#include <R_ext/Rdynload.h>

#include "filters.h"

static const R_CallMethodDef entry_points[] = {
    {"kv_filter", (DL_FUNC)&kv_filter, 8},
    {"kv_stream_start", (DL_FUNC)&kv_stream_start, 4},
    {"kv_stream_extend", (DL_FUNC)&kv_stream_extend, 2},
    {"kv_stream_bars", (DL_FUNC)&kv_stream_bars, 1},
    {"kv_stream_head", (DL_FUNC)&kv_stream_head, 1},
    {"kv_stream_clone", (DL_FUNC)&kv_stream_clone, 1},
    {NULL, NULL, 0}};

void R_init_kestravane(DllInfo *info) {
  R_registerRoutines(info, NULL, entry_points, NULL, NULL);
  R_useDynamicSymbols(info, FALSE);
  R_forceSymbols(info, TRUE);
}
