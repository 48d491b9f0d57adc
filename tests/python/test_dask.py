"""kestravane.dask on a cluster of two worker processes, over a table of the
frames users have: each result compared key by key, row by row, with the
array functions over the same key's rows."""
import numpy as np
import pandas as pd
import pytest

import kestravane
import kestravane.dask
from conftest import assert_same_bits, walk

distributed = pytest.importorskip("distributed")
dd = pytest.importorskip("dask.dataframe")


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            yield client


def long_frame(keys, seed=21, longest=800, ignore_index=True):
    """Long format, one row per (symbol, time), rows in random order; some
    keys start with NaNs, the first two have 1 and `longest` rows."""
    rng = np.random.default_rng(seed)
    lengths = rng.integers(1, longest + 1, size=keys)
    lengths[:2] = [1, longest][:keys]
    parts = []
    for key, n in enumerate(lengths):
        prices = walk(int(n), seed=key).astype(np.float64)
        prices[: key % 3] = np.nan
        parts.append(pd.DataFrame({"symbol": f"S{key:03d}", "time": np.arange(n) * 60,
                                   "close": prices}))
    frame = pd.concat(parts, ignore_index=ignore_index)
    return frame.sample(frac=1.0, random_state=seed)


def in_partitions(frame, n):
    return dd.from_pandas(frame.sort_index(), npartitions=n)


def from_csv(tmp_path, frame):
    path = tmp_path / "ticks.csv"
    frame.to_csv(path, index=False)
    return dd.read_csv(path, blocksize=8000)  # several blocks, each index from 0


def with_nan_keys(frame):
    frame = frame.copy()
    frame.loc[frame.index[::7], "symbol"] = None
    return frame


def with_nullable_values(frame):
    frame = frame.copy()
    frame["close"] = frame["close"].astype("Float64")
    frame.loc[frame.index[::5], "close"] = pd.NA
    return frame


def with_missing_times(frame):
    frame = frame.copy()
    frame["time"] = frame["time"].astype(np.float64)
    frame.loc[frame.index[::9], "time"] = np.nan
    return frame


def with_awkward_names(frame):
    """A value column named 'index', an index named like the time column."""
    frame = frame.rename(columns={"close": "index"})
    frame.index.name = "time"
    return frame


# (name, dask frame from tmp_path, value column, index unique and divisions known)
SHAPES = [
    ("1 key in 1 partition", lambda t: in_partitions(long_frame(1), 1), "close", True),
    ("1 key in 4 partitions", lambda t: in_partitions(long_frame(1), 4), "close", True),
    ("3 keys in 5 partitions", lambda t: in_partitions(long_frame(3), 5), "close", True),
    ("200 keys in 16 partitions", lambda t: in_partitions(long_frame(200, longest=300), 16),
     "close", True),
    ("duplicate index", lambda t: in_partitions(long_frame(5, ignore_index=False), 3), "close", False),
    ("unknown divisions (read_csv)", lambda t: from_csv(t, long_frame(6)), "close", False),
    ("NaN keys", lambda t: in_partitions(with_nan_keys(long_frame(4)), 3), "close", True),
    ("nullable values", lambda t: in_partitions(with_nullable_values(long_frame(4)), 3), "close",
     True),
    ("missing times", lambda t: in_partitions(with_missing_times(long_frame(4)), 3), "close", True),
    ("awkward names", lambda t: in_partitions(with_awkward_names(long_frame(3)), 2), "index", True),
]
FILTERS = [
    ("high_pass", (20,), {}),
    ("oscillator", (10, 4), {}),
    ("high_pass", (7,), {"missing": "skip"}),
]


def check_rows(result, source, column, value, local):
    """Every row of `source` once in `result`, with the array function's
    value over its key's rows in time order (NaN for a missing key or time)."""
    result = result.reset_index(drop=True)
    source = source.reset_index(drop=True)
    assert len(result) == len(source)
    assert result[column].dtype == np.float32
    no_series = result["symbol"].isna() | result["time"].isna()
    assert no_series.sum() == (source["symbol"].isna() | source["time"].isna()).sum()
    assert result.loc[no_series, column].isna().all()
    for symbol, rows in source[source["time"].notna()].groupby("symbol"):
        rows = rows.sort_values("time")
        got = result[(result["symbol"] == symbol) & result["time"].notna()].sort_values("time")
        assert got["time"].tolist() == rows["time"].tolist()
        assert_same_bits(got[column].to_numpy(), local(rows[value]).to_numpy())


@pytest.mark.parametrize("name, settings, options", FILTERS, ids=[f[0] + str(f[2]) for f in FILTERS])
@pytest.mark.parametrize("shape, make, value, aligned", SHAPES, ids=[s[0] for s in SHAPES])
def test_each_row_gets_its_own_value(client, tmp_path, shape, make, value, aligned, name, settings,
                                     options):
    frame = make(tmp_path)
    source = frame.compute()

    def local(x):
        return getattr(kestravane, name)(x, *settings, **options)

    assigned = kestravane.dask.assign(frame, "result", getattr(kestravane, name), *settings,
                                      value=value, by="symbol", order="time", **options)
    check_rows(assigned.compute(), source, "result", value, local)

    series_form = getattr(kestravane.dask, name)
    if aligned:
        result = series_form(frame, *settings, value=value, by="symbol", order="time", **options)
        assert result.npartitions == frame.npartitions
        check_rows(frame.assign(result=result).compute(), source, "result", value, local)
    else:
        with pytest.raises(ValueError, match="use kestravane.dask.assign"):
            result = series_form(frame, *settings, value=value, by="symbol", order="time", **options)
            frame.assign(result=result).compute()


def test_arguments_are_checked_before_anything_runs():
    frame = dd.from_pandas(pd.DataFrame({"k": ["a"], "t": [0], "v": [1.0], "b": [True]}),
                           npartitions=1)
    with pytest.raises(ValueError, match="by='symbol' is not a column"):
        kestravane.dask.high_pass(frame, 5, value="v", by="symbol", order="t")
    with pytest.raises(TypeError, match=r"by must name one column, not a list \['k', 't'\]"):
        kestravane.dask.assign(frame, "hp", kestravane.high_pass, 5, value="v", by=["k", "t"],
                               order="t")
    with pytest.raises(TypeError, match="the value column 'b' must hold real numbers.*booleans"):
        kestravane.dask.assign(frame, "hp", kestravane.high_pass, 5, value="b", by="k", order="t")
    with pytest.raises(ValueError, match="period must be a positive integer"):
        kestravane.dask.assign(frame, "hp", kestravane.high_pass, 0, value="v", by="k", order="t")
    with pytest.raises(TypeError, match="oscillator takes two settings"):
        kestravane.dask.assign(frame, "o", kestravane.oscillator, 5, value="v", by="k", order="t")
    with pytest.raises(TypeError, match="filter must be kestravane.high_pass or"):
        kestravane.dask.assign(frame, "o", np.mean, 5, value="v", by="k", order="t")
