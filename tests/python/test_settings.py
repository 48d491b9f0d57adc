"""The package's settings checks against the table every surface shares,
and what is not an integer at all."""
import os

import numpy as np
import pytest

import kestravane
from conftest import walk

TABLE = os.path.join(os.path.dirname(__file__), "..", "data", "settings_cases.tsv")


def settings_cases():
    cases = []
    with open(TABLE, encoding="utf-8") as table:
        for line in table:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            settings, message = line.split("\t")
            pairs = dict(pair.split("=") for pair in settings.split(" "))
            cases.append(({name: int(value) for name, value in pairs.items()}, message))
    return cases


def construct(settings):
    """Each surface that checks these settings: the array function (fast
    path and general path), a sweep holding them, and the stream."""
    x = walk(10)
    if "period" in settings:
        p = settings["period"]
        return [lambda: kestravane.high_pass(x, p), lambda: kestravane.high_pass(x[::2], p),
                lambda: kestravane.high_pass(x, [1, p]), lambda: kestravane.HighPassStream(p)]
    s, r = settings["short_period"], settings["ratio"]
    return [lambda: kestravane.oscillator(x, s, r), lambda: kestravane.oscillator(x[::2], s, r),
            lambda: kestravane.oscillator(x, [s], [r]), lambda: kestravane.OscillatorStream(s, r)]


@pytest.mark.parametrize("settings, message", settings_cases())
def test_the_shared_table(settings, message):
    expected = (message.replace("{period}", "period").replace("{short_period}", "short_period")
                .replace("{ratio}", "ratio"))
    for call in construct(settings):
        if not expected:
            call()
            continue
        with pytest.raises(ValueError) as raised:
            call()
        # A sweep names the item: period[1], short_period[0].
        assert str(raised.value).replace("[1]", "").replace("[0]", "") == expected


@pytest.mark.parametrize("call, error, message", [
    (lambda x: kestravane.high_pass(x, 2.0), TypeError, "period must be an integer, not float"),
    (lambda x: kestravane.high_pass(x, True), TypeError, "period must be an integer, not bool"),
    (lambda x: kestravane.high_pass(x, "20"), TypeError, "period must be an integer, not str"),
    (lambda x: kestravane.high_pass(x, np.float64(20)), TypeError, "not float64"),
    (lambda x: kestravane.high_pass(x, np.array([10, 2.5])), TypeError, "period must hold integers, not float64"),
    (lambda x: kestravane.high_pass(x, [10, 2.5]), TypeError, r"period\[1\] must be an integer, not float"),
    (lambda x: kestravane.high_pass(x, [10, True]), TypeError, r"period\[1\] must be an integer, not bool"),
    (lambda x: kestravane.high_pass(x, [10, 0]), ValueError, r"period\[1\] must be a positive"),
    (lambda x: kestravane.high_pass(x, [10, 2**70]), ValueError, r"period\[1\] must be .*'1180591620717411303424'"),
    (lambda x: kestravane.high_pass(x, []), ValueError, "period is an empty sequence"),
    (lambda x: kestravane.oscillator(x, [[5], [0]], [2, 3]), ValueError, r"short_period\[1, 0\]"),
    (lambda x: kestravane.oscillator(x, [1, 2], [3, 4, 5]), ValueError, "do not broadcast together"),
    (lambda x: kestravane.oscillator(x, [10, 46341], 46341), ValueError, "the long period 46341 x 46341"),
    (lambda x: kestravane.high_pass(x, 5, threads=-1), ValueError, "threads must be"),
    (lambda x: kestravane.high_pass(x, 5, threads=2**40), ValueError, "threads must be"),
    (lambda x: kestravane.high_pass(x, 5, threads=1.0), TypeError, "threads must be an integer"),
    (lambda x: kestravane.high_pass(x, 5, threads=True), TypeError, "threads must be an integer"),
    (lambda x: kestravane.high_pass(x, 5, axis=5), ValueError, "axis 5 is out of bounds"),
    (lambda x: kestravane.high_pass(x, 5, axis="x"), TypeError, "axis must be an integer"),
    (lambda x: kestravane.high_pass(x, 5, axis=1.0), TypeError, "axis must be an integer"),
    (lambda x: kestravane.high_pass(x, 5, missing="drop"), ValueError, "missing must be 'propagate' or 'skip'"),
    (lambda x: kestravane.oscillator(x, 5, 2, missing=None), ValueError, "missing must be"),
])
def test_every_argument_is_checked_on_every_path(call, error, message):
    # x is one contiguous float32 series: what the fast path takes.
    with pytest.raises(error, match=message):
        call(walk(10))
