# The filters' settings, checked as the kestravane tool checks them, with the
# same words: a period or ratio is a whole number from 1 to 2147483647, and
# the oscillator's long period, short_period * ratio, must fit in that range
# too. A vector of several settings asks for a sweep.

.int32_max <- 2147483647

# Signals an error of class "kestravane_error" from the user's call.
.fail <- function(message, call) {
  stop(structure(class = c("kestravane_error", "error", "condition"),
                 list(message = message, call = call)))
}

# A value as the message quotes it: a scalar as written, a short vector as R
# writes it, anything longer by its kind and length.
.written <- function(value) {
  if (length(value) == 1L && (is.numeric(value) || is.character(value) || is.logical(value)))
    return(as.character(value))
  if (is.atomic(value) && length(value) <= 6L && is.null(dim(value)))
    return(paste(deparse(value, width.cutoff = 500L), collapse = " "))
  sprintf("a %s of length %.0f", class(value)[1], length(value))
}

.positive_int32 <- function(value, name, call) {
  if (is.numeric(value) && length(value) == 1L && !is.na(value) && value >= 1 &&
      value <= .int32_max && value == trunc(value))
    return(as.integer(value))
  .fail(sprintf("%s must be a positive integer of at most %.0f, not '%s'",
                name, .int32_max, .written(value)), call)
}

# Each setting of a vector of them, as integers; a vector's items are named
# by position in the message.
.settings <- function(values, name, call) {
  if (!is.numeric(values) || length(values) <= 1L)
    return(.positive_int32(values, name, call))
  if (is.matrix(values) || is.list(values))
    .fail(sprintf("%s must be a vector of settings", name), call)
  vapply(seq_along(values), function(i) .positive_int32(values[[i]], sprintf("%s[%d]", name, i), call),
         integer(1))
}

.check_long_period <- function(short_period, ratio, call) {
  long <- as.double(short_period) * as.double(ratio)
  above <- which(long > .int32_max)
  if (length(above))
    .fail(sprintf("the long period %d x %d = %.0f is above %.0f", short_period[above[1]],
                  ratio[above[1]], long[above[1]], .int32_max), call)
}

# Pairs of oscillator settings: a single value beside a vector is used with
# each of its items, and two vectors are taken pairwise.
.oscillator_settings <- function(short_period, ratio, call) {
  short_period <- .settings(short_period, "short_period", call)
  ratio <- .settings(ratio, "ratio", call)
  n <- c(length(short_period), length(ratio))
  if (all(n > 1L) && n[1] != n[2])
    .fail(sprintf("short_period and ratio are vectors of different lengths (%d and %d)", n[1], n[2]),
          call)
  if (n[1] < n[2]) short_period <- rep(short_period, n[2])
  if (n[2] < n[1]) ratio <- rep(ratio, n[1])
  .check_long_period(short_period, ratio, call)
  list(short_period = short_period, ratio = ratio)
}

.threads <- function(threads, call) {
  if (is.numeric(threads) && length(threads) == 1L && !is.na(threads) && threads >= 0 &&
      threads <= .int32_max && threads == trunc(threads))
    return(as.integer(threads))
  .fail(sprintf("threads must be 0 (every processor the process may use) or a positive integer, not '%s'",
                .written(threads)), call)
}

# missing = "propagate" (the default) or "skip": whether every NA is left
# out of the series, or only those before its first number.
.skip <- function(missing, call) {
  if (identical(missing, c("propagate", "skip"))) return(FALSE)
  if (is.character(missing) && length(missing) == 1L && missing %in% c("propagate", "skip"))
    return(missing == "skip")
  .fail(sprintf("missing must be \"propagate\" or \"skip\", not '%s'", .written(missing)), call)
}
