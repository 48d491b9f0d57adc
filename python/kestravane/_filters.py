"""high_pass and oscillator over arrays, pandas objects and sweeps.

Every value is computed by the native libraries: a single series by the
module's own export (HighPass, Kestravane), several series or settings by the
series library's many-functions, which give the export's bits job by job.
Python only checks the call and arranges the jobs:

  - every call goes through one check of its settings, its values
    (_values.real_values), its axis, threads and `missing`; the call for one
    contiguous float32 series is a fast way through those checks, never
    around them;
  - each series is a contiguous run of aligned native float32 values; input
    that is not (another dtype, series that do not lie along a contiguous
    axis, in any memory order, or unaligned memory) is converted or copied
    once. The C calls take
    int32 counts, so a series beyond 2**31 - 1 values is refused before any
    copy;
  - leading NaNs are skipped: job j starts at its series' first number, and
    the result is NaN before it. With missing="skip" every NaN is left out:
    each series' numbers are packed to the front, filtered, and put back in
    their places;
  - results are written straight into their final array (or `out`), whose
    series axis is contiguous; the job tables hold signed byte offsets, so
    series may lie in reverse memory order.

Kestravane writes NaN everywhere when it cannot get its scratch memory, as it
does when a NaN among the first 100 numbers makes its normaliser NaN. A
single series whose first result is NaN is therefore run again through the
series library, which needs no scratch and gives the same bits: the numbers
if there was a shortage, the same NaNs if not, and a MemoryError if even its
bookkeeping cannot be had.
"""

import ctypes
import numbers

import numpy as np

from . import _library, _settings, _values

try:
    from numpy.lib.array_utils import normalize_axis_index
except ImportError:  # numpy before 2.0
    from numpy.core.multiarray import normalize_axis_index

_INT32_MAX = _settings.INT32_MAX
_FLOAT32 = _values.FLOAT32


class _Filter:
    def __init__(self, export, many, may_lack_scratch):
        self.export, self.many, self.may_lack_scratch = export, many, may_lack_scratch


_HIGH_PASS = _Filter(_library.module.HighPass, _library.series.kestravane_high_pass_many, False)
_OSCILLATOR = _Filter(_library.module.Kestravane, _library.series.kestravane_oscillator_many, True)


def _address(array):
    """The address of an array's first value. (ctypes' view of a writable
    buffer is found faster than numpy's own .ctypes attribute.)"""
    try:
        return ctypes.addressof(ctypes.c_char.from_buffer(array))
    except (TypeError, ValueError, BufferError):
        return array.__array_interface__["data"][0]


def _plain_series(x, axis, threads, out, missing):
    """Whether the call is one contiguous float32 series starting with a
    number, with default-like arguments that need no further check: the
    common case, kept to a few attribute tests since its cost is paid on
    every call. Everything else takes the general path, which checks it."""
    return (type(x) is np.ndarray and x.ndim == 1 and x.dtype is _FLOAT32 and out is None
            and type(missing) is str and missing == "propagate"
            and type(axis) is int and -1 <= axis <= 0
            and type(threads) is int and 0 <= threads <= _INT32_MAX
            and (flags := x.flags).c_contiguous and flags.aligned and 0 < x.shape[0] <= _INT32_MAX
            and x.item(0) == x.item(0))


def _many(filter, inputs, settings, counts, outputs, threads):
    """One call of the series library's many-function over the job tables."""
    status = filter.many(counts.shape[0], inputs.ctypes.data, *(s.ctypes.data for s in settings),
                         counts.ctypes.data, outputs.ctypes.data, threads)
    if status == _library.NO_MEMORY:
        raise MemoryError("the series library could not allocate its bookkeeping")
    if status != _library.OK:
        raise RuntimeError(f"the series library refused the jobs (status {status})")


def _one_series(filter, x, settings, y):
    """The export over one contiguous float32 series x into y."""
    count = x.shape[0]
    filter.export(_address(x), *settings, count, _address(y))
    if filter.may_lack_scratch and y.item(0) != y.item(0):
        table = np.array([x.__array_interface__["data"][0], y.__array_interface__["data"][0]],
                         dtype=np.uint64)
        _many(filter, table[:1], [np.array([s], dtype=np.int32) for s in settings],
              np.array([count], dtype=np.int32), table[1:], 1)


def _export_call(filter, x, *settings):
    y = np.empty(x.shape[0], dtype=np.float32)
    _one_series(filter, x, settings, y)
    return y


def _axis(axis, ndim):
    if not isinstance(axis, numbers.Integral) or isinstance(axis, (bool, np.bool_)):
        raise TypeError(f"axis must be an integer, not {type(axis).__name__}")
    return normalize_axis_index(int(axis), ndim)


def _unwrap(x, axis):
    """(values, series axis, pandas object or None), every kind checked."""
    values, wrapper = _values.real_values(x, "x")
    if wrapper is not None:
        if not (type(axis) is int and axis == -1):
            raise ValueError("axis applies to arrays; a Series is one series and a DataFrame's "
                             "series are its columns")
        return values, 0, wrapper
    if values.ndim not in (1, 2):
        raise TypeError(f"x must be a 1-D or 2-D array of values, not {values.ndim}-D")
    return values, _axis(axis, values.ndim), None


def _check_out(out, shape):
    if not isinstance(out, np.ndarray):
        raise TypeError(f"out must be a numpy array, not {type(out).__name__}")
    if out.dtype != _FLOAT32:
        raise TypeError(f"out must be a float32 array (native byte order), not {out.dtype}")
    if out.shape != shape:
        raise ValueError(f"out must have the result's shape {shape}, not {out.shape}")
    if not out.flags.writeable:
        raise ValueError("out is read-only")


def _first_numbers(rows):
    """Per series, the index of its first value that is not NaN (its length
    if there is none)."""
    n = rows.shape[1]
    first = np.zeros(rows.shape[0], dtype=np.intp)
    if n == 0:
        return first
    starts_nan = np.isnan(rows[:, 0])
    if starts_nan.any():
        nan_rows = np.flatnonzero(starts_nan)
        is_number = ~np.isnan(rows[nan_rows])
        first[nan_rows] = np.where(is_number.any(axis=1), is_number.argmax(axis=1), n)
    return first


def _jobs_view(result, axis, sweep, ndim):
    """The result seen as (setting, series, value): a view, no copy."""
    view = np.moveaxis(result if sweep else result[..., np.newaxis], -1, 0)
    if ndim == 1:
        return view[:, np.newaxis, :]
    return np.moveaxis(view, axis + 1, -1)


def _result_view(jobs, axis, sweep, ndim):
    """The inverse of _jobs_view: (setting, series, value) in the result's order."""
    view = jobs[:, 0, :] if ndim == 1 else np.moveaxis(jobs, -1, axis + 1)
    return np.moveaxis(view, 0, -1) if sweep else view[0]


def _run(x, settings, axis, threads, out, missing, filter):
    threads = _settings.thread_count(threads)
    missing = _settings.missing_rule(missing)
    values, axis, wrapper = _unwrap(x, axis)
    if wrapper is not None and out is not None:
        raise TypeError("out applies to numpy arrays, not to pandas objects")
    if values.shape[axis] > _INT32_MAX:
        raise ValueError(f"x has {values.shape[axis]} values per series; the module takes at most "
                         f"{_INT32_MAX} (2**31 - 1)")
    values = _values.as_float32(values, "x")
    sweep = settings.shape is not None
    if (not sweep and out is None and missing == "propagate" and values.ndim == 1
            and values.flags.c_contiguous and values.flags.aligned and values.shape[0]
            and values.item(0) == values.item(0)):
        # Checked and converted, it is the plain series the export takes.
        return _wrap(_export_call(filter, values, *(v[0] for v in settings.values)), wrapper,
                     settings)

    rows = values[np.newaxis] if values.ndim == 1 else np.moveaxis(values, axis, -1)
    if (rows.strides[1] != 4 and rows.shape[1] > 1) or not rows.flags.aligned:
        rows = rows.copy(order="C")

    shape = values.shape + (settings.shape if sweep else ())
    jobs = None
    if out is not None:
        _check_out(out, shape)
        if not sweep or len(settings.shape) == 1:
            jobs = _jobs_view(out, axis, sweep, values.ndim)
            in_place = (settings.count == 1 and jobs[0].strides == rows.strides
                        and _address_of(jobs) == _address_of(rows))
            if (jobs.strides[2] != 4 and jobs.shape[2] > 1) or not out.flags.aligned or (
                    not in_place and np.shares_memory(jobs, rows)):
                jobs = None
    direct = jobs is not None
    if not direct:
        jobs = np.empty((settings.count,) + rows.shape, dtype=np.float32)

    if jobs.size:
        _compute(rows, settings.values, jobs, threads, filter, missing)
    result = jobs[0, 0] if values.ndim == 1 and not sweep else _result_view(jobs, axis, sweep,
                                                                             values.ndim)
    if sweep:
        result = result.reshape(result.shape[:-1] + settings.shape)
    if out is not None:
        if not direct:
            out[...] = result
        return out
    return _wrap(result, wrapper, settings)


def _address_of(array):
    return array.__array_interface__["data"][0]


def _compute(rows, settings, jobs_out, threads, filter, missing):
    """Each (setting, series) job into jobs_out[setting, series]."""
    if missing == "skip":
        numbers = ~np.isnan(rows)
        if not numbers.all():
            # Each series' numbers, in order, packed to the front of its row.
            counts = numbers.sum(axis=1)
            packed_places = np.arange(rows.shape[1]) < counts[:, np.newaxis]
            packed = np.zeros(rows.shape, dtype=np.float32)
            packed[packed_places] = rows[numbers]
            packed_out = np.empty(jobs_out.shape, dtype=np.float32)
            _run_jobs(packed, np.zeros(rows.shape[0], dtype=np.intp), counts, settings, packed_out,
                      threads, filter)
            for job, packed_job in zip(jobs_out, packed_out):
                job[...] = np.nan
                job[numbers] = packed_job[packed_places]
            return
    first = _first_numbers(rows)
    for r in np.flatnonzero(first):
        jobs_out[:, r, :first[r]] = np.nan
    _run_jobs(rows, first, rows.shape[1] - first, settings, jobs_out, threads, filter)


def _run_jobs(rows, first, counts, settings, jobs_out, threads, filter):
    """Job (s, r) filters rows[r, first[r]:][:counts[r]] with settings[.][s]."""
    series_count = rows.shape[0]
    setting_count = jobs_out.shape[0]
    if (series_count == 1 and setting_count == 1
            and _address_of(rows) != _address_of(jobs_out)):  # HighPass is not in place
        start, count = int(first[0]), int(counts[0])
        if count:
            _one_series(filter, rows[0, start:start + count], [values[0] for values in settings],
                        jobs_out[0, 0, start:start + count])
        return
    job_count = series_count * setting_count
    if job_count > _INT32_MAX:
        raise ValueError(f"{job_count} jobs are more than the series library takes at once")
    # Signed byte offsets: series may lie in reverse memory order.
    offsets = first.astype(np.int64) * 4
    series_in = np.arange(series_count, dtype=np.int64) * rows.strides[0]
    series_out = np.arange(series_count, dtype=np.int64) * jobs_out.strides[1]
    setting_out = np.arange(setting_count, dtype=np.int64) * jobs_out.strides[0]
    inputs = np.tile(_address_of(rows) + series_in + offsets, setting_count)
    outputs = (_address_of(jobs_out) + setting_out[:, np.newaxis] + series_out + offsets).ravel()
    job_settings = [np.repeat(np.asarray(values, dtype=np.int32), series_count) for values in settings]
    job_counts = np.tile(counts.astype(np.int32), setting_count)
    _many(filter, inputs, job_settings, job_counts, outputs, threads)


def _wrap(result, wrapper, settings):
    """The result as the pandas kind of the input: its index, and its name or
    columns; a sweep's columns gain a level per setting, named after it."""
    if wrapper is None:
        return result
    pd = _values.pandas()
    is_series = isinstance(wrapper, pd.Series)
    if settings.shape is None:
        if is_series:
            return pd.Series(result, index=wrapper.index, name=wrapper.name, copy=False)
        return pd.DataFrame(result, index=wrapper.index, columns=wrapper.columns, copy=False)
    count = settings.count
    if is_series:
        outer, outer_names = [pd.Index([wrapper.name] * count, dtype=object)], [None]
    else:
        columns = wrapper.columns
        outer = [columns.get_level_values(level).repeat(count) for level in range(columns.nlevels)]
        outer_names = list(columns.names)
    repeats = 1 if is_series else wrapper.shape[1]
    inner = [np.tile(np.asarray(values, dtype=np.int64), repeats) for values in settings.values]
    columns = pd.MultiIndex.from_arrays(outer + inner, names=outer_names + list(settings.names))
    flat = result.reshape(result.shape[0], -1)
    return pd.DataFrame(flat, index=wrapper.index, columns=columns, copy=False)


def high_pass(x, period, *, axis=-1, threads=0, out=None, missing="propagate"):
    """The two-pole high-pass filter of each series in `x`.

    Parameters
    ----------
    x : array_like, pandas.Series or pandas.DataFrame
        A 1-D or 2-D array of real numbers (a 2-D array's series lie along
        `axis`, in any memory order), a Series, or a DataFrame whose columns
        are the series. float32 values are used as they are; float64, other
        floats and integers are rounded once to the nearest float32 (the
        module computes in single precision). pandas' nullable Float and Int
        columns are read with NA as NaN.
    period : int or array_like of int
        The cut-off period in bars, from 1 to 2**31 - 1. An array of periods
        is a sweep: the result gains the array's axes after `x`'s own.
    axis : int, optional
        The axis of a 2-D array along which each series lies.
    threads : int, optional
        0 for every processor the process may use, n for at most n. The bits
        never depend on it.
    out : numpy.ndarray, optional
        A float32 array of the result's shape to write into; it may be `x`.
    missing : {"propagate", "skip"}, optional
        What a NaN after a series' first number does. "propagate" (the
        default) feeds it to the filter, so the rest of that series is NaN.
        "skip" leaves every NaN out: the filter runs over the numbers alone,
        in order, and the NaNs keep their places in the result (the tool's
        ``--missing skip``). Leading NaNs are skipped either way.

    Returns
    -------
    numpy.ndarray, pandas.Series or pandas.DataFrame
        float32 values, bit for bit what HighPass gives, of shape
        ``x.shape + numpy.shape(period)``. A Series gives a Series with its
        index and name, a DataFrame a DataFrame with its index and columns;
        for a sweep, a DataFrame whose columns are a MultiIndex: the Series'
        name or the frame's columns outermost, then a level named ``period``.

    Raises
    ------
    TypeError
        If `x` holds what is not a real number (booleans, datetimes,
        timedeltas, strings, categoricals, complex numbers, other objects) or
        is a masked array, or a setting is not an integer.
    ValueError
        If a setting is out of range, a series has more than 2**31 - 1
        values, a finite value is beyond float32's range, or `axis`, `out` or
        `missing` do not fit the call.
    MemoryError
        If the series library cannot allocate its bookkeeping.

    See Also
    --------
    oscillator : the band oscillator, the difference of two such filters.
    HighPassStream : the same filter one bar at a time.
    kestravane.dask.assign : the filter per key over a Dask DataFrame.

    Examples
    --------
    >>> import numpy as np, kestravane
    >>> print(kestravane.high_pass([1, 2, 4, 8, 16, 32], 3))
    [0.        0.        0.        0.        1.0926588 2.230025 ]

    NaNs before the first number are skipped; with ``missing="skip"`` the
    later ones are too, and keep their places:

    >>> print(kestravane.high_pass([np.nan, 1, 2, 4, 8, np.nan, 16], 3, missing="skip"))
    [      nan 0.        0.        0.        0.              nan 1.0926588]

    An array of periods is a sweep, one column per period:

    >>> kestravane.high_pass(np.arange(100.0), [10, 20, 40]).shape
    (100, 3)
    """
    if type(period) is int and 0 < period <= _INT32_MAX and _plain_series(x, axis, threads, out,
                                                                          missing):
        return _export_call(_HIGH_PASS, x, period)
    return _run(x, _settings.high_pass_settings(period), axis, threads, out, missing, _HIGH_PASS)


def oscillator(x, short_period, ratio, *, axis=-1, threads=0, out=None, missing="propagate"):
    """The band oscillator of each series in `x`.

    The high-pass filter at the long period ``short_period * ratio`` minus
    the filter at `short_period`, divided by the root of the mean square of
    the first 100 of those differences (by 1 when that mean is zero).

    Parameters
    ----------
    x : array_like, pandas.Series or pandas.DataFrame
        As in `high_pass`.
    short_period, ratio : int or array_like of int
        Integers from 1 to 2**31 - 1 whose product, the long period, fits in
        that range too. Arrays are a sweep and broadcast against each other as
        numpy's arrays do: two sequences of one length are taken pairwise,
        ``short_period=np.arange(5, 25)[:, None], ratio=[2, 3, 4]`` is the
        20 x 3 grid. The result gains the broadcast shape's axes.
    axis, threads, out : optional
        As in `high_pass`.
    missing : {"propagate", "skip"}, optional
        "propagate" (the default) feeds a NaN after a series' first number to
        the filters. A NaN among the first 100 numbers makes the normaliser
        NaN, and so every value of that series, earlier ones included; a
        later NaN makes the rest of the series NaN. "skip" leaves every NaN
        out: the oscillator runs over the numbers alone and the NaNs keep
        their places. Leading NaNs are skipped either way.

    Returns
    -------
    numpy.ndarray, pandas.Series or pandas.DataFrame
        float32 values, bit for bit what Kestravane gives, of shape
        ``x.shape`` followed by the settings' broadcast shape. pandas results
        are as in `high_pass`; a sweep's columns have levels ``short_period``
        and ``ratio`` after the Series' name or the frame's columns.

    Raises
    ------
    TypeError, ValueError
        As in `high_pass`; a long period above 2**31 - 1 is a ValueError.
    MemoryError
        If neither the module nor the series library can get the memory
        they need.

    See Also
    --------
    high_pass : one of the two filters.
    OscillatorStream : the oscillator one bar at a time.
    kestravane.dask.assign : the oscillator per key over a Dask DataFrame.

    Examples
    --------
    >>> import numpy as np, kestravane
    >>> prices = 100 + np.sin(np.arange(300) / 7)
    >>> kestravane.oscillator(prices, 10, 4).dtype
    dtype('float32')

    A grid of settings, one axis per setting:

    >>> grid = kestravane.oscillator(prices, np.arange(5, 25)[:, None], [2, 3, 4])
    >>> grid.shape
    (300, 20, 3)
    >>> bool(grid[-1, 5, 1] == kestravane.oscillator(prices, 10, 3)[-1])
    True
    """
    if (type(short_period) is int and type(ratio) is int and 0 < short_period and 0 < ratio
            and short_period * ratio <= _INT32_MAX
            and _plain_series(x, axis, threads, out, missing)):
        return _export_call(_OSCILLATOR, x, short_period, ratio)
    return _run(x, _settings.oscillator_settings(short_period, ratio), axis, threads, out, missing,
                _OSCILLATOR)
