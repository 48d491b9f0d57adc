# Errors stop with the words that the tool and the other bindings use.

x <- walk(120, 5)

# Every row of the shared table of settings and messages, through the
# whole-series functions and the streams, with R's names of the settings.
test_that("settings are checked as the shared table says", {
  table <- utils::read.delim(test_data("KESTRAVANE_SETTINGS_CASES"), header = FALSE, comment.char = "#",
                             colClasses = "character", col.names = c("settings", "message"),
                             quote = "", na.strings = character(0))
  expect_gt(nrow(table), 15)
  outcomes <- character(0)
  for (i in seq_len(nrow(table))) {
    pairs <- strsplit(strsplit(table$settings[i], " ")[[1]], "=")
    settings <- stats::setNames(lapply(pairs, function(p) as.numeric(p[2])), vapply(pairs, `[`, "", 1))
    want <- gsub("\\{([a-z_]+)\\}", "\\1", table$message[i])
    # Each way of passing the settings, and the message's first word there:
    # in a sweep, an item is named by its position.
    calls <- if ("period" %in% names(settings)) {
      list(period = function() high_pass(x, settings$period),
           period = function() high_pass_stream(settings$period),
           "period[2]" = function() high_pass(x, c(5, settings$period)))
    } else {
      list(short_period = function() oscillator(x, settings$short_period, settings$ratio),
           short_period = function() oscillator_stream(settings$short_period, settings$ratio))
    }
    for (k in seq_along(calls)) {
      got <- tryCatch({ calls[[k]](); "" }, kestravane_error = function(e) conditionMessage(e))
      want_here <- sub("^period ", paste0(names(calls)[k], " "), want)
      if (!identical(got, want_here))
        outcomes <- c(outcomes, sprintf("%s: got '%s', want '%s'", table$settings[i], got, want_here))
    }
  }
  expect_identical(outcomes, character(0))
})

test_that("arguments that are not settings, series or choices are refused with their names", {
  cases <- list(
    list(quote(high_pass(x, "20")), "period must be a positive integer of at most 2147483647, not '20'"),
    list(quote(high_pass(x, 2.5)), "period must be a positive integer of at most 2147483647, not '2.5'"),
    list(quote(high_pass(x, NA)), "period must be a positive integer of at most 2147483647, not 'NA'"),
    list(quote(high_pass(x, c(10, NA))), "period[2] must be a positive integer of at most 2147483647, not 'NA'"),
    list(quote(oscillator(x, c(8, 10, 12), c(3, 4))),
         "short_period and ratio are vectors of different lengths (3 and 2)"),
    list(quote(oscillator(x, c(10, 46341), 46341)), "the long period 46341 x 46341 = 2147488281 is above 2147483647"),
    list(quote(high_pass(letters, 5)), "x must be a numeric vector, matrix, data frame, ts, zoo or xts object, not character"),
    list(quote(high_pass(factor(1:5), 5)),
         "x must be a numeric vector, matrix, data frame, ts, zoo or xts object, not an object of class 'factor'"),
    list(quote(high_pass(list(1, 2), 5)), "x must be a numeric vector, matrix, data frame, ts, zoo or xts object, not list"),
    list(quote(high_pass(array(1, c(2, 2, 2)), 5)), "x must be a vector or a matrix of series, not a 3-dimensional array"),
    list(quote(high_pass(data.frame(a = 1:3, b = letters[1:3]), 5)), "x's column 'b' is character, not numbers"),
    list(quote(high_pass(c(1, 2, 1e39, 4), 5)),
         "x[3] = 1e+39 is finite but beyond single precision's range (largest 3.4028235e+38)"),
    list(quote(high_pass(cbind(1:3, c(1, -1e300, 2)), 5)),
         "x[2, 2] = -1e+300 is finite but beyond single precision's range (largest 3.4028235e+38)"),
    list(quote(high_pass(x, 5, missing = "drop")), "missing must be \"propagate\" or \"skip\", not 'drop'"),
    list(quote(high_pass(x, 5, threads = -1)),
         "threads must be 0 (every processor the process may use) or a positive integer, not '-1'"),
    list(quote(high_pass_stream(c(5, 6))), "period must be a positive integer of at most 2147483647, not 'c(5, 6)'"),
    list(quote(high_pass_stream(5)$update(c(1, 2))), "value must be one number, not 2"),
    list(quote(high_pass_stream(5)$extend(matrix(0, 1000, 1000))),
         "values must be a numeric vector, not a matrix of length 1000000"),
    list(quote(high_pass_stream(5)$update("1")), "value must be a number, not 1"),
    list(quote(high_pass_stream(5)$extend(c(1, 1e39))),
         "values[2] = 1e+39 is finite but beyond single precision's range (largest 3.4028235e+38)"))
  got <- vapply(cases, function(case) tryCatch({ eval(case[[1]]); "no error" },
                                               kestravane_error = function(e) conditionMessage(e)), "")
  want <- vapply(cases, `[[`, "", 2)
  expect_identical(got[got != want], want[got != want])
  # The error names the user's call.
  expect_error(high_pass(x, 0), class = "kestravane_error")
  expect_identical(tryCatch(high_pass(x, 0), error = conditionCall), quote(high_pass(x, 0)))
  # Infinities and NaN are values, not errors; a value refused leaves a stream as it was.
  expect_true(is.nan(high_pass(c(1, 2, 3, 4, Inf, 5), 3)[6]))
  s <- high_pass_stream(5)
  expect_error(s$extend(c(1, 2, 1e39)))
  expect_identical(s$bars(), 0)
})
