"""What a user would reach for instead: scipy.signal.lfilter with the same
coefficients, timed on the same kind of series as the C++ benchmarks.

  highpass    lfilter(G [1, -2, 1], [1, -A, -B], x) in float64
  oscillator  two such filters, their difference, the mean square of the
              first 100 differences and the division, with numpy

  highpass_2d lfilter along axis 1 of a 1,000 x 10^4 float64 array, the
              many-series case

Prints one JSON object: {"highpass": {count: ns_per_value}, "oscillator": ...,
"highpass_2d": ns_per_value}.
lfilter's results are not bit-exact with the module (it filters in double
throughout); this measures time only.
"""
import json
import math
import sys
import timeit

import numpy as np
from scipy.signal import lfilter

K1 = -(1.414 * 3.14159)
K2 = 1.414 * 180
K3 = 3.1415926535 / 180


def coefficients(period):
    r = math.exp(K1 / period)
    a = math.cos((K2 / period) * K3) * (r + r)
    b = (-r) * r
    g = ((a + 1.0) - b) * 0.25
    return np.array([g, -2 * g, g]), np.array([1.0, -a, -b])


def walk(n):
    rng = np.random.default_rng(42)
    return (100.0 + np.cumsum(rng.random(n) - 0.5)).astype(np.float64)


def high_pass(x, period):
    b, a = coefficients(period)
    return lfilter(b, a, x)


def oscillator(x, short_period, ratio):
    d = high_pass(x, short_period * ratio) - high_pass(x, short_period)
    m = np.mean(d[:100] ** 2)
    return d / (m if m != 0 else 1.0)


def ns_per_value(call, n):
    runs = max(3, int(2e6 // n))
    best = min(timeit.repeat(call, number=runs, repeat=5))
    return best / runs / n * 1e9


def main():
    counts = [int(c) for c in sys.argv[1:]] or [100, 500, 10000, 1000000, 10000000]
    result = {"highpass": {}, "oscillator": {}}
    for n in counts:
        x = walk(n)
        result["highpass"][n] = ns_per_value(lambda: high_pass(x, 20), n)
        result["oscillator"][n] = ns_per_value(lambda: oscillator(x, 10, 4), n)
    rows = np.stack([walk(10000) for _ in range(1000)])
    b, a = coefficients(20)
    result["highpass_2d"] = min(timeit.repeat(lambda: lfilter(b, a, rows, axis=1), number=1, repeat=5)) / rows.size * 1e9
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
