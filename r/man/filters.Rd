\name{high_pass}
\alias{high_pass}
\alias{oscillator}
\title{The Two-Pole High-Pass Filter and the Band Oscillator}
\description{
\code{high_pass} passes each series through the two-pole high-pass filter,
which removes trend and cycles much longer than \code{period} bars.
\code{oscillator} is the band oscillator: the filter at the long period
\code{short_period * ratio} minus the filter at \code{short_period}, divided
by the mean square of the first 100 differences (1 if that is zero).
Both give, value for value, the bits of the Kestravane library's exports
\code{HighPass} and \code{Kestravane}, the same on every platform.
}
\usage{
high_pass(x, period, missing = c("propagate", "skip"),
          threads = getOption("kestravane.threads", 0L))

oscillator(x, short_period, ratio, missing = c("propagate", "skip"),
           threads = getOption("kestravane.threads", 0L))
}
\arguments{
\item{x}{the series, oldest value first: a numeric vector (also a \code{ts}),
  a matrix whose columns are series, a data frame of numeric columns, or a
  \code{zoo} or \code{xts} object (one series per column). Integer and
  double values are rounded once to the nearest single-precision value, in
  which the filters compute; a finite value beyond that range (about
  3.4e38 in magnitude) is an error.}
\item{period, short_period, ratio}{the settings: whole numbers from 1 to
  2147483647, with \code{short_period * ratio} at most 2147483647 too.
  Several values ask for a sweep: one result column per setting (for
  \code{oscillator}, a single value is used with each of the other's, and
  two vectors are taken pairwise).}
\item{missing}{what an \code{NA} (or \code{NaN}) is. \code{"propagate"}:
  those before a series' first number are left out (the result is
  \code{NA} there and the filter starts at the first number), and one after
  it goes into the filter, which makes the rest of that series \code{NaN}.
  \code{"skip"}: every \code{NA} is left out; the result is \code{NA} there
  and the filter runs over the series' numbers alone, as
  \code{kestravane --missing skip} does.}
\item{threads}{\code{0} for every processor the process may use, \code{n}
  for at most \code{n}. Many columns or settings run side by side in vector
  lanes and threads; the values never depend on it.}
}
\value{
The kind of \code{x}, of the same length, with its index, names and
attributes: a double vector, matrix, data frame, \code{ts}, \code{zoo} or
\code{xts}, each value a single-precision number held exactly in a double.
A sweep over a vector gives a matrix (a \code{ts} matrix for a \code{ts})
with one column per setting, named as \pkg{TTR} names its columns
(\code{high_pass.20}, \code{oscillator.10.4}); over several columns, each
column's settings in turn, named \code{<column>.high_pass.20}.

As the library defines them, the first four values of the high-pass filter
are zero; the oscillator needs 100 values for its normaliser, and with fewer
it normalises by the mean square of the values it has.
}
\seealso{
\code{\link{high_pass_stream}} for one bar at a time.
}
\examples{
x <- 100 + cumsum(sin(seq_len(300) / 5))
hp <- high_pass(x, 20)
osc <- oscillator(x, 10, 4)

# One column per setting, named by it.
sweep <- high_pass(x, c(10, 20, 40))
colnames(sweep)

# A matrix (or data frame) of series: each column filtered.
m <- cbind(a = x, b = rev(x))
head(oscillator(m, 10, 4), 3)

# Leading NAs, as lagged or differenced series have them, are left out.
r <- c(NA, diff(log(x)))
high_pass(r, 10)[1:6]

# An xts object keeps its index.
if (requireNamespace("xts", quietly = TRUE)) {
  prices <- xts::xts(x, order.by = as.Date("2024-01-01") + seq_along(x) - 1)
  head(high_pass(prices, 20))
}
}
