"""The Python package against the C calls it makes and against scipy.

  on one CPU (the process pins itself to --cpu, as taskset would):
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
  on every CPU the process was given:
    python_extend_two_threads
                            two threads, each HighPassStream.extend over the
                            same 2 * 10^6 values
    python_2d               the same array with every thread, and
    scipy_2d                scipy.signal.lfilter along the same axis

Prints one JSON object of medians, in microseconds per call.
Run with PYTHONPATH pointing at the build's python directory.
"""
import ctypes
import json
import statistics
import sys
import threading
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
    })
    # Apart: the oscillator's scratch memory changes what the allocator
    # hands the calls after it.
    result.update(interleaved_us({
        "c_oscillator_1d": lambda: oscillator(x_address, 10, 4, 10_000, y_address),
        "python_oscillator_1d": lambda: kestravane.oscillator(x, 10, 4),
    }))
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
    long = prices(np.random.default_rng(44), 2_000_000)

    def two_threads_extend():
        # Each thread its own stream over the same values: extend releases
        # the interpreter's lock, so the two run side by side.
        threads = [threading.Thread(target=lambda: kestravane.HighPassStream(20).extend(long))
                   for _ in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    return {
        "python_extend_two_threads": median_us(two_threads_extend, 1, repeat=9),
        "python_2d": median_us(lambda: kestravane.high_pass(rows, 20), 1, repeat=9),
        "scipy_2d": median_us(lambda: lfilter(b, a, rows, axis=-1), 1, repeat=5),
    }


if __name__ == "__main__":
    import argparse
    import os
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpu", type=int, help="the CPU of the one-thread figures")
    cpu = parser.parse_args().cpu
    every_cpu = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {max(every_cpu) if cpu is None else cpu})
    figures = one_cpu()
    os.sched_setaffinity(0, every_cpu)
    figures.update(all_threads())
    json.dump(figures, sys.stdout)
