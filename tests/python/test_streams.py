import numpy as np
import pytest

import kestravane
from conftest import assert_same_bits, export_high_pass, export_oscillator, walk


@pytest.mark.parametrize("make, export", [
    (lambda: kestravane.HighPassStream(20), lambda x: export_high_pass(x, 20)),
    (lambda: kestravane.OscillatorStream(10, 4), lambda x: export_oscillator(x, 10, 4)),
    (lambda: kestravane.OscillatorStream(3, 2**31 // 4), lambda x: export_oscillator(x, 3, 2**31 // 4)),
])
def test_each_update_is_the_export_over_the_bars_so_far(make, export):
    x = walk(300, seed=11)
    stream = make()
    for k, value in enumerate(x):
        got = stream.update(value)
        assert isinstance(got, float)
        assert_same_bits(np.float32(got), export(x[:k + 1])[k])


def test_extend_is_the_array_function_over_the_whole_series():
    x = walk(20_000, seed=12)
    x[:5] = np.nan
    stream = kestravane.OscillatorStream(10, 4)
    got = np.concatenate([stream.extend(x[:3]), stream.extend(x[3:150]), stream.extend(x[150:])])
    # The first 100 numbers settle as the stream goes; head() has them final.
    whole = kestravane.oscillator(x, 10, 4)
    assert np.isnan(got[:5]).all()
    assert_same_bits(got[104:], whole[104:])
    assert_same_bits(stream.head(), whole[5:105])
    stream = kestravane.HighPassStream(7)
    assert_same_bits(stream.extend(x.astype(np.float64)), kestravane.high_pass(x, 7))


@pytest.mark.parametrize("bars", [0, 1, 50, 99, 100, 150])
def test_head_is_the_first_bars_as_they_stand(bars):
    x = walk(bars, seed=13)
    stream = kestravane.OscillatorStream(10, 4)
    stream.extend(x)
    assert_same_bits(stream.head(), export_oscillator(x, 10, 4)[:100])


def test_stream_arguments():
    with pytest.raises(ValueError, match="period must be"):
        kestravane.HighPassStream(0)
    with pytest.raises(ValueError, match="the long period"):
        kestravane.OscillatorStream(2**16, 2**16)
    with pytest.raises(ValueError, match="value = 1e\\+39 is finite but beyond"):
        kestravane.HighPassStream(3).update(1e39)
    with pytest.raises(TypeError, match="value must be a real number"):
        kestravane.HighPassStream(3).update("x")
    with pytest.raises(TypeError, match="values must be 1-D"):
        kestravane.HighPassStream(3).extend(np.zeros((2, 2)))
