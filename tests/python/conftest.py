"""What the package's results are checked against: the module's exports,
called directly on one contiguous float32 series, and a comparison of bits."""

import ctypes

import numpy as np
import pytest

import kestravane
from kestravane import _library


def walk(n, seed=0, start=100.0):
    """A seeded random walk of prices, float32."""
    steps = np.random.default_rng(seed).standard_normal(n)
    return (start + np.cumsum(steps)).astype(np.float32)


# An integer that float64 rounds to a tie, which float32 then breaks the
# other way: rounded once it is NEAREST, rounded through float64 2**53.
BIG = 2**53 + 2**29 + 1
NEAREST = 2.0**53 + 2.0**30


def export_high_pass(x, period):
    x = np.ascontiguousarray(x, dtype=np.float32)
    y = np.empty_like(x)
    _library.module.HighPass(x.ctypes.data, period, x.shape[0], y.ctypes.data)
    return y


def export_oscillator(x, short_period, ratio):
    x = np.ascontiguousarray(x, dtype=np.float32)
    y = np.empty_like(x)
    _library.module.Kestravane(x.ctypes.data, short_period, ratio, x.shape[0], y.ctypes.data)
    return y


def assert_same_bits(actual, expected):
    """Equal bit for bit; NaN matches NaN whatever its payload."""
    actual, expected = np.asarray(actual), np.asarray(expected)
    assert actual.dtype == np.float32 and expected.dtype == np.float32
    assert actual.shape == expected.shape
    both_nan = np.isnan(actual) & np.isnan(expected)
    differ = (actual.view(np.uint32) != expected.view(np.uint32)) & ~both_nan
    assert not differ.any(), f"first difference at {np.argwhere(differ)[0]}"


@pytest.fixture(params=["high_pass", "oscillator"])
def filters(request):
    """(package function, settings, export over one series) for each filter."""
    if request.param == "high_pass":
        return kestravane.high_pass, (20,), export_high_pass
    return kestravane.oscillator, (10, 4), export_oscillator
