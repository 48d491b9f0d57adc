import numpy as np
import pandas as pd
import pytest

import kestravane
from conftest import assert_same_bits, export_high_pass, export_oscillator, walk


def test_a_series_keeps_its_index_and_name(filters):
    function, settings, export = filters
    index = pd.date_range("2024-01-01", periods=300, freq="h")
    closes = pd.Series(walk(300, seed=1).astype(np.float64), index=index, name="close")
    y = function(closes, *settings)
    assert isinstance(y, pd.Series) and y.name == "close" and y.index.equals(index)
    assert y.dtype == np.float32
    assert_same_bits(y.to_numpy(), export(closes.to_numpy(np.float32), *settings))


def test_a_frame_filters_each_column_down_its_rows(filters):
    function, settings, export = filters
    frame = pd.DataFrame({"AAA": walk(250, seed=2), "BBB": walk(250, seed=3).astype(np.float64)},
                         index=pd.RangeIndex(1000, 1250))
    y = function(frame, *settings)
    assert isinstance(y, pd.DataFrame)
    assert y.index.equals(frame.index) and list(y.columns) == ["AAA", "BBB"]
    for column in frame:
        assert_same_bits(y[column].to_numpy(), export(frame[column].to_numpy(np.float32), *settings))


def test_sweeps_key_columns_by_setting():
    closes = pd.Series(walk(300, seed=4), name="close")
    y = kestravane.high_pass(closes, [10, 20, 40])
    assert list(y.columns) == [10, 20, 40] and y.index.equals(closes.index)
    assert_same_bits(y[20].to_numpy(), export_high_pass(closes.to_numpy(), 20))

    frame = pd.DataFrame({"AAA": walk(300, seed=5), "BBB": walk(300, seed=6)})
    y = kestravane.oscillator(frame, [8, 10], 4)
    assert list(y.columns) == [(8, "AAA"), (8, "BBB"), (10, "AAA"), (10, "BBB")]
    assert_same_bits(y[(10, "BBB")].to_numpy(), export_oscillator(frame["BBB"].to_numpy(), 10, 4))


def test_pct_change_and_nullable_columns_start_at_the_first_number():
    closes = pd.Series(walk(200, seed=7).astype(np.float64))
    returns = closes.pct_change()
    y = kestravane.high_pass(returns, 10)
    assert np.isnan(y.iloc[0])
    assert_same_bits(y.to_numpy()[1:], export_high_pass(returns.to_numpy(np.float32)[1:], 10))

    nullable = pd.Series([None, None] + closes.tolist()[:50], dtype="Float64")
    y = kestravane.high_pass(nullable, 10)
    assert np.isnan(y.iloc[:2]).all()
    assert_same_bits(y.to_numpy()[2:], export_high_pass(closes.to_numpy(np.float32)[:50], 10))


def test_pandas_arguments_that_do_not_apply():
    with pytest.raises(TypeError, match="out applies to numpy arrays"):
        kestravane.high_pass(pd.Series([1.0, 2.0]), 3, out=np.zeros(2, np.float32))
    with pytest.raises(ValueError, match="axis applies to arrays"):
        kestravane.high_pass(pd.DataFrame({"a": [1.0]}), 3, axis=0)
    with pytest.raises(TypeError, match="real numbers"):
        kestravane.high_pass(pd.Series(["1", "2"]), 3)
