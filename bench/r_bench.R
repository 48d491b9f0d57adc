# The R package's speed: high_pass on a 10^6-value double vector against the
# C call on the same values (bench/r_baseline.c, rounding included), and on a
# 1,000-column matrix against TTR::EMA on each column. Medians of several
# runs; ratios within this run.
#   usage: Rscript r_bench.R one|all BASELINE_SO [REPETITIONS]
# "one" runs the one-thread figures (to be pinned to one CPU), "all" the
# matrix on every processor.
arguments <- commandArgs(trailingOnly = TRUE)
suppressPackageStartupMessages({
  library(kestravane)
  library(TTR)
})
mode <- arguments[1]
dyn.load(arguments[2])
repetitions <- if (length(arguments) > 2) as.integer(arguments[3]) else 15L

median_seconds <- function(f) {
  f()
  times <- vapply(seq_len(repetitions), function(i) {
    t <- Sys.time()
    f()
    as.double(Sys.time() - t, units = "secs")
  }, 0)
  stats::median(times)
}

set.seed(1)
m <- matrix(100 + cumsum(rnorm(1e4 * 1000)), 1e4)
if (mode == "all") {
  all_threads <- median_seconds(function() high_pass(m, 20, threads = 0))
  ema <- median_seconds(function() for (j in seq_len(ncol(m))) EMA(m[, j], 20))
  cat(sprintf("high_pass, 10^4 x 1,000 matrix, all threads: %.1f ms (%d CPUs)\n", 1e3 * all_threads,
              parallel::detectCores()))
  cat(sprintf("TTR::EMA on each of the 1,000 columns:       %.1f ms\n", 1e3 * ema))
  cat(sprintf("  EMA / high_pass: %.1f (at least 5 asked)\n", ema / all_threads))
  quit(save = "no")
}
x <- 100 + cumsum(rnorm(1e6))
package <- median_seconds(function() high_pass(x, 20, threads = 1))
c_call <- median_seconds(function() .Call("baseline_high_pass", x, 20L))
one_thread <- median_seconds(function() high_pass(m, 20, threads = 1))
ema <- median_seconds(function() for (j in seq_len(ncol(m))) EMA(m[, j], 20))
osc <- median_seconds(function() oscillator(m, 10, 4, threads = 1))

cat(sprintf("high_pass, 10^6 doubles:               %.2f ms\n", 1e3 * package))
cat(sprintf("C: round to float + HighPass:          %.2f ms\n", 1e3 * c_call))
cat(sprintf("  ratio package / C:                   %.2f (at most 1.5 asked)\n", package / c_call))
cat(sprintf("high_pass, 10^4 x 1,000 matrix:        %.1f ms\n", 1e3 * one_thread))
cat(sprintf("oscillator, 10^4 x 1,000 matrix:       %.1f ms\n", 1e3 * osc))
cat(sprintf("TTR::EMA on each of the 1,000 columns: %.1f ms\n", 1e3 * ema))
cat(sprintf("  EMA / high_pass: %.1f (at least 5 asked)\n", ema / one_thread))
