from fractions import Fraction

import numpy as np
import pytest

import kestravane
from conftest import BIG, NEAREST, assert_same_bits, export_high_pass, export_oscillator, walk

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
    # Objects too: an integer beyond float64's range is no OverflowError.
    with pytest.raises(ValueError, match=r"x\[1, 4\] = 1000.* is finite but beyond float32"):
        kestravane.high_pass(np.where(x == 3.5e38, 10**400, x).astype(object), 3)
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


def _reverse_views():
    m = walk(6 * 300, seed=30).reshape(6, 300)
    # (name, x, axis, the series as rows)
    return [
        ("m[::-1]", m[::-1], -1, m[::-1]),
        ("np.flipud(m)", np.flipud(m), -1, m[::-1]),
        ("m[::-2]", m[::-2], -1, m[::-2]),
        ("m[:, ::-1]", m[:, ::-1], -1, m[:, ::-1]),
        ("m.T[:, ::-1], axis=0", m.T[:, ::-1], 0, m[::-1]),
        ("m.T[::-1], axis=0", m.T[::-1], 0, m[:, ::-1]),
        ("m[:, ::3]", m[:, ::3], -1, m[:, ::3]),
        ("zero stride between series", np.broadcast_to(m[0], (4, 300)), -1, np.stack([m[0]] * 4)),
        ("zero stride along a series", np.broadcast_to(m[:, :1], (6, 300)), -1,
         np.repeat(m[:, :1], 300, axis=1)),
        ("big-endian", m.astype(">f4"), -1, m),
        ("unaligned", np.frombuffer(b"\0" + m.tobytes(), dtype=np.float32, offset=1, count=m.size)
         .reshape(m.shape), -1, m),
    ]


@pytest.mark.parametrize("name, x, axis, rows", _reverse_views(), ids=[v[0] for v in _reverse_views()])
def test_any_memory_order_gives_each_series_its_own_result(filters, name, x, axis, rows):
    function, settings, export = filters
    expected = np.stack([export(row, *settings) for row in rows])
    y = function(x, *settings, axis=axis)
    assert_same_bits(y if axis == -1 else y.T, expected)
    sweep = function(x, *(([s, s] if i == 0 else s) for i, s in enumerate(settings)), axis=axis)
    assert_same_bits(sweep[..., 1] if axis == -1 else sweep[..., 1].T, expected)
    # One series of the same memory, a 1-D series in reverse order, and an
    # out= view in reverse order.
    assert_same_bits(function(x[0] if axis == -1 else x[:, 0], *settings), expected[0])
    assert_same_bits(function(rows[0][::-1].copy()[::-1], *settings), expected[0])
    buffer = np.zeros(x.shape, dtype=np.float32)
    function(x, *settings, axis=axis, out=buffer[::-1])
    assert_same_bits(buffer[::-1] if axis == -1 else buffer[::-1].T, expected)
    unaligned = np.frombuffer(bytearray(x.size * 4 + 1), dtype=np.float32, offset=1,
                              count=x.size).reshape(x.shape)
    function(x, *settings, axis=axis, out=unaligned)
    assert_same_bits(unaligned if axis == -1 else unaligned.T, expected)


def _sparse_float32(tmp_path, count):
    """A contiguous float32 array of `count` zeros over a sparse file: no
    memory or disk is spent on it."""
    import mmap
    path = tmp_path / "zeros"
    with open(path, "wb") as f:
        f.truncate(count * 4)
    with open(path, "rb") as f:
        return np.frombuffer(mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ), dtype=np.float32)


@pytest.mark.parametrize("make", [
    lambda zeros: zeros,                                        # the fast path's own kind
    lambda zeros: np.broadcast_to(np.float64(1.0), zeros.shape),  # float64, zero stride
    lambda zeros: np.broadcast_to(np.float32(1.0), (2, zeros.shape[0])),
    lambda zeros: np.broadcast_to(np.float32(1.0), (zeros.shape[0], 3)).T.T,  # along axis 0
])
def test_a_series_beyond_int32_is_refused_on_every_path(tmp_path, filters, make):
    function, settings, _ = filters
    x = make(_sparse_float32(tmp_path, 2**31))
    axis = 0 if x.ndim == 2 and x.shape[1] == 3 else -1
    with pytest.raises(ValueError, match=r"2147483648 values per series; the module takes at most "
                                         r"2147483647"):
        function(x, *settings, axis=axis)


@pytest.mark.parametrize("x, expected", [
    (np.arange(20, dtype=np.float16), np.arange(20, dtype=np.float32)),
    (np.arange(20, dtype=np.longdouble), np.arange(20, dtype=np.float32)),
    (np.arange(20, dtype=np.uint8), np.arange(20, dtype=np.float32)),
    (np.arange(20, dtype=np.int16), np.arange(20, dtype=np.float32)),
    (np.arange(20, dtype=np.uint64), np.arange(20, dtype=np.float32)),
    (np.arange(20.0).astype(object), np.arange(20, dtype=np.float32)),
    ([1, 2.5, np.float32(3), np.int8(4)] * 5, np.array([1, 2.5, 3, 4] * 5, dtype=np.float32)),
    (np.array([BIG, -BIG, 0] * 7, dtype=object), np.array([NEAREST, -NEAREST, 0] * 7, np.float32)),
    (np.array([Fraction(BIG, 2**80), 0] * 10, dtype=object),
     np.array([NEAREST / 2**80, 0] * 10, dtype=np.float32)),
    (np.array([np.longdouble(BIG), 0] * 10, dtype=object), np.array([NEAREST, 0] * 10, np.float32)),
    (np.array([np.uint64(BIG), np.int64(-BIG)] * 10, dtype=object),
     np.array([NEAREST, -NEAREST] * 10, dtype=np.float32)),
])
def test_real_kinds_are_accepted(filters, x, expected):
    function, settings, export = filters
    assert_same_bits(function(x, *settings), export(expected, *settings))


@pytest.mark.parametrize("x, words", [
    (np.array([True, False]), "booleans"),
    (np.array(["2024-01-01"], dtype="datetime64[ns]"), "datetimes"),
    (np.array([1, 2], dtype="timedelta64[s]"), "timedeltas"),
    (np.array(["1.5", "2"]), "strings"),
    (np.array([b"1.5"]), "strings"),
    (np.array([1 + 2j]), "complex numbers"),
    (np.array([1.0, "2"], dtype=object), "str"),
    (np.array([1.0, None], dtype=object), "NoneType"),
    (np.array([1.0, True], dtype=object), "bool"),
    (["a", "b"], "strings"),
    (np.zeros(3, dtype=[("a", "f4")]), "structured"),
])
def test_other_kinds_are_refused_by_name(filters, x, words):
    function, settings, _ = filters
    with pytest.raises(TypeError, match=f"x must hold real numbers .*{words}"):
        function(x, *settings)


def test_a_masked_array_says_how_to_fill_it(filters):
    function, settings, _ = filters
    x = np.ma.masked_array(walk(10), mask=[0, 1] * 5)
    with pytest.raises(TypeError, match=r"masked array.*x\.filled\(np\.nan\)"):
        function(x, *settings)


def test_a_memory_shortage_is_never_nan(tmp_path):
    """One oscillator series with too little address space for the module's
    scratch (12 bytes per value): the numbers still come, through the series
    library, bit for bit; a shortage there is a MemoryError."""
    script = """
import resource, sys
import numpy as np
import kestravane
from kestravane import _library
n = 5_000_000
x = (100 + np.cumsum(np.random.default_rng(1).standard_normal(n))).astype(np.float32)
head = np.empty(1000, np.float32)
_library.module.Kestravane(x.ctypes.data, 10, 4, 1000, head.ctypes.data)
with open("/proc/self/statm") as f:
    size = int(f.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (size + 4 * n + 8 * 2**20, resource.RLIM_INFINITY))
raw = np.empty(n, np.float32)
_library.module.Kestravane(x.ctypes.data, 10, 4, n, raw.ctypes.data)
assert np.isnan(raw).all(), "the limit should starve the module"
del raw
y = kestravane.oscillator(x, 10, 4)
assert not np.isnan(y).any()
assert (y[:1000].view(np.uint32) == head.view(np.uint32)).all()
print("ok")
"""
    import subprocess
    import sys
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert run.returncode == 0 and run.stdout.strip() == "ok", run.stderr


def test_settings_broadcast_like_numpy():
    x = walk(400, seed=31)
    rows = np.stack([x, walk(400, seed=32)])
    grid = kestravane.oscillator(rows, np.arange(5, 25)[:, np.newaxis], [2, 3, 4])
    assert grid.shape == (2, 400, 20, 3)
    for s, r in [(5, 2), (12, 3), (24, 4)]:
        assert_same_bits(grid[1, :, s - 5, r - 2], export_oscillator(rows[1], s, r))
    pairwise = kestravane.oscillator(x, [5, 9], [3, 2])
    assert pairwise.shape == (400, 2)
    assert_same_bits(pairwise[:, 1], export_oscillator(x, 9, 2))
    periods = kestravane.high_pass(rows, np.array([[3], [7]]), axis=-1)
    assert periods.shape == (2, 400, 2, 1)
    assert_same_bits(periods[0, :, 1, 0], export_high_pass(x, 7))
    # A 0-d array is one setting, not a sweep.
    assert kestravane.high_pass(x, np.array(7)).shape == (400,)


@pytest.mark.parametrize("layout", ["1-D", "rows", "columns"])
def test_missing_skip_filters_the_numbers_alone(filters, layout):
    function, settings, export = filters
    x = walk(500, seed=33)
    x[[0, 1, 50, 51, 52, 300, 499]] = np.nan
    numbers = ~np.isnan(x)
    expected = np.full(500, np.nan, dtype=np.float32)
    expected[numbers] = export(x[numbers], *settings)
    if layout == "1-D":
        assert_same_bits(function(x, *settings, missing="skip"), expected)
        return
    clean = walk(500, seed=34)
    rows = np.stack([x, clean, np.full(500, np.nan, np.float32)])
    want = np.stack([expected, export(clean, *settings), np.full(500, np.nan, np.float32)])
    if layout == "rows":
        assert_same_bits(function(rows, *settings, missing="skip"), want)
    else:
        out = np.asfortranarray(rows.T)
        assert function(out, *settings, axis=0, missing="skip", out=out) is out
        assert_same_bits(out.T, want)
