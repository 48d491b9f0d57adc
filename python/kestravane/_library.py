"""Loading the native libraries and declaring their functions.

The package computes nothing itself: every value comes from the libraries a
host loads, so Python, a backtest and a chart hold the same bits.

  libKestravane        HighPass and Kestravane, one series per call
  libKestravaneSeries  many series per call (vector lanes and threads), and
                       the one-bar-at-a-time streams

Both are looked for, in this order, in the directory named by the
environment variable KESTRAVANE_LIBRARY_PATH, in the library directory of the
build or install tree this package was laid out in (recorded when it was
built), and through the system loader's own search path. The first place
that has the file must load it: a file that is there but does not load (a
broken copy, another architecture) is an ImportError, not a reason to take
a library from further down the list.
"""

import ctypes
import os
import sys

from . import _location

if sys.platform == "win32":
    _NAMES = {"module": "Kestravane.dll", "series": "KestravaneSeries.dll"}
elif sys.platform == "darwin":
    _NAMES = {"module": "libKestravane.1.dylib", "series": "libKestravaneSeries.1.dylib"}
else:
    _NAMES = {"module": "libKestravane.so.1", "series": "libKestravaneSeries.so.1"}

_BUILD_HINT = (
    "Build them with 'cmake --preset release && cmake --build --preset release' "
    "(then PYTHONPATH=build/release/python), install them with 'cmake --install', "
    "or point KESTRAVANE_LIBRARY_PATH at the directory that holds them."
)


def _candidate_directories():
    """The directories to try, each with a word on where it comes from."""
    places = []
    configured = os.environ.get("KESTRAVANE_LIBRARY_PATH")
    if configured:
        places.append((configured, "KESTRAVANE_LIBRARY_PATH"))
    here = os.path.dirname(os.path.abspath(__file__))
    for relative in _location.LIBRARY_DIRECTORIES:
        places.append((os.path.normpath(os.path.join(here, relative)), "beside the package"))
    return places


def _load(kind):
    name = _NAMES[kind]
    tried = []
    for directory, origin in _candidate_directories():
        path = os.path.join(directory, name)
        if not os.path.exists(path):
            tried.append(f"{path} ({origin}): no such file")
            continue
        try:
            return ctypes.CDLL(path)
        except OSError as error:
            # Passing over it would load another build in its place, unseen.
            raise ImportError(f"kestravane: {path} ({origin}) is there but does not load: "
                              f"{error}") from None
    try:
        return ctypes.CDLL(name)
    except OSError as error:
        tried.append(f"{name} (the system loader's search path): {error}")
    raise ImportError(
        f"kestravane: cannot load {name}. Tried:\n  " + "\n  ".join(tried) + "\n" + _BUILD_HINT
    )


_float_p = ctypes.POINTER(ctypes.c_float)

module = _load("module")
module.HighPass.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_void_p]
module.HighPass.restype = None
module.Kestravane.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32,
                              ctypes.c_void_p]
module.Kestravane.restype = None

series = _load("series")
series.kestravane_high_pass_many.argtypes = [
    ctypes.c_int32, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
    ctypes.c_int32]
series.kestravane_high_pass_many.restype = ctypes.c_int
series.kestravane_oscillator_many.argtypes = [
    ctypes.c_int32, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
    ctypes.c_void_p, ctypes.c_int32]
series.kestravane_oscillator_many.restype = ctypes.c_int

OK, INVALID, NO_MEMORY = 0, 1, 2


# The stream structs, declared as kestravane_series.h lays them out; the
# tests check these against the C compiler's own sizes and offsets.
class Recursion(ctypes.Structure):
    """kestravane_recursion_ (private)."""
    _fields_ = [("y1_", ctypes.c_double), ("gain_", ctypes.c_double),
                ("previous_weight_", ctypes.c_double), ("before_weight_", ctypes.c_double),
                ("y2_", ctypes.c_double)]


class HighPassState(ctypes.Structure):
    """kestravane_high_pass_stream (private)."""
    _fields_ = [("filter_", Recursion), ("x1_", ctypes.c_float), ("x2_", ctypes.c_float),
                ("bars_", ctypes.c_int32)]


class OscillatorState(ctypes.Structure):
    """kestravane_oscillator_stream (private)."""
    _fields_ = [("long_", Recursion), ("short_", Recursion), ("sum_of_squares_", ctypes.c_double),
                ("mean_square_", ctypes.c_double), ("x1_", ctypes.c_float),
                ("x2_", ctypes.c_float), ("bars_", ctypes.c_int32), ("head_", ctypes.c_float * 100)]


series.kestravane_high_pass_start.argtypes = [ctypes.POINTER(HighPassState), ctypes.c_int32]
series.kestravane_high_pass_start.restype = None
series.kestravane_high_pass_next.argtypes = [ctypes.POINTER(HighPassState), ctypes.c_float]
series.kestravane_high_pass_next.restype = ctypes.c_float
series.kestravane_oscillator_start.argtypes = [ctypes.POINTER(OscillatorState), ctypes.c_int32,
                                               ctypes.c_int32]
series.kestravane_oscillator_start.restype = None
series.kestravane_oscillator_next.argtypes = [ctypes.POINTER(OscillatorState), ctypes.c_float]
series.kestravane_oscillator_next.restype = ctypes.c_float
series.kestravane_oscillator_head.argtypes = [ctypes.POINTER(OscillatorState), _float_p]
series.kestravane_oscillator_head.restype = ctypes.c_int32
series.kestravane_high_pass_extend.argtypes = [ctypes.POINTER(HighPassState), ctypes.c_void_p,
                                               ctypes.c_int32, ctypes.c_void_p]
series.kestravane_high_pass_extend.restype = None
series.kestravane_oscillator_extend.argtypes = [ctypes.POINTER(OscillatorState), ctypes.c_void_p,
                                                ctypes.c_int32, ctypes.c_void_p]
series.kestravane_oscillator_extend.restype = None
