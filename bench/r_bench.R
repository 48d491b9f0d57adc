# The R package's speed, as ratios within one run:
#   - high_pass on a 10^6-value double vector against the C call on the same
#     values (bench/r_baseline.c: rounding to single precision, then
#     HighPass);
#   - high_pass and oscillator on 1,000-column matrices (a year, ten years
#     and 10^4 bars of each) against TTR::EMA called on each column.
# The calls compared are run in turn, round after round, so that a busy
# machine slows each alike; the figures are medians over the rounds.
#   usage: Rscript r_bench.R one|all BASELINE_SO [ROUNDS]
# "one" gives the one-thread figures (run it pinned to one CPU), "all" the
# matrices on every processor the process may use.
arguments <- commandArgs(trailingOnly = TRUE)
suppressPackageStartupMessages({
  library(kestravane)
  library(TTR)
})
mode <- arguments[1]
dyn.load(arguments[2])
rounds <- if (length(arguments) > 2) as.integer(arguments[3]) else 25L
threads <- if (mode == "all") 0L else 1L

# Milliseconds per call, the median over the rounds of each of the calls.
compare <- function(calls, rounds) {
  for (f in calls) f()
  times <- matrix(0, rounds, length(calls), dimnames = list(NULL, names(calls)))
  for (i in seq_len(rounds))
    for (k in seq_along(calls)) {
      t <- Sys.time()
      calls[[k]]()
      times[i, k] <- 1e3 * as.double(Sys.time() - t, units = "secs")
    }
  apply(times, 2, stats::median)
}

set.seed(1)
if (mode == "one") {
  x <- 100 + cumsum(rnorm(1e6))
  t <- compare(list(package = function() high_pass(x, 20, threads = 1),
                    c = function() .Call("baseline_high_pass", x, 20L)), 4L * rounds)
  cat(sprintf("high_pass on 10^6 doubles: %.2f ms; the C call (rounding, HighPass): %.2f ms; ratio %.2f (at most 1.5 asked)\n",
              t[["package"]], t[["c"]], t[["package"]] / t[["c"]]))
}
for (rows in c(252L, 2520L, 10000L)) {
  m <- matrix(100 + cumsum(rnorm(rows * 1000)), rows)
  t <- compare(list(high_pass = function() high_pass(m, 20, threads = threads),
                    oscillator = function() oscillator(m, 10, 4, threads = threads),
                    ema = function() for (j in seq_len(ncol(m))) EMA(m[, j], 20)),
               if (rows > 2520L) rounds else 4L * rounds)
  cat(sprintf("%s, %d x 1,000: high_pass %.1f ms, oscillator %.1f ms, TTR::EMA per column %.1f ms; EMA / high_pass %.1f, EMA / oscillator %.1f (at least 5 asked)\n",
              if (threads == 1L) "one thread" else sprintf("all %d processors", parallel::detectCores()),
              rows, t[["high_pass"]], t[["oscillator"]], t[["ema"]], t[["ema"]] / t[["high_pass"]],
              t[["ema"]] / t[["oscillator"]]))
}
