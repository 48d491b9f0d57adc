# The shared corpus, which every platform's build reproduces byte for byte,
# through the package's three paths: one series, a sweep of settings over it
# (the series library's many-functions, on threads), and a stream.

corpus <- read_corpus(test_data("KESTRAVANE_CORPUS"))
calls <- Filter(valid_settings, corpus)

run <- function(call, x, first, second, ...) {
  if (call$filter == "high_pass") high_pass(x, first, ...) else oscillator(x, first, second, ...)
}

test_that("the corpus has calls of both filters with settings the package takes", {
  expect_gt(length(calls), 400)
  expect_true(all(c("high_pass", "oscillator") %in% vapply(calls, `[[`, "", "filter")))
})

labels <- vapply(seq_along(calls), function(i) {
  call <- calls[[i]]
  sprintf("call %d (%s %d %d, %d values)", i, call$filter, call$first, call$second, length(call$input))
}, "")
outputs <- lapply(calls, `[[`, "output")

test_that("each call of the corpus gives the module's bits on a vector", {
  got <- lapply(calls, function(call) run(call, call$input, call$first, call$second))
  expect_same_floats(got, outputs, labels)
})

test_that("sweeps over each series of the corpus give the module's bits in each column", {
  inputs <- vapply(calls, function(call) paste(float_bytes(call$input), collapse = ""), "")
  got <- vector("list", length(calls))
  for (group in split(seq_along(calls), paste(vapply(calls, `[[`, "", "filter"), inputs))) {
    call <- calls[[group[1]]]
    firsts <- vapply(calls[group], `[[`, 1L, "first")
    seconds <- vapply(calls[group], `[[`, 1L, "second")
    if (length(group) == 1L) next
    y <- run(call, call$input, firsts, seconds, threads = 2)
    expect_identical(dim(y), c(length(call$input), length(group)))
    for (k in seq_along(group)) got[[group[k]]] <- y[, k]
  }
  swept <- !vapply(got, is.null, TRUE)
  expect_gt(sum(swept), 400)
  expect_same_floats(got[swept], outputs[swept], labels[swept])
})

test_that("each call of the corpus gives the module's bits through a stream", {
  # The oscillator's values are final from the 100th bar on; before that each
  # is the newest bar over the mean square as it stands, and head() gives the
  # first bars as the whole series has them.
  got <- want <- heads <- head_want <- list()
  for (i in seq_along(calls)) {
    call <- calls[[i]]
    n <- length(call$input)
    s <- if (call$filter == "high_pass") high_pass_stream(call$first)
         else oscillator_stream(call$first, call$second)
    final <- if (call$filter == "high_pass") rep(TRUE, n) else seq_len(n) >= min(n, 100)
    got[[i]] <- s$extend(call$input)[final]
    want[[i]] <- call$output[final]
    if (call$filter == "oscillator") {
      heads[[labels[i]]] <- s$head()
      head_want[[labels[i]]] <- call$output[seq_len(min(n, 100))]
    }
  }
  expect_same_floats(got, want, labels)
  expect_same_floats(heads, head_want)
})
