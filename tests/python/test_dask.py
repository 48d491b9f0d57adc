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


def long_frame(keys=200, seed=21):
    rng = np.random.default_rng(seed)
    lengths = rng.integers(1, 5001, size=keys)
    lengths[:2] = [1, 5000]
    parts = []
    for key, n in enumerate(lengths):
        prices = walk(int(n), seed=key).astype(np.float64)
        prices[: key % 3] = np.nan  # some keys start with gaps
        parts.append(pd.DataFrame({"symbol": f"S{key:03d}", "time": np.arange(n) * 60, "close": prices}))
    frame = pd.concat(parts, ignore_index=True)
    return frame.sample(frac=1.0, random_state=seed)  # rows in any order


@pytest.mark.parametrize("name, settings", [("high_pass", (20,)), ("oscillator", (10, 4))])
def test_each_key_is_its_own_series(client, name, settings):
    frame = long_frame()
    distributed_frame = dd.from_pandas(frame, npartitions=16, sort=False)
    result = getattr(kestravane.dask, name)(distributed_frame, *settings, value="close", by="symbol",
                                            order="time").compute()
    assert result.dtype == np.float32 and result.name == "close"
    assert result.index.sort_values().equals(frame.index.sort_values())
    local = getattr(kestravane, name)
    for symbol, rows in frame.groupby("symbol"):
        rows = rows.sort_values("time")
        assert_same_bits(result.loc[rows.index].to_numpy(), local(rows["close"], *settings).to_numpy())


def test_known_divisions_give_a_result_that_assigns(client):
    frame = long_frame(keys=20, seed=22).sort_index()
    distributed_frame = dd.from_pandas(frame, npartitions=4)
    assigned = distributed_frame.assign(
        hp=kestravane.dask.high_pass(distributed_frame, 5, value="close", by="symbol", order="time"))
    computed = assigned.compute()
    for symbol, rows in computed.groupby("symbol"):
        rows = rows.sort_values("time")
        assert_same_bits(rows["hp"].to_numpy(), kestravane.high_pass(rows["close"], 5).to_numpy())


def test_columns_are_checked():
    frame = dd.from_pandas(pd.DataFrame({"k": ["a"], "t": [0], "v": [1.0]}), npartitions=1)
    with pytest.raises(ValueError, match="by='symbol' is not a column"):
        kestravane.dask.high_pass(frame, 5, value="v", by="symbol", order="t")
