# The filters one bar at a time: an environment of closures over the series
# library's stream state, which an external pointer owns and R's garbage
# collector frees.

.stream <- function(state, kind, settings) {
  force(state)  # a clone's copy is taken now, not when first used
  fed <- function(y, name, values) {
    if (is.list(y))
      .fail(sprintf("%s = %s is finite but beyond single precision's range (largest %s)",
                    if (name == "value") "value" else sprintf("%s[%.0f]", name, y$beyond),
                    as.character(values[y$beyond]), .float_max), sys.call(-1))
    y
  }
  values_of <- function(values, name) {
    if (is.logical(values) && all(is.na(values))) return(as.double(values))
    if (!is.numeric(values) || !(typeof(values) %in% c("double", "integer")) || !is.null(dim(values)))
      .fail(sprintf("%s must be %s, not %s", name,
                    if (name == "value") "a number" else "a numeric vector", .written(values)),
            sys.call(-1))
    values
  }
  self <- new.env(parent = emptyenv())
  for (name in names(settings)) assign(name, settings[[name]], envir = self)
  self$update <- function(value) {
    value <- values_of(value, "value")
    if (length(value) != 1L) .fail(sprintf("value must be one number, not %d", length(value)), sys.call())
    fed(.Call(C_kv_stream_extend, state, value), "value", value)
  }
  self$extend <- function(values) {
    values <- values_of(values, "values")
    fed(.Call(C_kv_stream_extend, state, values), "values", values)
  }
  self$bars <- function() .Call(C_kv_stream_bars, state)
  self$final <- if (kind == "high_pass") function() TRUE
                else function() .Call(C_kv_stream_bars, state) >= 100
  if (kind == "oscillator") self$head <- function() .Call(C_kv_stream_head, state)
  self$clone <- function() .stream(.Call(C_kv_stream_clone, state), kind, settings)
  class(self) <- c(paste0("kestravane_", kind, "_stream"), "kestravane_stream")
  lockEnvironment(self, bindings = TRUE)
  self
}

high_pass_stream <- function(period, missing = c("propagate", "skip")) {
  call <- sys.call()
  period <- .positive_int32(period, "period", call)
  skip <- .skip(missing, call)
  .stream(.Call(C_kv_stream_start, 1L, period, 0L, skip), "high_pass",
          list(period = period, missing = if (skip) "skip" else "propagate"))
}

oscillator_stream <- function(short_period, ratio, missing = c("propagate", "skip")) {
  call <- sys.call()
  short_period <- .positive_int32(short_period, "short_period", call)
  ratio <- .positive_int32(ratio, "ratio", call)
  .check_long_period(short_period, ratio, call)
  skip <- .skip(missing, call)
  .stream(.Call(C_kv_stream_start, 2L, short_period, ratio, skip), "oscillator",
          list(short_period = short_period, ratio = ratio, missing = if (skip) "skip" else "propagate"))
}

print.kestravane_stream <- function(x, ...) {
  settings <- if (inherits(x, "kestravane_oscillator_stream"))
    sprintf("short_period %d, ratio %d", x$short_period, x$ratio) else sprintf("period %d", x$period)
  cat(sprintf("<%s stream: %s, missing \"%s\"; %.0f bars%s>\n",
              if (inherits(x, "kestravane_oscillator_stream")) "oscillator" else "high_pass",
              settings, x$missing, x$bars(), if (x$final()) "" else ", not yet final"))
  invisible(x)
}
