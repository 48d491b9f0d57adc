import numpy as np
import pytest

import kestravane
from conftest import assert_same_bits, export_high_pass, export_oscillator, walk

INT32_MAX = 2**31 - 1


@pytest.mark.parametrize("settings", [
    (1,), (2,), (20,), (250,), (INT32_MAX,),
])
@pytest.mark.parametrize("n", [0, 1, 4, 5, 99, 100, 101, 3000])
def test_high_pass_1d_is_the_export(settings, n):
    x = walk(n, seed=n)
    assert_same_bits(kestravane.high_pass(x, *settings), export_high_pass(x, *settings))


@pytest.mark.parametrize("settings", [(1, 1), (10, 4), (3, 7), (INT32_MAX, 1), (46340, 46340)])
@pytest.mark.parametrize("n", [0, 5, 99, 100, 101, 3000])
def test_oscillator_1d_is_the_export(settings, n):
    x = walk(n, seed=n)
    assert_same_bits(kestravane.oscillator(x, *settings), export_oscillator(x, *settings))


@pytest.mark.parametrize("order", ["C", "F"])
@pytest.mark.parametrize("axis", [0, 1, -1, -2])
@pytest.mark.parametrize("threads", [0, 1, 7])
def test_2d_each_series_along_axis(filters, order, axis, threads):
    function, settings, export = filters
    x = np.asarray(walk(37 * 230, seed=3).reshape(37, 230), order=order)
    y = function(x, *settings, axis=axis, threads=threads)
    assert y.shape == x.shape and y.dtype == np.float32
    for j in range(x.shape[1 - axis % 2]):
        series = x[j] if axis % 2 else x[:, j]
        got = y[j] if axis % 2 else y[:, j]
        assert_same_bits(got, export(series, *settings))


def test_sweeps_gain_a_last_axis_of_settings():
    x = walk(700, seed=4)
    periods = [1, 7, 20, 20, INT32_MAX]
    y = kestravane.high_pass(x, periods)
    assert y.shape == (700, 5)
    for i, p in enumerate(periods):
        assert_same_bits(y[:, i], export_high_pass(x, p))

    rows = np.stack([x, walk(700, seed=5), x[::-1].copy()])
    y = kestravane.oscillator(rows, [8, 10], 4)
    assert y.shape == (3, 700, 2)
    for r in range(3):
        for i, s in enumerate([8, 10]):
            assert_same_bits(y[r, :, i], export_oscillator(rows[r], s, 4))

    # Both settings as sequences are taken pairwise; along axis 0 too.
    y = kestravane.oscillator(rows.T, [8, 10], [4, 3], axis=0)
    assert y.shape == (700, 3, 2)
    assert_same_bits(y[:, 2, 1], export_oscillator(rows[2], 10, 3))


def test_out_is_written_and_may_be_the_input(filters):
    function, settings, export = filters
    x = walk(1000, seed=6).reshape(4, 250)
    expected = np.stack([export(row, *settings) for row in x])

    out = np.full_like(x, 7.0)
    assert function(x, *settings, out=out) is out
    assert_same_bits(out, expected)

    # Output series that are not contiguous, and output overlapping the
    # input by one value, go through a buffer.
    strided = np.zeros((4, 500), dtype=np.float32)[:, ::2]
    function(x, *settings, out=strided)
    assert_same_bits(strided, expected)
    shared = np.concatenate([x.ravel(), [0.0]]).astype(np.float32)
    function(shared[:-1].reshape(4, 250), *settings, out=shared[1:].reshape(4, 250))
    assert_same_bits(shared[1:].reshape(4, 250), expected)

    for data in (x.copy(), x[0].copy()):
        want = expected if data.ndim == 2 else expected[0]
        assert function(data, *settings, out=data) is data
        assert_same_bits(data, want)


@pytest.mark.parametrize("out, error", [
    ([0.0] * 10, TypeError),
    (np.zeros(10, dtype=np.float64), TypeError),
    (np.zeros(11, dtype=np.float32), ValueError),
])
def test_bad_out(out, error):
    with pytest.raises(error, match="out"):
        kestravane.high_pass(walk(10), 3, out=out)


def test_other_dtypes_are_rounded_once_to_float32(filters):
    function, settings, export = filters
    x64 = 100.0 + np.cumsum(np.random.default_rng(7).standard_normal(500))
    assert_same_bits(function(x64, *settings), export(x64.astype(np.float32), *settings))
    ints = np.arange(500, dtype=np.int64) % 17 + 16_777_217  # not all exact in float32
    assert_same_bits(function(ints, *settings), export(ints.astype(np.float32), *settings))
    as_list = x64.tolist()
    assert_same_bits(function(as_list, *settings), export(x64.astype(np.float32), *settings))


def test_a_finite_value_beyond_float32_is_refused_by_position():
    x = np.ones((2, 6))
    x[1, 4] = 3.5e38
    with pytest.raises(ValueError, match=r"x\[1, 4\] = 3\.5e\+38 is finite but beyond float32"):
        kestravane.high_pass(x, 3)
    # The largest float32 and infinities are values: they pass.
    x[1, 4] = float(np.finfo(np.float32).max)
    x[0, 2] = np.inf
    kestravane.high_pass(x, 3)


def test_leading_nans_are_skipped_later_nans_pass(filters):
    function, settings, export = filters
    x = walk(400, seed=8)
    rows = np.stack([x, x, x, x])
    rows[1, :30] = np.nan
    rows[2, :] = np.nan
    rows[3, 200] = np.nan
    y = function(rows, *settings)
    assert_same_bits(y[0], export(x, *settings))
    assert np.isnan(y[1, :30]).all()
    assert_same_bits(y[1, 30:], export(x[30:], *settings))
    assert np.isnan(y[2]).all()
    assert_same_bits(y[3], export(rows[3], *settings))
    assert np.isnan(y[3, 200:]).all()
    # One series through the export path alone.
    assert_same_bits(function(rows[1], *settings), y[1])


@pytest.mark.parametrize("call, message", [
    (lambda x: kestravane.high_pass(x, 0), "period must be a positive integer"),
    (lambda x: kestravane.high_pass(x, -3), "period must be"),
    (lambda x: kestravane.high_pass(x, 2**31), "period must be"),
    (lambda x: kestravane.high_pass(x, 2.0), "period must be"),
    (lambda x: kestravane.high_pass(x, True), "period must be"),
    (lambda x: kestravane.high_pass(x, "20"), "period must be"),
    (lambda x: kestravane.high_pass(x, [10, 0]), r"period\[1\] must be"),
    (lambda x: kestravane.high_pass(x, []), "period is an empty sequence"),
    (lambda x: kestravane.oscillator(x, 0, 4), "short_period must be"),
    (lambda x: kestravane.oscillator(x, 10, 0), "ratio must be"),
    (lambda x: kestravane.oscillator(x, 100000, 100000), "the long period 100000 x 100000"),
    (lambda x: kestravane.oscillator(x, [1, 2], [3, 4, 5]), "different lengths"),
    (lambda x: kestravane.high_pass(x, 5, threads=-1), "threads must be"),
])
def test_bad_settings_name_the_setting(call, message):
    with pytest.raises(ValueError, match=message):
        call(walk(10))


@pytest.mark.parametrize("x, message", [
    (np.zeros((2, 2, 2), dtype=np.float32), "1-D or 2-D"),
    (np.float32(1.0), "1-D or 2-D"),
    (["a", "b"], "real numbers"),
    (np.array([1.0, None]), "real numbers"),
    (np.array([1 + 2j]), "real numbers"),
])
def test_what_is_not_a_series_is_a_type_error(x, message):
    with pytest.raises(TypeError, match=message):
        kestravane.high_pass(x, 5)


def test_empty_input_gives_empty_results():
    assert kestravane.high_pass([], 5).shape == (0,)
    assert kestravane.oscillator(np.zeros((3, 0), np.float32), 2, 2).shape == (3, 0)
    assert kestravane.high_pass(np.zeros((0, 4), np.float32), [2, 3], axis=0).shape == (0, 4, 2)
