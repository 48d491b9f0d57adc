\name{high_pass_stream}
\alias{high_pass_stream}
\alias{oscillator_stream}
\alias{print.kestravane_stream}
\title{The Filters One Bar at a Time}
\description{
A stream filters a series as its values arrive: each new bar's value gives
the value that \code{\link{high_pass}} or \code{\link{oscillator}} would give
at that bar over the series so far, with the same bits.
}
\usage{
high_pass_stream(period, missing = c("propagate", "skip"))

oscillator_stream(short_period, ratio, missing = c("propagate", "skip"))

\method{print}{kestravane_stream}(x, ...)
}
\arguments{
\item{period, short_period, ratio}{one setting each, as for
  \code{\link{high_pass}}.}
\item{missing}{which \code{NA}s are left out, as for \code{\link{high_pass}}:
  one left out returns \code{NA} and is not fed to the filter.}
\item{x}{a stream.}
\item{...}{ignored.}
}
\value{
A stream: an environment holding the settings (\code{period}, or
\code{short_period} and \code{ratio}, and \code{missing}) and these
functions:
\describe{
\item{\code{update(value)}}{feeds one value and returns the result at it.}
\item{\code{extend(values)}}{feeds the values in turn and returns the result
  at each, a vector of their length.}
\item{\code{bars()}}{the number of values fed to the filter so far.}
\item{\code{final()}}{whether the value last returned is final: always for
  the high-pass filter; for the oscillator from the 100th bar on. Before it,
  the oscillator's value is the newest bar divided by the mean square as it
  stands, which is what a host sees when it calls the library again on each
  new bar.}
\item{\code{head()}}{(oscillator) the first \code{min(bars(), 100)} values
  as the whole series now gives them: the first bars as they settle.}
\item{\code{clone()}}{a new stream in the same state, to fork a series (a
  bar recomputed until it closes).}
}
The filter's state is held in memory that R's garbage collector frees with
the stream. A stream does not survive \code{saveRDS} and \code{readRDS}: its
functions then stop with an error.
}
\examples{
s <- high_pass_stream(20)
for (price in c(100, 101, 103, 102, 104, 107)) value <- s$update(price)
value
s$bars()

o <- oscillator_stream(10, 4)
x <- 100 + cumsum(sin(seq_len(150) / 5))
y <- o$extend(x)
identical(y[150], oscillator(x, 10, 4)[150])
o$final()
}
