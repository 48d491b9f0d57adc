"""The Python package against the C calls it makes and against scipy.

  one-cpu (run pinned to one CPU):
    c_call_1d / python_1d   kestravane.high_pass on 10^4 float32 values, and
                            the HighPass call it makes, through ctypes with
                            everything prepared (the least any Python caller
                            pays)
    python_1d_float64       the same values as float64: the rounding to
                            float32 and the range check included
    c_oscillator_1d / python_oscillator_1d
                            the same for oscillator and Kestravane
    c_extend / python_extend, c_oscillator_extend / python_oscillator_extend
                            HighPassStream.extend and OscillatorStream.extend
                            over 2 * 10^6 float32 values, and the C stream's
                            own loop (kestravane_*_extend in one call) over
                            the same values
    python_update           HighPassStream.update, one value
    python_2d_one_thread    kestravane.high_pass on 1,000 x 10^4 float32
  all-threads (run free):
    python_2d               the same array with every thread, and
    scipy_2d                scipy.signal.lfilter along the same axis

Prints one JSON object of medians, in microseconds per call.
Run with PYTHONPATH pointing at the build's python directory.
"""
import ctypes
import json
import statistics
import sys
import timeit

import numpy as np

import kestravane
from kestravane import _library

sys.path.insert(0, __file__.rsplit("/", 1)[0])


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


def prices(rng, shape):
    return (100.0 + np.cumsum(rng.random(shape) - 0.5, axis=-1)).astype(np.float32)


def c_stream_loop(state_type, start, extend, settings, x):
    """The C stream's own loop over x, from a fresh stream each time."""
    fresh = state_type()
    start(ctypes.byref(fresh), *settings)
    y = np.empty_like(x)
    size = ctypes.sizeof(state_type)

    def run():
        state = state_type.from_buffer_copy(fresh)
        extend(ctypes.byref(state), x.ctypes.data, x.shape[0], y.ctypes.data)
    return run, size


def one_cpu():
    rng = np.random.default_rng(42)
    x = prices(rng, 10_000)
    y = np.empty_like(x)
    x_address, y_address = x.ctypes.data, y.ctypes.data
    x64 = x.astype(np.float64)
    high_pass, oscillator = _library.module.HighPass, _library.module.Kestravane
    result = interleaved_us({
        "c_call_1d": lambda: high_pass(x_address, 20, 10_000, y_address),
        "python_1d": lambda: kestravane.high_pass(x, 20),
        "python_1d_float64": lambda: kestravane.high_pass(x64, 20),
        "c_oscillator_1d": lambda: oscillator(x_address, 10, 4, 10_000, y_address),
        "python_oscillator_1d": lambda: kestravane.oscillator(x, 10, 4),
    })
    long = prices(rng, 2_000_000)
    series = _library.series
    c_extend, _ = c_stream_loop(_library.HighPassState, series.kestravane_high_pass_start,
                                series.kestravane_high_pass_extend, (20,), long)
    c_oscillator_extend, _ = c_stream_loop(_library.OscillatorState,
                                           series.kestravane_oscillator_start,
                                           series.kestravane_oscillator_extend, (10, 4), long)
    result.update(interleaved_us({
        "c_extend": c_extend,
        "python_extend": lambda: kestravane.HighPassStream(20).extend(long),
        "c_oscillator_extend": c_oscillator_extend,
        "python_oscillator_extend": lambda: kestravane.OscillatorStream(10, 4).extend(long),
    }, number=1, rounds=15))
    stream = kestravane.HighPassStream(20)
    result["python_update"] = median_us(lambda: stream.update(100.25), 10_000)
    rows = prices(rng, (1000, 10_000))
    result["python_2d_one_thread"] = median_us(lambda: kestravane.high_pass(rows, 20, threads=1),
                                               1, repeat=9)
    return result


def all_threads():
    from scipy.signal import lfilter
    from scipy_baseline import coefficients
    rows = prices(np.random.default_rng(43), (1000, 10_000))
    b, a = coefficients(20)
    return {
        "python_2d": median_us(lambda: kestravane.high_pass(rows, 20), 1, repeat=9),
        "scipy_2d": median_us(lambda: lfilter(b, a, rows, axis=-1), 1, repeat=5),
    }


if __name__ == "__main__":
    part = sys.argv[1] if len(sys.argv) > 1 else ""
    if part not in ("one-cpu", "all-threads"):
        sys.exit("usage: python_bench.py one-cpu | all-threads")
    json.dump(one_cpu() if part == "one-cpu" else all_threads(), sys.stdout)
