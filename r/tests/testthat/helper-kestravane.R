# The project's shared test data, which the project's test command passes
# through the environment: the settings table (KESTRAVANE_SETTINGS_CASES),
# the corpus (KESTRAVANE_CORPUS) and the kestravane tool (KESTRAVANE_TOOL).
# Outside the project's tests they are skipped, unless
# KESTRAVANE_TESTS_REQUIRE_DATA is set, as the project's test command sets it.
test_data <- function(variable) {
  path <- Sys.getenv(variable)
  if (nzchar(path) && file.exists(path)) return(path)
  if (nzchar(Sys.getenv("KESTRAVANE_TESTS_REQUIRE_DATA")))
    stop(variable, " does not name a file: '", path, "'")
  skip(paste(variable, "is not set"))
}

# A double vector's values rounded to single precision, and their bit
# patterns as raw bytes (R's integers cannot hold 0x80000000, -0.0).
as_float <- function(x) readBin(writeBin(as.double(x), raw(), size = 4), "double", size = 4,
                                n = length(x))
float_bytes <- function(x) writeBin(as.double(x), raw(), size = 4)

# How got differs from want (a vector of single-precision values), or ""
# when it holds single-precision values exactly, with want's bits: NaN is
# compared as NaN and NA as NA.
float_difference <- function(got, want) {
  got <- as.vector(got)
  want <- as.vector(want)
  if (length(got) != length(want)) return(sprintf("length %d, want %d", length(got), length(want)))
  if (!identical(is.na(got), is.na(want)))
    return(sprintf("NA or NaN at %d differs", which(is.na(got) != is.na(want))[1]))
  kept <- !is.na(want)
  if (!identical(writeBin(got[kept], raw()), writeBin(as_float(got[kept]), raw())))
    return("a value is not of single precision")
  differ <- colSums(matrix(float_bytes(got[kept]) != float_bytes(want[kept]), 4)) > 0
  if (any(differ)) {
    at <- which(kept)[which(differ)[1]]
    return(sprintf("%d values differ, first at %d: %s, want %s", sum(differ), at,
                   format(got[at], digits = 9), format(want[at], digits = 9)))
  }
  ""
}

# Every pair (got, want) of the lists holds the same floats; failures are
# listed by name.
expect_same_floats <- function(got, want, labels = names(got)) {
  if (!is.list(got)) {
    got <- list(got)
    want <- list(want)
  }
  differences <- mapply(float_difference, got, want)
  bad <- differences != ""
  expect_identical(paste(labels[bad], differences[bad], sep = ": "), character(0))
}

# A random walk of single-precision prices.
walk <- function(n, seed = 1) {
  set.seed(seed)
  as_float(100 + cumsum(stats::rnorm(n)))
}

# The shared corpus: a list of calls (filter, first, second, input, output).
read_corpus <- function(path) {
  con <- file(path, "rb")
  on.exit(close(con))
  stopifnot(identical(readChar(con, 8L, useBytes = TRUE), "KVCORPUS"))
  int <- function(k = 1L) readBin(con, "integer", n = k, size = 4, endian = "little")
  lapply(seq_len(int()), function(i) {
    head <- int(5L)
    n <- head[5]
    list(filter = if (head[1] == 1L) "high_pass" else "oscillator", first = head[2], second = head[3],
         input = readBin(con, "double", n = n, size = 4, endian = "little"),
         output = readBin(con, "double", n = n, size = 4, endian = "little"))
  })
}

# Whether a call's settings are ones the package takes (the corpus also has
# settings that only the module's C interface accepts).
valid_settings <- function(call) {
  if (call$filter == "high_pass") return(call$first >= 1L)
  call$first >= 1L && call$second >= 1L && as.double(call$first) * call$second <= 2147483647
}
