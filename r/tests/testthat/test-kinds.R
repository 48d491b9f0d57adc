# What goes in comes out: the kind of object, its index and its names, with
# each column's values those of the column filtered alone.

x <- walk(250)
m <- cbind(AAA = x, BBB = walk(250, 2), CCC = walk(250, 3))
rownames(m) <- sprintf("r%d", seq_len(250))
per_column <- function(f, ...) lapply(seq_len(ncol(m)), function(j) f(m[, j], ...))
dates <- as.Date("2024-01-01") + 0:249

test_that("vectors, ts, matrices and data frames come back as they went in", {
  named <- stats::setNames(x, sprintf("d%d", seq_along(x)))
  y <- high_pass(named, 20)
  expect_identical(names(y), names(named))
  expect_same_floats(unname(y), high_pass(x, 20))

  series <- stats::ts(x, start = c(2020, 3), frequency = 12)
  y <- oscillator(series, 10, 4)
  expect_s3_class(y, "ts")
  expect_identical(stats::tsp(y), stats::tsp(series))

  y <- high_pass(m, 20)
  expect_identical(dimnames(y), dimnames(m))
  expect_same_floats(lapply(seq_len(3), function(j) y[, j]), per_column(high_pass, 20))

  frame <- data.frame(a = m[, 1], b = as.integer(round(m[, 2])), row.names = rownames(m))
  y <- oscillator(frame, 10, 4)
  expect_s3_class(y, "data.frame")
  expect_identical(names(y), c("a", "b"))
  expect_identical(row.names(y), rownames(m))
  expect_same_floats(list(y$a, y$b), list(oscillator(m[, 1], 10, 4), oscillator(round(m[, 2]), 10, 4)))
})

test_that("zoo and xts objects keep their index, time zone and column names", {
  skip_if_not_installed("xts")
  z <- zoo::zoo(m, dates)
  y <- high_pass(z, 20)
  expect_s3_class(y, "zoo")
  expect_identical(zoo::index(y), dates)
  expect_identical(colnames(y), colnames(m))
  expect_same_floats(zoo::coredata(y)[, 2], high_pass(m[, 2], 20))
  univariate <- high_pass(zoo::zoo(x, dates), 20)
  expect_identical(zoo::index(univariate), dates)
  expect_null(dim(univariate))

  times <- as.POSIXct("2024-03-01 09:30", tz = "America/New_York") + 60 * (0:249)
  prices <- xts::xts(m, order.by = times)
  xts::xtsAttributes(prices) <- list(source = "test")
  y <- oscillator(prices, 10, 4)
  expect_s3_class(y, "xts")
  expect_identical(zoo::index(y), zoo::index(prices))
  expect_identical(xts::tzone(y), "America/New_York")
  expect_identical(colnames(y), colnames(m))
  expect_identical(xts::xtsAttributes(y), list(source = "test"))
  expect_same_floats(lapply(1:3, function(j) as.numeric(y[, j])), per_column(oscillator, 10, 4))
  # A one-column xts, as quantmod's Cl() gives, with integer prices.
  close <- xts::xts(matrix(as.integer(round(x)), dimnames = list(NULL, "AAPL.Close")), dates)
  y <- high_pass(close, 20)
  expect_identical(colnames(y), "AAPL.Close")
  expect_same_floats(as.numeric(y), high_pass(round(x), 20))
})

test_that("a sweep gives one column per setting, named as TTR names its columns", {
  y <- high_pass(x, c(10, 20, 40))
  expect_identical(colnames(y), c("high_pass.10", "high_pass.20", "high_pass.40"))
  expect_same_floats(lapply(1:3, function(k) y[, k]),
                     list(high_pass(x, 10), high_pass(x, 20), high_pass(x, 40)))

  y <- oscillator(x, c(8, 10, 12), 4)
  expect_identical(colnames(y), c("oscillator.8.4", "oscillator.10.4", "oscillator.12.4"))
  y <- oscillator(x, c(8, 10), c(3, 5))
  expect_identical(colnames(y), c("oscillator.8.3", "oscillator.10.5"))
  expect_same_floats(y[, 2], oscillator(x, 10, 5))
  expect_identical(colnames(oscillator(x, 10, c(3, 5))), c("oscillator.10.3", "oscillator.10.5"))

  # Several columns: each column's settings in turn, prefixed by its name.
  y <- high_pass(m, c(10, 20))
  expect_identical(colnames(y), c("AAA.high_pass.10", "AAA.high_pass.20", "BBB.high_pass.10",
                                  "BBB.high_pass.20", "CCC.high_pass.10", "CCC.high_pass.20"))
  expect_identical(rownames(y), rownames(m))
  expect_same_floats(y[, "CCC.high_pass.10"], high_pass(m[, 3], 10))
  expect_identical(colnames(high_pass(unname(m), c(10, 20)))[3], "V2.high_pass.10")
  frame <- high_pass(as.data.frame(m), c(10, 20))
  expect_s3_class(frame, "data.frame")
  expect_identical(names(frame), colnames(y))

  expect_s3_class(high_pass(stats::ts(x, frequency = 4), c(10, 20)), "mts")
  skip_if_not_installed("xts")
  prices <- xts::xts(x, dates)
  y <- high_pass(prices, c(10, 20))
  expect_s3_class(y, "xts")
  expect_identical(zoo::index(y), zoo::index(prices))
  expect_identical(colnames(y), c("high_pass.10", "high_pass.20"))
})

test_that("doubles are rounded once to single precision, and integers are converted", {
  # 1 + 2^-24 is halfway between two floats and rounds to even (1); 1 + 3 *
  # 2^-24 rounds up; 2^24 + 1 is not a float.
  tie <- c(1, 1 + 2^-24, 1 + 3 * 2^-24, 2^24 + 1, 5, 7, 3)
  expect_same_floats(high_pass(tie, 2), high_pass(as_float(tie), 2))
  expect_identical(as_float(tie)[2:4], c(1, 1 + 2^-22, 2^24))
  expect_same_floats(high_pass(seq_len(50), 5), high_pass(as.double(seq_len(50)), 5))
})

test_that("leading NAs are left out; missing = 'skip' leaves every NA out", {
  lagged <- c(NA, NaN, NA, x[-(1:3)])
  y <- high_pass(lagged, 10)
  expect_identical(is.na(y[1:3]), rep(TRUE, 3))
  expect_same_floats(y[-(1:3)], high_pass(x[-(1:3)], 10))

  gappy <- x
  gappy[c(1, 50, 51, 120, 250)] <- NA
  y <- oscillator(gappy, 10, 4, missing = "skip")
  expect_identical(which(is.na(y)), c(1L, 50L, 51L, 120L, 250L))
  expect_same_floats(y[!is.na(gappy)], oscillator(x[!is.na(gappy)], 10, 4))
  # Propagated, the NA at 50 makes the rest NaN.
  y <- oscillator(gappy, 10, 4)
  expect_true(is.na(y[1]) && !is.nan(y[1]) && all(is.nan(y[50:250])))

  # NA alone is logical in R; it is still a series of missing values.
  expect_identical(high_pass(c(NA, NA, NA), 3), rep(NA_real_, 3))
  expect_identical(high_pass(data.frame(a = c(NA, NA), b = c(1, 2)), 3)$a, rep(NA_real_, 2))

  # Column by column in a matrix (the many-functions' path), as alone (a
  # stream's).
  mm <- cbind(a = c(NA, NA, x[-(1:2)]), b = x, c = gappy)
  expect_same_floats(list(high_pass(mm, 7)[, "a"], oscillator(mm, 10, 4, missing = "skip")[, "c"],
                          oscillator(mm, c(10, 12), 4, missing = "skip")[, "c.oscillator.10.4"]),
                     list(high_pass(mm[, "a"], 7), oscillator(gappy, 10, 4, missing = "skip"),
                          oscillator(gappy, 10, 4, missing = "skip")))
})

test_that("missing = 'skip' gives what the kestravane tool gives with --missing skip", {
  tool <- test_data("KESTRAVANE_TOOL")
  gappy <- x
  gappy[c(2, 3, 40, 99, 100, 101, 180, 250)] <- NA
  csv <- tempfile(fileext = ".csv")
  on.exit(unlink(csv))
  writeLines(c("Date,Close", sprintf("%s,%s", dates,
                                     ifelse(is.na(gappy), "", formatC(gappy, digits = 9, format = "g")))),
             csv)
  for (filter in list(list("highpass", "--period", "17", function(v) high_pass(v, 17, missing = "skip")),
                      list("oscillator", "--short-period", "7", "--ratio", "5",
                           function(v) oscillator(v, 7, 5, missing = "skip")))) {
    arguments <- unlist(filter[-length(filter)])
    out <- system2(tool, c(arguments, "--missing", "skip", csv), stdout = TRUE, stderr = FALSE)
    # The input's columns come back as read (a value with blanks around it
    # quoted); the result is last.
    table <- utils::read.csv(text = out, colClasses = c("character", "character", "numeric"))
    expect_identical(table$Date, as.character(dates))
    # The tool writes the shortest decimal that reads back to each float.
    expect_same_floats(filter[[length(filter)]](gappy), as_float(table[[3]]))
  }
})

test_that("the number of threads does not change a bit, nor the size of the result", {
  # 2,000 x 300 doubles: a result large enough to be given huge pages.
  many <- matrix(walk(2000 * 300), 2000)
  one <- high_pass(many, 13, threads = 1)
  expect_identical(writeBin(as.vector(high_pass(many, 13, threads = 0)), raw()),
                   writeBin(as.vector(one), raw()))
  expect_identical(writeBin(as.vector(high_pass(many, 13, threads = 3)), raw()),
                   writeBin(as.vector(one), raw()))
  columns <- c(1, 2, 150, 300)
  expect_same_floats(lapply(columns, function(j) one[, j]), lapply(columns, function(j) high_pass(many[, j], 13)))
  saved <- options(kestravane.threads = 2)
  on.exit(options(saved))
  expect_identical(writeBin(as.vector(oscillator(many, 5, 3)), raw()),
                   writeBin(as.vector(oscillator(many, 5, 3, threads = 1)), raw()))
})

test_that("empty inputs give empty results of their kind", {
  expect_identical(high_pass(numeric(0), 10), numeric(0))
  expect_identical(dim(high_pass(matrix(numeric(0), 0, 3), 10)), c(0L, 3L))
  expect_identical(dim(high_pass(numeric(0), c(10, 20))), c(0L, 2L))
  expect_identical(dim(high_pass(matrix(numeric(0), 5, 0), 10)), c(5L, 0L))
  expect_identical(high_pass(data.frame(), 10), data.frame())
  expect_identical(high_pass(data.frame(a = numeric(0)), 10), data.frame(a = numeric(0)))
  expect_identical(high_pass(c(1, 2, 3), 10), c(0, 0, 0))
  expect_identical(high_pass(rep(NA_real_, 4), 10), rep(NA_real_, 4))
  expect_identical(oscillator(NA_real_, 10, 4, missing = "skip"), NA_real_)
})
