"""high_pass and oscillator over arrays, pandas objects and sweeps.

Every value is computed by the native libraries: a single series by the
module's own export (HighPass, Kestravane), several series or settings by the
series library's many-functions, which give the export's bits job by job.
Python only arranges the jobs:

  - each series is a contiguous run of float32 values; input that is not
    (another dtype, or series that do not lie along a contiguous axis) is
    converted or copied once;
  - leading NaNs are skipped: job j starts at its series' first number, and
    the result is NaN before it;
  - results are written straight into their final array (or `out`), whose
    series axis is contiguous.
"""

import ctypes
import sys

import numpy as np

from . import _library, _settings, _values

try:
    from numpy.lib.array_utils import normalize_axis_index
except ImportError:  # numpy before 2.0
    from numpy.core.multiarray import normalize_axis_index

_INT32_MAX = _settings.INT32_MAX
_FLOAT32 = np.dtype(np.float32)


def _address(array):
    """The address of an array's first value. (ctypes' view of a writable
    buffer is found faster than numpy's own .ctypes attribute.)"""
    try:
        return ctypes.addressof(ctypes.c_char.from_buffer(array))
    except (TypeError, ValueError, BufferError):
        return array.ctypes.data


def _plain_series(x, threads, out):
    """Whether the call is one contiguous float32 series starting with a
    number, to be passed straight to the export: the common case, kept to a
    few attribute tests since its cost is paid on every call."""
    return (type(x) is np.ndarray and x.ndim == 1 and x.dtype is _FLOAT32 and out is None
            and type(threads) is int and threads >= 0 and x.flags.c_contiguous
            and x.shape[0] > 0 and x.item(0) == x.item(0))


def _export_call(export, x, *settings):
    y = np.empty(x.shape[0], dtype=np.float32)
    export(_address(x), *settings, x.shape[0], _address(y))
    return y


def _pandas():
    return sys.modules.get("pandas")


def _unwrap(x, axis):
    """(values, series axis, pandas object or None)."""
    pd = _pandas()
    if pd is not None and isinstance(x, (pd.Series, pd.DataFrame)):
        if axis != -1:
            raise ValueError("axis applies to arrays; a Series is one series and a DataFrame's "
                             "series are its columns")
        # Nullable (extension) columns hold pd.NA, which becomes NaN.
        dtypes = x.dtypes if isinstance(x, pd.DataFrame) else [x.dtype]
        if any(isinstance(t, pd.api.extensions.ExtensionDtype) for t in dtypes):
            return x.to_numpy(dtype=np.float64, na_value=np.nan), 0, x
        return x.to_numpy(), 0, x
    values = np.asarray(x)
    if values.ndim not in (1, 2):
        raise TypeError(f"x must be a 1-D or 2-D array of values, not {values.ndim}-D")
    axis = normalize_axis_index(axis, values.ndim)
    return values, axis, None


def _check_out(out, shape):
    if not isinstance(out, np.ndarray):
        raise TypeError(f"out must be a numpy array, not {type(out).__name__}")
    if out.dtype != np.float32:
        raise TypeError(f"out must be a float32 array, not {out.dtype}")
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


def _run(x, settings, keys, axis, threads, out, export, many):
    threads = _settings.thread_count(threads)
    values, axis, wrapper = _unwrap(x, axis)
    if wrapper is not None and out is not None:
        raise TypeError("out applies to numpy arrays, not to pandas objects")
    values = _values.as_float32(values, "x")
    sweep = keys is not None
    if not sweep and wrapper is None and _plain_series(values, threads, out):
        return _export_call(export, values, *(s[0] for s in settings))
    setting_count = len(settings[0])

    series = np.moveaxis(values, axis, -1)
    rows = series[np.newaxis] if series.ndim == 1 else series
    if rows.strides[1] != 4:
        rows = np.ascontiguousarray(rows)
    if rows.shape[1] > _INT32_MAX:
        raise ValueError(f"x has {rows.shape[1]} values per series; the module takes at most "
                         f"{_INT32_MAX}")

    shape = values.shape + ((setting_count,) if sweep else ())
    jobs = None
    if out is not None:
        _check_out(out, shape)
        jobs = _jobs_view(out, axis, sweep, values.ndim)
        in_place = (setting_count == 1 and jobs[0].strides == rows.strides
                    and jobs.__array_interface__["data"][0] == rows.__array_interface__["data"][0])
        if jobs.strides[2] != 4 or (not in_place and np.shares_memory(jobs, rows)):
            jobs = None
    direct = jobs is not None
    if not direct:
        jobs = np.empty((setting_count,) + rows.shape, dtype=np.float32)

    if jobs.size:
        _compute(rows, settings, jobs, threads, export, many)
    if out is None:
        result = _result_view(jobs, axis, sweep, values.ndim)
    else:
        if not direct:
            _jobs_view(out, axis, sweep, values.ndim)[...] = jobs
        result = out
    return _wrap(result, wrapper, keys)


def _compute(rows, settings, jobs_out, threads, export, many):
    series_count, n = rows.shape
    setting_count = jobs_out.shape[0]
    first = _first_numbers(rows)
    for r in np.flatnonzero(first):
        jobs_out[:, r, :first[r]] = np.nan
    counts = n - first
    same_memory = rows.__array_interface__["data"][0] == jobs_out.__array_interface__["data"][0]
    if series_count == 1 and setting_count == 1 and not same_memory:
        start = int(first[0])
        export(_address(rows[0, start:]), *(values[0] for values in settings), int(counts[0]),
               _address(jobs_out[0, 0, start:]))
        return
    job_count = series_count * setting_count
    if job_count > _INT32_MAX:
        raise ValueError(f"{job_count} jobs are more than the series library takes at once")
    input_base = rows.__array_interface__["data"][0]
    output_base = jobs_out.__array_interface__["data"][0]
    offsets = first.astype(np.uint64) * 4
    inputs = np.tile(input_base + np.arange(series_count, dtype=np.uint64) * rows.strides[0] + offsets,
                     setting_count)
    outputs = (output_base
               + (np.arange(setting_count, dtype=np.uint64) * jobs_out.strides[0])[:, np.newaxis]
               + np.arange(series_count, dtype=np.uint64) * jobs_out.strides[1] + offsets).ravel()
    job_settings = [np.repeat(np.asarray(values, dtype=np.int32), series_count) for values in settings]
    job_counts = np.tile(counts.astype(np.int32), setting_count)
    status = many(job_count, inputs.ctypes.data, *(v.ctypes.data for v in job_settings),
                  job_counts.ctypes.data, outputs.ctypes.data, threads)
    if status == _library.NO_MEMORY:
        raise MemoryError("the series library could not allocate its bookkeeping")
    if status != _library.OK:
        raise RuntimeError(f"the series library refused the jobs (status {status})")


def _wrap(result, wrapper, keys):
    if wrapper is None:
        return result
    pd = _pandas()
    if isinstance(wrapper, pd.Series):
        if keys is None:
            return pd.Series(result, index=wrapper.index, name=wrapper.name, copy=False)
        return pd.DataFrame(result, index=wrapper.index, columns=pd.Index(keys), copy=False)
    if keys is None:
        return pd.DataFrame(result, index=wrapper.index, columns=wrapper.columns, copy=False)
    # (value, column, setting) to columns ordered by setting, then column.
    flat = np.moveaxis(result, -1, 1).reshape(result.shape[0], -1)
    columns = pd.MultiIndex.from_tuples([(key, column) for key in keys for column in wrapper.columns])
    return pd.DataFrame(flat, index=wrapper.index, columns=columns, copy=False)


def high_pass(x, period, *, axis=-1, threads=0, out=None):
    """The two-pole high-pass filter of each series in `x`.

    x       a 1-D or 2-D array-like, a pandas Series or a DataFrame. float32
            values are used as they are; float64 and integer values are
            rounded once to the nearest float32 (the module computes in single
            precision), and a finite value beyond float32's range is a
            ValueError. A 2-D array's series lie along `axis`; a DataFrame's
            series are its columns.
    period  the cut-off period in bars: an integer from 1 to 2**31 - 1, or a
            sequence of them for a sweep, whose results gain a last axis of
            periods (arrays) or columns keyed by period (pandas).
    threads 0 for every processor the process may use, n for at most n; the
            bits never depend on it.
    out     a float32 array of the result's shape to write into; it may be
            `x` itself.

    Returns the same kind as `x` (arrays give float32 arrays, a Series a
    Series with its index and name, a DataFrame a DataFrame with its index and
    columns), bit for bit what HighPass gives. Leading NaNs are skipped: the
    result is NaN there and the filter starts at the first number. A NaN after
    that passes into the recursion, and the rest of that series is NaN.
    """
    if type(period) is int and 0 < period <= _INT32_MAX and _plain_series(x, threads, out):
        return _export_call(_library.module.HighPass, x, period)
    settings, keys = _settings.high_pass_settings(period)
    return _run(x, settings, keys, axis, threads, out, _library.module.HighPass,
                _library.series.kestravane_high_pass_many)


def oscillator(x, short_period, ratio, *, axis=-1, threads=0, out=None):
    """The band oscillator of each series in `x`: the high-pass filter at the
    long period short_period * ratio minus the filter at short_period, divided
    by the mean square of the first 100 differences.

    short_period and ratio are integers from 1 to 2**31 - 1 whose product fits
    too; either (or both, taken pairwise) may be a sequence for a sweep, keyed
    by what varies. `x`, `axis`, `threads`, `out`, the dtypes, the NaN rule and
    the kind of the result are as in high_pass; the values are bit for bit what
    Kestravane gives.
    """
    if (type(short_period) is int and type(ratio) is int and 0 < short_period and 0 < ratio
            and short_period * ratio <= _INT32_MAX and _plain_series(x, threads, out)):
        return _export_call(_library.module.Kestravane, x, short_period, ratio)
    settings, keys = _settings.oscillator_settings(short_period, ratio)
    return _run(x, settings, keys, axis, threads, out, _library.module.Kestravane,
                _library.series.kestravane_oscillator_many)
