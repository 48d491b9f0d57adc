"""The Python package against the C calls it makes and against scipy.

  call_1d      kestravane.high_pass on 10^4 float32 values, and the HighPass
               call it makes, through ctypes with everything prepared
               (the least any Python caller pays)
  float64_1d   kestravane.high_pass on the same values as float64: the
               rounding to float32 and the range check included
  many_2d      kestravane.high_pass on 1,000 x 10^4 float32 (axis -1), all
               threads and one thread, and scipy.signal.lfilter on the same
               array along the same axis

Prints one JSON object of medians, in microseconds per call.
Run with PYTHONPATH pointing at the build's python directory.
"""
import json
import statistics
import sys
import timeit

import numpy as np
from scipy.signal import lfilter

import kestravane
from kestravane import _library

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from scipy_baseline import coefficients  # noqa: E402


def median_us(call, number, repeat=15):
    return statistics.median(timeit.repeat(call, number=number, repeat=repeat)) / number * 1e6


def interleaved_us(calls, number=20, rounds=300):
    """Medians of calls timed in turn, round after round, so that a change of
    the machine's speed during the run affects them all alike."""
    times = {name: [] for name in calls}
    for _ in range(rounds):
        for name, call in calls.items():
            times[name].append(timeit.timeit(call, number=number) / number * 1e6)
    return {name: statistics.median(t) for name, t in times.items()}


def main():
    rng = np.random.default_rng(42)
    x = (100.0 + np.cumsum(rng.random(10_000) - 0.5)).astype(np.float32)
    y = np.empty_like(x)
    high_pass = _library.module.HighPass
    x_address, y_address = x.ctypes.data, y.ctypes.data
    x64 = x.astype(np.float64)
    rows = (100.0 + np.cumsum(rng.random((1000, 10_000)) - 0.5, axis=1)).astype(np.float32)
    b, a = coefficients(20)
    result = interleaved_us({
        "c_call_1d": lambda: high_pass(x_address, 20, 10_000, y_address),
        "python_1d": lambda: kestravane.high_pass(x, 20),
        "python_1d_float64": lambda: kestravane.high_pass(x64, 20),
    })
    result.update({
        "python_2d": median_us(lambda: kestravane.high_pass(rows, 20), 1, repeat=9),
        "python_2d_one_thread": median_us(lambda: kestravane.high_pass(rows, 20, threads=1), 1, repeat=9),
        "scipy_2d": median_us(lambda: lfilter(b, a, rows, axis=-1), 1, repeat=5),
    })
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
