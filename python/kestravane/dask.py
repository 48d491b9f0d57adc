"""The filters over a Dask DataFrame in long format: one row per (key, time).

  assign(frame, name, filter, *settings, value, by, order, missing="propagate")
  high_pass(frame, period, *, value, by, order, missing="propagate")
  oscillator(frame, short_period, ratio, *, value, by, order, missing="propagate")

`frame` holds a key column `by` (a symbol, say), a time column `order` and a
`value` column, with the rows spread over partitions in any order. Each key's
rows, sorted by `order`, are one series, filtered exactly as
kestravane.high_pass or kestravane.oscillator filter it (same bits, leading
NaNs skipped, `missing` as there). Rows whose key or time is missing (NaN,
None, NA, NaT) belong to no series: they are kept, and their result is NaN.

How each row gets its own value back:

  - assign shuffles the rows so that each key's rows are in one partition,
    filters each key there, and writes the result into each row as a new
    column. It never aligns anything by index, so it is right for every
    frame: a duplicate index (per-symbol frames concatenated, or read_csv's,
    which restarts in every block), unknown divisions, any column names.
  - high_pass and oscillator return a Series to be aligned by index with the
    frame, which is honest only when the index says which row is which: the
    frame's divisions must be known (else a ValueError pointing at assign),
    and its index must not repeat (a ValueError at compute time, from the
    partition where it does). The result is partitioned as the frame is, so
    frame.assign(hp=result) puts each value on its own row.

Each key's series is gathered on one worker (a shuffle), so a key's rows must
fit in a worker's memory; the keys are spread over the workers. Every worker
needs the native libraries and this package installed. `order` should not
repeat within a key: equal times keep no defined order.
"""

import numpy as np
import pandas as pd

from . import _filters, _settings, _values

_RESULT = "__kestravane_result__"
_INDEX = "__kestravane_index__"


def _filter(filter, settings, missing):
    """(function of one key's values, the filter's name), settings checked."""
    missing = _settings.missing_rule(missing)
    if filter in (_filters.high_pass, "high_pass"):
        if len(settings) != 1:
            raise TypeError(f"high_pass takes one setting, period; {len(settings)} given")
        period = _settings.positive_int32(settings[0], "period")
        return lambda x: _filters.high_pass(x, period, threads=1, missing=missing)
    if filter in (_filters.oscillator, "oscillator"):
        if len(settings) != 2:
            raise TypeError(f"oscillator takes two settings, short_period and ratio; "
                            f"{len(settings)} given")
        short_period = _settings.positive_int32(settings[0], "short_period")
        ratio = _settings.positive_int32(settings[1], "ratio")
        _settings.long_period(short_period, ratio)
        return lambda x: _filters.oscillator(x, short_period, ratio, threads=1, missing=missing)
    raise TypeError(f"filter must be kestravane.high_pass or kestravane.oscillator, not {filter!r}")


def _check_columns(frame, value, by, order):
    import dask.dataframe as dd

    if not isinstance(frame, dd.DataFrame):
        raise TypeError(f"frame must be a dask DataFrame, not {type(frame).__name__}")
    for name, column in (("value", value), ("by", by), ("order", order)):
        try:
            hash(column)
        except TypeError:
            raise TypeError(f"{name} must name one column, not a {type(column).__name__} "
                            f"{column!r}: join several key columns into one first") from None
        if column not in frame.columns:
            raise ValueError(f"{name}={column!r} is not a column of the frame")
    _values.real_values(frame._meta[value], f"the value column {value!r}")


def _filter_partition(part, name, compute, value, by, order):
    """One partition, which holds each of its keys' rows whole, with the
    result as column `name`, row for row."""
    result = np.full(len(part), np.nan, dtype=np.float32)
    if len(part):
        keys, _ = pd.factorize(part[by])  # a missing key is -1
        keys[part[order].isna().to_numpy()] = -1  # a row without a time has no place either
        values, _ = _values.real_values(part[value], f"the value column {value!r}")
        # Positions sorted by key, then time; the sort is stable.
        positions = pd.DataFrame({"key": keys, "time": part[order].array}).sort_values(
            ["key", "time"]).index.to_numpy()
        sorted_keys = keys[positions]
        starts = np.flatnonzero(np.diff(sorted_keys, prepend=-2))
        for start, end in zip(starts, np.append(starts[1:], len(part))):
            if sorted_keys[start] >= 0:
                rows = positions[start:end]
                result[rows] = compute(values[rows])
    part = part.copy(deep=False)
    part[name] = result
    return part


def _assign(frame, name, compute, value, by, order):
    meta = frame._meta.copy(deep=False)
    meta[name] = np.array([], dtype=np.float32)
    return frame.shuffle(by).map_partitions(_filter_partition, name, compute, value, by, order,
                                            meta=meta)


def assign(frame, name, filter, *settings, value, by, order, missing="propagate"):
    """The frame with each key's filtered series as a new column.

    Parameters
    ----------
    frame : dask.dataframe.DataFrame
        Long format: a key column, a time column and a value column, in any
        row order and partitioning; any index, repeated or not.
    name : hashable
        The new column's name (an existing column of that name is replaced).
    filter : kestravane.high_pass or kestravane.oscillator
    *settings : int
        The filter's settings: period, or short_period and ratio.
    value, by, order : hashable
        The value column, the key column and the time column.
    missing : {"propagate", "skip"}, optional
        As in `kestravane.high_pass`.

    Returns
    -------
    dask.dataframe.DataFrame
        The frame's rows, each with its own result (float32) in column
        `name`. The rows are shuffled so that each key's rows lie in one
        partition; the divisions are unknown.

    Raises
    ------
    TypeError
        If the value column does not hold real numbers, or the filter or
        its number of settings is wrong.
    ValueError
        If a column is missing or a setting is out of range.

    See Also
    --------
    high_pass, oscillator : the result as a Series aligned by index.

    Examples
    --------
    >>> import dask.dataframe as dd, pandas as pd, kestravane, kestravane.dask
    >>> ticks = pd.DataFrame({"symbol": ["A", "B"] * 6, "time": [t for t in range(6) for _ in "AB"],
    ...                       "close": [1.0, 9, 2, 8, 4, 9, 8, 7, 16, 9, 32, 6]})
    >>> result = kestravane.dask.assign(dd.from_pandas(ticks, npartitions=3), "hp",
    ...                                 kestravane.high_pass, 3,
    ...                                 value="close", by="symbol", order="time")
    >>> result.compute().sort_values(["symbol", "time"])["hp"].tolist()  # doctest: +NORMALIZE_WHITESPACE
    [0.0, 0.0, 0.0, 0.0, 1.0926587581634521, 2.230025053024292,
     0.0, 0.0, 0.0, 0.0, 1.0926587581634521, -1.3211162090301514]
    """
    compute = _filter(filter, settings, missing)
    _check_columns(frame, value, by, order)
    return _assign(frame, name, compute, value, by, order)


def _unique_index_series(part, value, index_name):
    if not part.index.is_unique:
        repeated = part.index[part.index.duplicated()][0]
        raise ValueError(f"the frame's index repeats ({repeated!r}), so a result aligned by index "
                         "cannot say which row a value belongs to: use kestravane.dask.assign, "
                         "which writes each row's value into the row itself")
    series = part[_RESULT].rename(value)
    series.index = series.index.rename(index_name)
    return series


def _aligned(frame, compute, value, by, order, function):
    _check_columns(frame, value, by, order)
    if not frame.known_divisions:
        raise ValueError(
            "the frame's divisions are unknown (as after read_csv or read_parquet), so a result "
            "aligned by index cannot be put on the frame's rows: use "
            f"kestravane.dask.assign(frame, name, kestravane.{function}, ...), which writes each "
            "row's value into the row itself, or set a sorted, unique index first")
    columns = list(dict.fromkeys([by, order, value]))
    table = _assign(frame[columns], _RESULT, compute, value, by, order)[[_RESULT]]
    # Back to the frame's partitions, by index.
    table.index = table.index.rename(_INDEX)
    table = table.reset_index().set_index(_INDEX, divisions=list(frame.divisions))
    meta = pd.Series(np.array([], dtype=np.float32), name=value,
                     index=frame._meta.index)
    return table.map_partitions(_unique_index_series, value, frame.index.name, meta=meta)


def high_pass(frame, period, *, value, by, order, missing="propagate"):
    """kestravane.high_pass of each key's series, aligned by the frame's index.

    Parameters
    ----------
    frame : dask.dataframe.DataFrame
        Long format, with known divisions and an index that does not repeat
        (otherwise use `assign`).
    period : int
        As in `kestravane.high_pass`.
    value, by, order : hashable
        The value column, the key column and the time column.
    missing : {"propagate", "skip"}, optional
        As in `kestravane.high_pass`.

    Returns
    -------
    dask.dataframe.Series
        float32, named after `value`, partitioned as the frame: each row's
        value on the row's index, ready for ``frame.assign(hp=result)``.

    Raises
    ------
    ValueError
        If the frame's divisions are unknown (at once) or its index repeats
        (at compute time); both name `assign`. Otherwise as `assign`.

    See Also
    --------
    assign : the result written into each row, for any frame.
    oscillator : the band oscillator per key.

    Examples
    --------
    >>> import dask.dataframe as dd, pandas as pd, kestravane.dask
    >>> ticks = dd.from_pandas(pd.DataFrame({"symbol": ["A", "B"] * 4,
    ...                                      "time": [0, 0, 1, 1, 2, 2, 3, 3],
    ...                                      "close": [1.0, 5, 2, 4, 4, 3, 8, 2]}), npartitions=2)
    >>> hp = kestravane.dask.high_pass(ticks, 3, value="close", by="symbol", order="time")
    >>> ticks.assign(hp=hp).compute()["hp"].dtype
    dtype('float32')
    """
    compute = _filter(_filters.high_pass, (period,), missing)
    return _aligned(frame, compute, value, by, order, "high_pass")


def oscillator(frame, short_period, ratio, *, value, by, order, missing="propagate"):
    """kestravane.oscillator of each key's series, aligned by the frame's index.

    Parameters
    ----------
    short_period, ratio : int
        As in `kestravane.oscillator`.
    frame, value, by, order, missing
        As in `high_pass`.

    Returns
    -------
    dask.dataframe.Series
        float32, named after `value`, partitioned as the frame.

    Raises
    ------
    ValueError
        As `high_pass`; also for a long period above 2**31 - 1.

    See Also
    --------
    assign : the result written into each row, for any frame.
    high_pass : the high-pass filter per key.

    Examples
    --------
    >>> import dask.dataframe as dd, numpy as np, pandas as pd, kestravane.dask
    >>> ticks = dd.from_pandas(pd.DataFrame({"symbol": "A", "time": np.arange(300),
    ...                                      "close": 100 + np.sin(np.arange(300) / 7)}),
    ...                        npartitions=3)
    >>> osc = kestravane.dask.oscillator(ticks, 10, 4, value="close", by="symbol", order="time")
    >>> bool((osc.compute().to_numpy() == kestravane.oscillator(ticks["close"].compute(), 10, 4)).all())
    True
    """
    compute = _filter(_filters.oscillator, (short_period, ratio), missing)
    return _aligned(frame, compute, value, by, order, "oscillator")
