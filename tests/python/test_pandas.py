import numpy as np
import pandas as pd
import pytest

import kestravane
from conftest import BIG, NEAREST, assert_same_bits, export_high_pass, export_oscillator, walk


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


def test_sweeps_have_a_column_level_per_setting():
    closes = pd.Series(walk(300, seed=4), name="close")
    y = kestravane.high_pass(closes, [10, 20, 40])
    assert y.columns.names == [None, "period"] and y.index.equals(closes.index)
    assert list(y.columns) == [("close", 10), ("close", 20), ("close", 40)]
    assert_same_bits(y[("close", 20)].to_numpy(), export_high_pass(closes.to_numpy(), 20))

    frame = pd.DataFrame({"AAA": walk(300, seed=5), "BBB": walk(300, seed=6)})
    frame.columns.name = "symbol"
    y = kestravane.oscillator(frame, np.array([8, 10])[:, np.newaxis], [3, 4])
    assert y.columns.names == ["symbol", "short_period", "ratio"]
    assert list(y.columns[:5]) == [("AAA", 8, 3), ("AAA", 8, 4), ("AAA", 10, 3), ("AAA", 10, 4),
                                   ("BBB", 8, 3)]
    assert_same_bits(y[("BBB", 10, 4)].to_numpy(), export_oscillator(frame["BBB"].to_numpy(), 10, 4))
    assert_same_bits(y.xs(3, level="ratio", axis=1)[("AAA", 8)].to_numpy(),
                     export_oscillator(frame["AAA"].to_numpy(), 8, 3))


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


@pytest.mark.parametrize("x", [
    pd.Series([1, None, 3] * 10, dtype="Int64"),
    pd.Series([1.5, None, 3] * 10, dtype="Float32"),
    pd.Series([1, 2, 3] * 10, dtype="UInt16"),
    pd.DataFrame({"a": pd.Series([1.5, None, 3] * 10, dtype="Float64"), "b": np.arange(30.0)}),
])
def test_nullable_numbers_are_read_with_na_as_nan(filters, x):
    function, settings, export = filters
    y = function(x, *settings)
    as_nan = x.to_numpy(dtype=np.float64, na_value=np.nan).astype(np.float32)
    columns = as_nan.reshape(len(x), -1).T
    expected = np.stack([function(c, *settings) for c in columns], axis=1).reshape(as_nan.shape)
    assert_same_bits(y.to_numpy(), expected)


@pytest.mark.parametrize("x, rounded", [
    (pd.Series([BIG, 0, -BIG] * 10 + [None], dtype="Int64"), [[NEAREST, 0, -NEAREST] * 10 + [np.nan]]),
    (pd.Series([BIG, 0] * 10, dtype="UInt64"), [[NEAREST, 0] * 10]),
    (pd.Series([BIG, 0] * 10, dtype=object), [[NEAREST, 0] * 10]),
    (pd.DataFrame({"a": np.array([BIG, -BIG] * 10), "b": np.arange(20.0)}),
     [[NEAREST, -NEAREST] * 10, range(20)]),
    (pd.DataFrame({"a": pd.array([BIG, 0] * 10 + [None], dtype="Int64"), "b": np.arange(21.0)}),
     [[NEAREST, 0] * 10 + [np.nan], range(21)]),
])
def test_integers_beyond_2_53_are_rounded_once(filters, x, rounded):
    """Straight to float32, as numpy's int64 arrays and the tool's text are,
    not through float64, which would round them twice."""
    function, settings, _ = filters
    columns = [function(np.array(c, dtype=np.float32), *settings) for c in rounded]
    expected = columns[0] if isinstance(x, pd.Series) else np.stack(columns, axis=1)
    assert_same_bits(function(x, *settings).to_numpy(), expected)


@pytest.mark.parametrize("x, words", [
    (pd.Series([True, False]), "booleans"),
    (pd.Series([True, None], dtype="boolean"), "booleans"),
    (pd.Series(pd.date_range("2024-01-01", periods=3)), "datetimes"),
    (pd.Series(pd.date_range("2024-01-01", periods=3, tz="Europe/Paris")), "datetimes"),
    (pd.Series(pd.timedelta_range(0, periods=3)), "timedeltas"),
    (pd.Series(pd.period_range("2024-01", periods=3, freq="M")), "datetimes"),
    (pd.Series(["1", "2"], dtype="string"), "strings"),
    (pd.Series(["1", "2"]), "str"),
    (pd.Series([1.0, 2.0]).astype("category"), "categorical"),
    (pd.DataFrame({"a": [1.0, 2.0], "b": [True, False]}), "booleans"),
])
def test_pandas_kinds_that_are_not_numbers_are_refused(x, words):
    with pytest.raises(TypeError, match=f"must hold real numbers.*{words}"):
        kestravane.high_pass(x, 3)
