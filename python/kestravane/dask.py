"""The filters over a Dask DataFrame in long format: one row per (key, time).

  high_pass(frame, period, *, value, by, order)
  oscillator(frame, short_period, ratio, *, value, by, order)

`frame` holds a key column `by` (a symbol, say), a time column `order` and a
`value` column, with the rows spread over partitions in any order. Each key's
rows, sorted by `order`, are one series, filtered exactly as
kestravane.high_pass or kestravane.oscillator filter it (same bits, leading
NaNs skipped). The result is a float32 dask Series named after `value`, whose
index is the frame's: row for row, the filtered value at that row. When the
frame's divisions are known the result is partitioned as the frame is, so it
can be assigned to it (frame.assign(hp=result)).

Each key's series is gathered on one worker (a groupby shuffle), so a key's
rows must fit in a worker's memory; the keys are spread over the workers.
Every worker needs the native libraries and this package installed. `order`
should not repeat within a key: equal times keep no defined order.
"""

import numpy as np
import pandas as pd

from . import _filters, _settings


def _per_key(compute, value, order):
    def filtered(group):
        group = group.sort_values(order, kind="stable")
        result = compute(group[value].to_numpy())
        return pd.Series(result, index=group.index, name=value)
    return filtered


def _apply(frame, value, by, order, compute):
    for name, column in (("value", value), ("by", by), ("order", order)):
        if column not in frame.columns:
            raise ValueError(f"{name}={column!r} is not a column of the frame")
    meta = pd.Series(dtype=np.float32, name=value)
    meta.index = frame._meta.index
    result = frame[[by, order, value]].groupby(by, group_keys=False).apply(
        _per_key(compute, value, order), meta=meta)
    if frame.known_divisions:
        index_name = frame.index.name or "index"
        table = result.rename(value).to_frame()
        table.index = table.index.rename(index_name)
        table = table.reset_index().set_index(index_name, divisions=list(frame.divisions))
        result = table[value].rename(value)
        result.index = result.index.rename(frame.index.name)
    return result


def high_pass(frame, period, *, value, by, order):
    """high_pass of each key's series; see the module's text."""
    period = _settings.positive_int32(period, "period")
    return _apply(frame, value, by, order, lambda x: _filters.high_pass(x, period, threads=1))


def oscillator(frame, short_period, ratio, *, value, by, order):
    """oscillator of each key's series; see the module's text."""
    short_period = _settings.positive_int32(short_period, "short_period")
    ratio = _settings.positive_int32(ratio, "ratio")
    _settings.long_period(short_period, ratio)
    return _apply(frame, value, by, order,
                  lambda x: _filters.oscillator(x, short_period, ratio, threads=1))
