"""Kestravane from Python: the module's filters over numpy arrays, pandas
objects and Dask frames, with the bits a host computes.

  high_pass(x, period, *, axis=-1, threads=0, out=None, missing="propagate")
  oscillator(x, short_period, ratio, *, axis=-1, threads=0, out=None, missing="propagate")
  HighPassStream(period), OscillatorStream(short_period, ratio)
  kestravane.dask.assign, kestravane.dask.high_pass, kestravane.dask.oscillator

The values are computed by libKestravane and libKestravaneSeries, the
libraries hosts load (see kestravane._library for where they are looked for).
"""

from ._filters import high_pass, oscillator
from ._location import VERSION as __version__
from ._streams import HighPassStream, OscillatorStream

__all__ = ["high_pass", "oscillator", "HighPassStream", "OscillatorStream"]
