\name{kestravane-package}
\alias{kestravane-package}
\alias{kestravane}
\docType{package}
\title{Kestravane's Filters for R}
\description{
The Kestravane library's two-pole high-pass filter (\code{\link{high_pass}})
and band oscillator (\code{\link{oscillator}}) over vectors, matrices, data
frames and \code{xts} or \code{zoo} series, and one bar at a time
(\code{\link{high_pass_stream}}, \code{\link{oscillator_stream}}). The
package calls the very library that indicator hosts load, so R, the host's
chart and every other binding hold the same bits.

Every value is defined to the bit: the filters compute in single precision
in a fixed order, and the results are the single-precision values, held
exactly in doubles. Compare them by value (\code{identical}); a \code{NaN}'s
sign and payload are not defined, so compare those as \code{is.nan}.

The option \code{kestravane.threads} sets the default number of threads
(\code{0}, every processor the process may use).
}
\keyword{package}
