# A stream's value at each bar is the whole-series value at that bar over the
# bars so far, whichever way the bars are fed.

x <- walk(300, 4)

test_that("streams at every bar to 300 equal the whole-series call", {
  with_gaps <- x
  with_gaps[c(1, 2, 70, 150, 151)] <- NA
  for (missing in c("propagate", "skip")) {
    input <- if (missing == "skip") with_gaps else c(NA, NA, x[-(1:2)])
    streams <- list(high_pass = high_pass_stream(20, missing = missing),
                    oscillator = oscillator_stream(10, 4, missing = missing))
    wholes <- list(high_pass = function(v) high_pass(v, 20, missing = missing),
                   oscillator = function(v) oscillator(v, 10, 4, missing = missing))
    for (filter in names(streams)) {
      s <- streams[[filter]]
      got <- want <- heads <- head_wants <- finals <- list()
      for (k in seq_along(input)) {
        whole <- wholes[[filter]](input[1:k])
        got[[k]] <- s$update(input[k])
        want[[k]] <- whole[k]
        finals[[k]] <- s$final()
        if (filter == "oscillator") {
          numbers <- whole[!is.na(whole)]
          heads[[k]] <- s$head()
          head_wants[[k]] <- numbers[seq_len(min(length(numbers), 100))]
        }
      }
      labels <- sprintf("%s, missing %s, bar %d", filter, missing, seq_along(input))
      expect_same_floats(got, want, labels)
      expect_same_floats(heads, head_wants, labels[seq_along(heads)])
      fed <- sum(!is.na(input)) + if (missing == "propagate") sum(is.na(input[-(1:2)])) else 0
      expect_identical(s$bars(), as.double(fed))
      if (filter == "oscillator") {
        expect_identical(unlist(finals), cumsum(!is.na(input) | missing == "propagate" & seq_along(input) > 2) >= 100)
      }
    }
  }
})

test_that("extend in pieces, update and clone agree", {
  a <- oscillator_stream(6, 5)
  pieces <- c(a$extend(x[1:37]), a$extend(numeric(0)), a$extend(x[38:140]), a$extend(x[141:300]))
  b <- oscillator_stream(6, 5)
  one_by_one <- vapply(x, b$update, 0)
  expect_identical(writeBin(pieces, raw()), writeBin(one_by_one, raw()))

  h <- high_pass_stream(9)
  h$extend(x[1:150])
  fork <- h$clone()
  rest <- h$extend(x[151:300])
  expect_identical(fork$bars(), 150)
  expect_identical(writeBin(fork$extend(x[151:300]), raw()), writeBin(rest, raw()))
  expect_identical(writeBin(rest, raw()), writeBin(high_pass(x, 9)[151:300], raw()))
  expect_identical(h$bars(), 300)
  expect_identical(as.integer(oscillator_stream(3, 2)$extend(1:5) * 0), rep(0L, 5))
})

test_that("streams print their settings, and are freed by the garbage collector", {
  s <- oscillator_stream(10, 4, missing = "skip")
  s$extend(x[1:20])
  expect_output(print(s), "oscillator stream: short_period 10, ratio 4, missing \"skip\"; 20 bars, not yet final")
  expect_output(print(high_pass_stream(5)), "high_pass stream: period 5, missing \"propagate\"; 0 bars>")
  expect_identical(s$period, NULL)
  expect_identical(c(s$short_period, s$ratio), c(10L, 4L))
  for (i in 1:2000) oscillator_stream(10, 4)$update(i)
  gc()
  expect_identical(s$bars(), 20)
})

test_that("a stream saved and loaded says that its state is gone", {
  s <- high_pass_stream(5)
  s$update(1)
  copy <- unserialize(serialize(s, NULL))
  expect_error(copy$update(2), "the stream's state is gone")
  expect_identical(s$update(2), 0)
})
