# high_pass() and oscillator() over vectors, matrices, data frames, ts, zoo
# and xts objects. The values are computed by the series library (src/),
# which gives the module's own bits for each column and setting; R only
# checks the arguments and dresses the result as the input was dressed.

.float_max <- "3.4028235e+38"

# A vector of NA alone is logical in R (c(NA, NA), a column of a download
# with no prices yet): it is a series of missing values, not of truths.
.missing_only <- function(v) is.logical(v) && all(is.na(v))

# The input's values as one double or integer vector, column after column,
# with its shape.
.columns <- function(x, call) {
  if (is.data.frame(x)) {
    x[] <- lapply(x, function(column) if (.missing_only(column)) as.double(column) else column)
    numeric <- vapply(x, function(column) is.numeric(column) && is.null(dim(column)), logical(1))
    if (!all(numeric)) {
      bad <- which(!numeric)[1]
      .fail(sprintf("x's column '%s' is %s, not numbers", names(x)[bad], class(x[[bad]])[1]), call)
    }
    values <- if (length(x)) unlist(x, use.names = FALSE) else numeric(0)
    return(list(values = values, rows = nrow(x), columns = length(x), names = names(x)))
  }
  if (.missing_only(x)) storage.mode(x) <- "double"
  if (!(is.numeric(x) || inherits(x, "zoo")) || !(typeof(x) %in% c("double", "integer")))
    .fail(sprintf("x must be a numeric vector, matrix, data frame, ts, zoo or xts object, not %s",
                  if (is.object(x)) sprintf("an object of class '%s'", class(x)[1]) else typeof(x)),
          call)
  d <- dim(x)
  if (length(d) > 2L)
    .fail(sprintf("x must be a vector or a matrix of series, not a %d-dimensional array", length(d)),
          call)
  if (is.null(d)) return(list(values = x, rows = length(x), columns = 1, names = NULL))
  list(values = x, rows = d[1], columns = d[2], names = colnames(x))
}

.run <- function(x, filter, first, second, names, missing, threads, call) {
  skip <- .skip(missing, call)
  threads <- .threads(threads, call)
  shape <- .columns(x, call)
  y <- .Call(C_kv_filter, filter, shape$values, shape$rows, shape$columns, first, second,
             skip, threads)
  if (is.list(y)) {
    where <- y$beyond
    value <- shape$values[(where[2] - 1) * shape$rows + where[1]]
    position <- if (is.null(dim(x)) && !is.data.frame(x)) sprintf("x[%.0f]", where[1])
                else sprintf("x[%.0f, %.0f]", where[1], where[2])
    .fail(sprintf("%s = %s is finite but beyond single precision's range (largest %s)", position,
                  as.character(value), .float_max), call)
  }
  .dress(y, x, shape, if (length(first) > 1L) names)
}

# The result in the input's kind: its attributes (index, names, class, ts
# times) as they are when there is one result per column; for a sweep, the
# same with one column per (input column, setting).
.dress <- function(y, x, shape, setting_names) {
  if (is.null(setting_names)) {
    if (is.data.frame(x)) return(.frame(y, x, shape$rows, names(x)))
    attributes(y) <- attributes(x)
    return(y)
  }
  columns <- setting_names
  if (shape$columns > 1) {
    prefix <- if (is.null(shape$names)) paste0("V", seq_len(shape$columns)) else shape$names
    columns <- paste(rep(prefix, each = length(setting_names)), setting_names, sep = ".")
  }
  if (is.data.frame(x)) return(.frame(y, x, shape$rows, columns))
  attributes(y) <- NULL
  rows <- if (is.null(dim(x))) names(x) else rownames(x)
  if (stats::is.ts(x)) return(stats::ts(matrix(y, shape$rows, dimnames = list(NULL, columns)),
                                        start = stats::tsp(x)[1], frequency = stats::tsp(x)[3]))
  kept <- attributes(x)
  kept[c("names", "dim", "dimnames")] <- NULL
  attributes(y) <- c(list(dim = c(shape$rows, length(columns)),
                          dimnames = list(if (inherits(x, "xts")) NULL else rows, columns)), kept)
  y
}

.frame <- function(y, x, rows, columns) {
  n <- length(columns)
  frame <- lapply(seq_len(n), function(j) y[(j - 1) * rows + seq_len(rows)])
  kept <- attributes(x)
  kept$names <- NULL
  attributes(frame) <- c(list(names = columns), kept)
  frame
}

high_pass <- function(x, period, missing = c("propagate", "skip"),
                      threads = getOption("kestravane.threads", 0L)) {
  call <- sys.call()
  period <- .settings(period, "period", call)
  .run(x, 1L, period, integer(length(period)), paste0("high_pass.", period), missing, threads, call)
}

oscillator <- function(x, short_period, ratio, missing = c("propagate", "skip"),
                       threads = getOption("kestravane.threads", 0L)) {
  call <- sys.call()
  settings <- .oscillator_settings(short_period, ratio, call)
  .run(x, 2L, settings$short_period, settings$ratio,
       paste("oscillator", settings$short_period, settings$ratio, sep = "."), missing, threads, call)
}
